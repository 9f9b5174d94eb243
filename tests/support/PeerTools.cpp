/*
 * Runs the external tools the tests compare against and prepares their inputs and outputs.
 * runProcess is the one place that starts a program; run turns its bytes into text, python passes
 * a script through run, and zipEntries and zipfileNames build on python to write and read
 * archives. The file helpers write and read test data, makeTree and treeContents make and snapshot
 * a reproducible tree, and entryDataOffset finds an entry's bytes inside a raw archive so a test
 * can alter them.
 */
#include "support/PeerTools.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <sys/stat.h>
#include <utime.h>

namespace peer {

ProcessResult runProcess(const QString &program, const QStringList &args, const QString &workDir,
                         const std::optional<QByteArray> &input, int timeoutMs) {
    QProcess p;
    // Merged channels put stderr into the one output stream, so a failing tool's message reaches
    // the test log.
    p.setProcessChannelMode(QProcess::MergedChannels);
    if (!workDir.isEmpty()) {
        p.setWorkingDirectory(workDir);
    }
    p.start(program, args);
    ProcessResult r;
    if (!p.waitForStarted()) {
        return r;
    }
    // Any given input, empty included, ends with stdin closed so the program sees end of file;
    // nullopt leaves stdin open.
    if (input) {
        if (!input->isEmpty()) {
            p.write(*input);
        }
        p.closeWriteChannel();
    }
    // On timeout the program is killed and waited for, and what it wrote so far is still returned,
    // with ended false and exitCode -1.
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        r.output = p.readAll();
        return r;
    }
    r.ended = true;
    // A crash counts as a finished run with exitCode -1, so ok() cannot take it for success.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.output = p.readAll();
    return r;
}

bool haveTool(const QString &name) {
    return !QStandardPaths::findExecutable(name).isEmpty();
}

ToolResult run(const QString &program, const QStringList &args, const QString &workDir,
               int timeoutMs) {
    const ProcessResult p = runProcess(program, args, workDir, std::nullopt, timeoutMs);
    ToolResult r;
    // A program that did not start or was killed keeps exitCode -1, and its output is replaced by
    // a message naming it.
    if (!p.ended) {
        r.output = QStringLiteral("%1 did not run or finish").arg(program);
        return r;
    }
    r.output = QString::fromLocal8Bit(p.output);
    r.exitCode = p.exitCode;
    return r;
}

ToolResult python(const QString &script, const QStringList &args, const QString &workDir) {
    return run(QStringLiteral("python3"), QStringList{QStringLiteral("-c"), script} + args,
               workDir);
}

bool zipEntries(const QString &zipPath, const QList<QPair<QString, QByteArray>> &entries) {
    // Names (in UTF-8) and data go in hex, so that no character of a name is lost on the way.
    QStringList args{zipPath};
    // Each entry adds two arguments: name "a b" becomes "612062" and data "hi" becomes "6869"; the
    // script pairs them back up from sys.argv[2:] and decodes the name as UTF-8.
    for (const auto &[name, data] : entries) {
        args << QString::fromLatin1(name.toUtf8().toHex()) << QString::fromLatin1(data.toHex());
    }
    return python(
               QStringLiteral("import sys, zipfile\n"
                              "items = sys.argv[2:]\n"
                              "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                              "    for i in range(0, len(items), 2):\n"
                              "        z.writestr(bytes.fromhex(items[i]).decode(),\n"
                              "                   bytes.fromhex(items[i + 1]))\n"),
               args)
        .ok();
}

std::optional<QStringList> zipfileNames(const QString &zipPath) {
    const ToolResult r =
        python(QStringLiteral("import json, sys, zipfile\n"
                              "print(json.dumps(zipfile.ZipFile(sys.argv[1]).namelist()))\n"),
               {zipPath});
    if (!r.ok()) {
        return std::nullopt;
    }
    QStringList names;
    // Output that is not a JSON array parses to an empty array, which gives an empty list rather
    // than nothing.
    for (const QJsonValue &name : QJsonDocument::fromJson(r.output.toUtf8()).array()) {
        names.append(name.toString());
    }
    return names;
}

std::optional<QByteArray> fileContents(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return f.readAll();
}

QByteArray readFile(const QString &path) {
    return fileContents(path).value_or(QByteArray());
}

bool writeFile(const QString &path, const QByteArray &data, qint64 mtime) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data) != data.size()) {
        return false;
    }
    f.close();
    // An mtime of 0 keeps the times the write gave; otherwise both access and modification time
    // are set, and the result does not depend on utime.
    if (mtime) {
        struct utimbuf t {
            time_t(mtime), time_t(mtime)
        };
        ::utime(QFile::encodeName(path).constData(), &t);
    }
    return true;
}

// Pipe's tell and seek raise, so zipfile writes data descriptors. In "many" mode entry 1234 is
// d001/e001234.txt, a thousand per folder; other modes name entries relative to src's parent, so
// they begin with src's own folder name.
const char *const kPythonZip = R"PY(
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

void makeTree(const QString &dir, int files, quint32 seed, int maxSize) {
    QRandomGenerator rng(seed);
    static const char words[][8] = {"alpha ", "beta ", "gamma ", "delta\n", "eps ", "zeta\t"};
    for (int i = 0; i < files; ++i) {
        // File i goes to sub/ when i is divisible by 3 and ends in .bin when i % 5 is 4: i = 0
        // gives dir/sub/file000.txt, i = 4 gives dir/file004.bin, i = 9 gives dir/sub/file009.bin.
        const QString name = QStringLiteral("%1/%2file%3.%4")
                                 .arg(dir, i % 3 == 0 ? QStringLiteral("sub/") : QString())
                                 .arg(i, 3, 10, QLatin1Char('0'))
                                 .arg(i % 5 == 4 ? QStringLiteral("bin") : QStringLiteral("txt"));
        // File 1 is always empty; other sizes fall in 0 to maxSize - 1, from the seeded generator,
        // so one seed always gives the same tree.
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
            // Whole words can overshoot the size, so the text is cut back to it.
            data.truncate(size);
        }
        writeFile(name, data);
    }
}

QMap<QString, QByteArray> treeContents(const QString &dir) {
    QMap<QString, QByteArray> m;
    // Hidden files are included; keys are relative paths with "/" separators, and unreadable files
    // map to empty data.
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        m.insert(QDir(dir).relativeFilePath(p), readFile(p));
    }
    return m;
}

QStringList filesIn(const QString &dir) {
    return QDir(dir).entryList(QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
}

qint64 entryDataOffset(const QByteArray &zip, const QByteArray &name) {
    // Each candidate needs its 30-byte fixed header inside the buffer; the search resumes just
    // past the signature found.
    for (qint64 pos = zip.indexOf(QByteArray("PK\x03\x04", 4)); pos >= 0 && pos + 30 <= zip.size();
         pos = zip.indexOf(QByteArray("PK\x03\x04", 4), pos + 4)) {
        const auto *p = reinterpret_cast<const uchar *>(zip.constData()) + pos;
        // The name and extra lengths are little-endian 16-bit fields at offsets 26 and 28; data
        // follows header, name and extra, e.g. a header at 0 with a 5-byte name and no extra gives
        // 35.
        const int nameLen = p[26] | (p[27] << 8);
        const int extraLen = p[28] | (p[29] << 8);
        if (zip.mid(pos + 30, nameLen) == name) {
            return pos + 30 + nameLen + extraLen;
        }
    }
    return -1;
}

} // namespace peer
