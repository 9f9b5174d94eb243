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

/// Python zipfile archive of the tree `src` (argv: out, mode, src): "plain"; "stream" and
/// "stream-stored" written as to a pipe (data descriptors); "zip64" with ZIP64 extra fields forced;
/// "comment" with an archive comment; "many" = `src` entries of a few bytes each.
inline const char *const kPythonZip = R"PY(
import zipfile, sys, os
out, mode, src = sys.argv[1], sys.argv[2], sys.argv[3]
class Pipe:
    def __init__(self, f): self.f = f
    def write(self, b): return self.f.write(b)
    def flush(self): self.f.flush()
    def tell(self): raise OSError('not seekable')
    def seek(self, *a): raise OSError('not seekable')
if mode == 'many':
    with zipfile.ZipFile(out, 'w', zipfile.ZIP_STORED) as z:
        for i in range(int(src)):
            z.writestr('d%03d/e%06d.txt' % (i // 1000, i), b'x%d\n' % i)
    sys.exit(0)
f = open(out, 'wb')
streamed = mode.startswith('stream')
method = zipfile.ZIP_STORED if mode == 'stream-stored' else zipfile.ZIP_DEFLATED
with zipfile.ZipFile(Pipe(f) if streamed else f, 'w', method) as z:
    for root, dirs, files in sorted(os.walk(src)):
        for n in sorted(files):
            p = os.path.join(root, n)
            arc = os.path.relpath(p, os.path.dirname(src))
            if mode == 'zip64' or streamed:
                with open(p, 'rb') as i, z.open(arc, 'w', force_zip64=mode == 'zip64') as o:
                    o.write(i.read())
            else:
                z.write(p, arc)
    if mode == 'comment':
        z.comment = b'archive comment ' * 20
f.close()
)PY";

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
