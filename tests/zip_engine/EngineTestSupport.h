/*
 * Gives the engine tests disk helpers, a way to run peer programs, and a recorder for ZipEngine
 * signals. writeFile, readFile and sha create and compare files, sampleData makes reproducible
 * payloads, and run with REQUIRE_PEER drives or skips external programs. Recorder attaches to one
 * engine and collects its signals into lists that a test checks after the call; entryNames and
 * treeOf turn an archive or a folder into sorted lists for comparison.
 */
#pragma once

// Shared helpers of the engine tests: files on disk, peers run through QProcess, and an event
// recorder for one ZipEngine.

#include "platform/WinPath.h"
#include "zip_engine/ZipEngine.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTest>

#include <functional>
#include <sys/stat.h>
#include <utime.h>

namespace enginetest {

inline void writeFile(const QString &path, const QByteArray &data, qint64 mtime = 0) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // QVERIFY2 fails the running test but returns only from this helper, so the caller carries on;
    // the path is the failure message.
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    f.write(data);
    f.close();
    if (mtime) {
        struct utimbuf t {
            time_t(mtime), time_t(mtime)
        };
        ::utime(QFile::encodeName(path).constData(), &t);
    }
}

inline QByteArray readFile(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        // A marker instead of empty data, so a missing file does not compare equal to an empty one
        // and sha gives it a hash of its own.
        return QByteArray("<missing>");
    }
    return f.readAll();
}

inline QByteArray sha(const QString &path) {
    return QCryptographicHash::hash(readFile(path), QCryptographicHash::Sha256).toHex();
}

/// Deterministic test data: text-like when compressible, pseudo-random otherwise.
inline QByteArray sampleData(qint64 size, quint32 seed, bool compressible = true) {
    QByteArray out;
    out.reserve(size);
    // A seed of 0 still starts at x = 1; each step is a linear congruential update that wraps
    // modulo 2^32.
    quint32 x = seed * 2654435761u + 1;
    static const char *words[] = {"alpha ", "beta ", "gamma ", "delta\n", "archive ", "zip "};
    while (out.size() < size) {
        x = x * 1664525u + 1013904223u;
        if (compressible) {
            // Bits 16 and up pick one of the six words; the other branch takes the top byte, and
            // the last word's overshoot is cut off below.
            out.append(words[(x >> 16) % 6]);
        } else {
            out.append(char(x >> 24));
        }
    }
    out.truncate(size);
    return out;
}

struct Run {
    int code = -1;
    QByteArray out;
};

inline Run run(const QString &program, const QStringList &args, const QString &cwd = {},
               const QByteArray &input = {}) {
    QProcess p;
    if (!cwd.isEmpty()) {
        p.setWorkingDirectory(cwd);
    }
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForStarted(10000)) {
        return {};
    }
    // stdin is closed even with no input, so a peer that reads it sees end of file instead of
    // waiting.
    if (!input.isEmpty()) {
        p.write(input);
    }
    p.closeWriteChannel();
    p.waitForFinished(120000);
    // A crash gives code -1; a program that never started returns the default Run, code -1 with no
    // output.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAll()};
}

inline bool havePeer(const QString &program) {
    return !QStandardPaths::findExecutable(program).isEmpty();
}

#define REQUIRE_PEER(program)                                                                      \
    do {                                                                                           \
        if (!enginetest::havePeer(program)) {                                                      \
            QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(program)));                 \
        }                                                                                          \
    } while (0)

/// Records the events of one engine.
struct Recorder {
    // For example "a.txt|3" for name a.txt and reason 3.
    QStringList skipped; ///< "name|reason"
    QStringList listed;  ///< names of Listing events
    // All thirteen Listing arguments of each entry, in signal order.
    QList<QList<QVariant>> listings;
    int statusCount = 0;
    QList<int> globalCompletion;
    QStringList statusNames;
    int pwdQueries = 0;
    QList<int> disks;
    /// Answers to PwdQuery in order: (cmd, password).
    QList<QPair<int, QString>> answers;
    // Called inside each Status emission, since connections without a context object run directly,
    // so a test can act while the engine is still working.
    std::function<void()> onStatus;

    // The lambdas capture this and are not disconnected when the Recorder goes, so it must outlive
    // every signal the engine sends.
    void attach(ZipEngine &e) {
        QObject::connect(&e, &ZipEngine::SkippingFile, [this](const QString &n, int r) {
            skipped.append(QStringLiteral("%1|%2").arg(n).arg(r));
        });
        QObject::connect(&e, &ZipEngine::Listing,
                         [this](const QString &n, qint64 size, qint64 psize, qint64 processed,
                                int attr, quint32 ftime, quint32 crc, int ratio, int completion,
                                const QString &method, bool enc, int comLen,
                                const QString &comment) {
                             listed.append(n);
                             listings.append({n, size, psize, processed, attr, ftime, crc, ratio,
                                              completion, method, enc, comLen, comment});
                         });
        QObject::connect(&e, &ZipEngine::Status,
                         [this](const QString &n, qint64, qint64, qint64, int, quint32, quint32,
                                int, int, const QString &, bool, int, const QString &) {
                             ++statusCount;
                             statusNames.append(n);
                             if (onStatus) {
                                 onStatus();
                             }
                         });
        QObject::connect(
            &e, &ZipEngine::GlobalStatus,
            [this](qint64, qint64, int, qint64, qint64, int c) { globalCompletion.append(c); });
        QObject::connect(&e, &ZipEngine::PwdQuery, [this](const QString &, QString &pw, int &cmd) {
            ++pwdQueries;
            // Answers are used up in order; once none are left, cmd and pw stay as the engine
            // passed them and only the count grows.
            if (!answers.isEmpty()) {
                const auto a = answers.takeFirst();
                cmd = a.first;
                pw = a.second;
            }
        });
        QObject::connect(&e, &ZipEngine::Newdisk, [this](int n) { disks.append(n); });
    }
};

/// The Windows form of a host path.
inline QString win(const QString &host) {
    return platform::toWindowsPath(host);
}

/// Sorted names of the entries of a host archive, through the engine.
inline QStringList entryNames(const QString &archiveHost) {
    ZipEngine e;
    Recorder r;
    r.attach(e);
    // The engine takes Windows paths, so the host path is converted first.
    e.setArchivePath(win(archiveHost));
    e.EnumerateEntries();
    r.listed.sort();
    return r.listed;
}

/// Every file below root, relative, "/" separators, sorted (folders end in "/").
inline QStringList treeOf(const QString &root) {
    QStringList out;
    std::function<void(const QString &, const QString &)> walk = [&](const QString &dir,
                                                                     const QString &rel) {
        const QFileInfoList list = QDir(dir).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot |
                                                           QDir::Hidden | QDir::System);
        for (const QFileInfo &fi : list) {
            const QString r =
                rel.isEmpty() ? fi.fileName() : rel + QLatin1Char('/') + fi.fileName();
            // A symlink to a folder is listed as a plain entry and not followed, so a link loop
            // cannot recurse; e.g. folder a holding b.txt yields "a/" and "a/b.txt".
            if (fi.isDir() && !fi.isSymLink()) {
                out.append(r + QLatin1Char('/'));
                walk(fi.absoluteFilePath(), r);
            } else {
                out.append(r);
            }
        }
    };
    walk(root, {});
    out.sort();
    return out;
}

} // namespace enginetest
