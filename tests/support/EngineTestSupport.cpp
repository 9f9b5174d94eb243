/*
 * Test helpers for the engine: files are written and read through peer tools, hashed, or generated
 * from a seed, and outside programs run with a two-minute limit. Recorder::attach connects lambdas
 * to a ZipEngine's signals that append each event's data to the Recorder's fields. entryNames
 * combines these by attaching a fresh Recorder and sorting the names it recorded. treeOf lists a
 * folder tree recursively as sorted relative paths.
 */
#include "support/EngineTestSupport.h"

namespace enginetest {

void writeFile(const QString &path, const QByteArray &data, qint64 mtime) {
    // QVERIFY2 only returns from this function, so a caller's test goes on after a failed write
    // unless it checks for failure itself.
    QVERIFY2(peer::writeFile(path, data, mtime), qPrintable(path));
}

QByteArray readFile(const QString &path) {
    // An unreadable file gives the literal "<missing>", so comparing it with real contents fails
    // instead of matching an empty file.
    return peer::fileContents(path).value_or(QByteArray("<missing>"));
}

QByteArray sha(const QString &path) {
    return QCryptographicHash::hash(readFile(path), QCryptographicHash::Sha256).toHex();
}

QByteArray sampleData(qint64 size, quint32 seed, bool compressible) {
    QByteArray out;
    out.reserve(size);
    // Mixing the seed keeps nearby seeds apart; seed 0 starts the generator at x = 1.
    quint32 x = seed * 2654435761u + 1;
    static const char *words[] = {"alpha ", "beta ", "gamma ", "delta\n", "archive ", "zip "};
    while (out.size() < size) {
        // Linear congruential step; the arithmetic wraps modulo 2^32.
        x = x * 1664525u + 1013904223u;
        if (compressible) {
            // Bits 16 and up pick one of the six words, which differ enough to vary the text yet
            // repeat enough to compress.
            out.append(words[(x >> 16) % 6]);
        } else {
            out.append(char(x >> 24));
        }
    }
    // The last word can overshoot, for example size 3 turns "alpha " into "alp".
    out.truncate(size);
    return out;
}

Run run(const QString &program, const QStringList &args, const QString &cwd,
        const QByteArray &input) {
    const peer::ProcessResult p = peer::runProcess(program, args, cwd, input, 120000);
    return {p.exitCode, p.output};
}

void Recorder::attach(ZipEngine &e) {
    QObject::connect(&e, &ZipEngine::SkippingFile, [this](const QString &n, int r) {
        skipped.append(QStringLiteral("%1|%2").arg(n).arg(r));
    });
    QObject::connect(&e, &ZipEngine::Listing,
                     [this](const QString &n, qint64 size, qint64 psize, qint64 processed, int attr,
                            quint32 ftime, quint32 crc, int ratio, int completion,
                            const QString &method, bool enc, int comLen, const QString &comment) {
                         listed.append(n);
                         listings.append({n, size, psize, processed, attr, ftime, crc, ratio,
                                          completion, method, enc, comLen, comment});
                     });
    QObject::connect(&e, &ZipEngine::Status,
                     [this](const QString &n, qint64, qint64, qint64, int, quint32, quint32, int,
                            int, const QString &, bool, int, const QString &) {
                         ++statusCount;
                         statusNames.append(n);
                         // A test can use onStatus to act while the engine is still working.
                         if (onStatus) {
                             onStatus();
                         }
                     });
    QObject::connect(
        &e, &ZipEngine::GlobalStatus,
        [this](qint64, qint64, int, qint64, qint64, int c) { globalCompletion.append(c); });
    QObject::connect(&e, &ZipEngine::PwdQuery, [this](const QString &, QString &pw, int &cmd) {
        ++pwdQueries;
        // Once the answers run out, cmd and pw are left as the engine passed them.
        if (!answers.isEmpty()) {
            const auto a = answers.takeFirst();
            cmd = a.first;
            pw = a.second;
        }
    });
    QObject::connect(&e, &ZipEngine::Newdisk, [this](int n) { disks.append(n); });
}

QStringList entryNames(const QString &archiveHost) {
    ZipEngine e;
    Recorder r;
    r.attach(e);
    e.setArchivePath(win(archiveHost));
    e.EnumerateEntries();
    r.listed.sort();
    return r.listed;
}

QStringList treeOf(const QString &root) {
    QStringList out;
    std::function<void(const QString &, const QString &)> walk = [&](const QString &dir,
                                                                     const QString &rel) {
        const QFileInfoList list = QDir(dir).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot |
                                                           QDir::Hidden | QDir::System);
        for (const QFileInfo &fi : list) {
            const QString r =
                rel.isEmpty() ? fi.fileName() : rel + QLatin1Char('/') + fi.fileName();
            // Symlinked folders are listed like files and not followed, so a link loop cannot
            // recurse forever.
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
