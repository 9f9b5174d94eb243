#pragma once

// Helpers of the engine tests: files on disk, peers run through QProcess, and an event
// recorder for one ZipEngine.

#include "platform/WinPath.h"
#include "support/PeerTools.h"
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

/// Writes `data` to `path` (folders made as needed); with `mtime` (seconds since 1970) the
/// file's times are set to it. A file that cannot be written fails the running test.
void writeFile(const QString &path, const QByteArray &data, qint64 mtime = 0);

/// The bytes of a file; "<missing>" when it cannot be read.
QByteArray readFile(const QString &path);

/// SHA-256 of a file's bytes, in hex.
QByteArray sha(const QString &path);

/// Deterministic test data: text-like when compressible, pseudo-random otherwise.
QByteArray sampleData(qint64 size, quint32 seed, bool compressible = true);

struct Run {
    int code = -1;
    QByteArray out;
};

/// Runs `program` (stdout and stderr together), writing `input` to its stdin, and waits up to
/// two minutes. code is -1 when it did not start, did not end in time, or crashed.
Run run(const QString &program, const QStringList &args, const QString &cwd = {},
        const QByteArray &input = {});

inline bool havePeer(const QString &program) {
    return peer::haveTool(program);
}

#define REQUIRE_PEER(program)                                                                      \
    do {                                                                                           \
        if (!enginetest::havePeer(program)) {                                                      \
            QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(program)));                 \
        }                                                                                          \
    } while (0)

/// Records the events of one engine.
struct Recorder {
    QStringList skipped; ///< "name|reason"
    QStringList listed;  ///< names of Listing events
    QList<QList<QVariant>> listings;
    int statusCount = 0;
    QList<int> globalCompletion;
    QStringList statusNames;
    int pwdQueries = 0;
    QList<int> disks;
    /// Answers to PwdQuery in order: (cmd, password).
    QList<QPair<int, QString>> answers;
    std::function<void()> onStatus;

    void attach(ZipEngine &e);
};

/// The Windows form of a host path.
inline QString win(const QString &host) {
    return platform::toWindowsPath(host);
}

/// Sorted names of the entries of a host archive, through the engine.
QStringList entryNames(const QString &archiveHost);

/// Every file below root, relative, "/" separators, sorted (folders end in "/").
QStringList treeOf(const QString &root);

} // namespace enginetest
