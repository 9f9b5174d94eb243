#pragma once

// Helpers for the split-set and repair tests: running the peer tools (Info-ZIP zip/unzip, 7-Zip,
// Python's zipfile) and making deterministic file trees to archive.

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace peer {

struct ToolResult {
    int exitCode = -1;
    QString output; ///< stdout and stderr together
    bool ok() const { return exitCode == 0; }
};

inline bool haveTool(const QString &name) {
    return !QStandardPaths::findExecutable(name).isEmpty();
}

inline ToolResult run(const QString &program, const QStringList &args, const QString &workDir = {},
                      int timeoutMs = 240000) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    if (!workDir.isEmpty()) {
        p.setWorkingDirectory(workDir);
    }
    p.start(program, args);
    ToolResult r;
    if (!p.waitForStarted() || !p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        r.output = QStringLiteral("%1 did not run or finish").arg(program);
        return r;
    }
    r.output = QString::fromLocal8Bit(p.readAll());
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

/// Runs a Python 3 script given as text, with `args` as sys.argv[1:].
inline ToolResult python(const QString &script, const QStringList &args = {},
                         const QString &workDir = {}) {
    return run(QStringLiteral("python3"), QStringList{QStringLiteral("-c"), script} + args,
               workDir);
}

inline QByteArray readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool writeFile(const QString &path, const QByteArray &data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

/// A deterministic tree of `files` files under `dir`: compressible text of varied length,
/// incompressible bytes every fifth file, one sub-folder, one empty file.
inline void makeTree(const QString &dir, int files, quint32 seed, int maxSize = 12000) {
    QRandomGenerator rng(seed);
    static const char words[][8] = {"alpha ", "beta ", "gamma ", "delta\n", "eps ", "zeta\t"};
    for (int i = 0; i < files; ++i) {
        const QString name = QStringLiteral("%1/%2file%3.%4")
                                 .arg(dir, i % 3 == 0 ? QStringLiteral("sub/") : QString())
                                 .arg(i, 3, 10, QLatin1Char('0'))
                                 .arg(i % 5 == 4 ? QStringLiteral("bin") : QStringLiteral("txt"));
        const int size = i == 1 ? 0 : int(rng.bounded(maxSize));
        QByteArray data;
        data.reserve(size);
        if (i % 5 == 4) {
            while (data.size() < size) {
                data.append(char(rng.generate() & 0xff));
            }
        } else {
            while (data.size() < size) {
                data.append(words[rng.bounded(6)]);
            }
            data.truncate(size);
        }
        writeFile(name, data);
    }
}

/// Relative path -> content of every file below `dir`.
inline QMap<QString, QByteArray> treeContents(const QString &dir) {
    QMap<QString, QByteArray> m;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        m.insert(QDir(dir).relativeFilePath(p), readFile(p));
    }
    return m;
}

/// Names of the files directly in `dir`, sorted.
inline QStringList filesIn(const QString &dir) {
    return QDir(dir).entryList(QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
}

} // namespace peer

/// Skips the running test when a peer tool is not installed.
#define REQUIRE_TOOL(name)                                                                         \
    do {                                                                                           \
        if (!peer::haveTool(QStringLiteral(name))) {                                               \
            QSKIP(name " is not installed");                                                       \
        }                                                                                          \
    } while (false)
