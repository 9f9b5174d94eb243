#pragma once

// Running the peer tools (Info-ZIP zip/unzip, 7-Zip, Python's zipfile) and the files the tests
// hand them: reading and writing files, deterministic file trees to archive.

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

#include <optional>

namespace peer {

struct ToolResult {
    int exitCode = -1;
    QString output; ///< stdout and stderr together
    bool ok() const { return exitCode == 0; }
};

/// One run of a program.
struct ProcessResult {
    bool ended = false; ///< it started and ended (a crash included) within the time given
    int exitCode = -1;  ///< -1 when it did not start, did not end in time, or crashed
    QByteArray output;  ///< stdout and stderr together
};

/// Runs `program` in `workDir` (empty: this process's folder). With `input`, writes it to the
/// program's stdin and closes stdin; without, stdin stays open. A program still running after
/// `timeoutMs` is killed.
ProcessResult runProcess(const QString &program, const QStringList &args, const QString &workDir,
                         const std::optional<QByteArray> &input, int timeoutMs);

/// True when `name` is found on PATH.
bool haveTool(const QString &name);

ToolResult run(const QString &program, const QStringList &args, const QString &workDir = {},
               int timeoutMs = 240000);

/// Runs a Python 3 script given as text, with `args` as sys.argv[1:].
ToolResult python(const QString &script, const QStringList &args = {}, const QString &workDir = {});

/// The bytes of a file; nothing when it cannot be read.
std::optional<QByteArray> fileContents(const QString &path);

/// The bytes of a file; empty when it cannot be read.
QByteArray readFile(const QString &path);

/// Writes `data` to `path` (folders made as needed), replacing the file; with `mtime` (seconds
/// since 1970) the file's times are set to it. False when the file could not be written whole.
bool writeFile(const QString &path, const QByteArray &data, qint64 mtime = 0);

/// Python zipfile archive of the tree `src` (argv: out, mode, src): "plain"; "stream" and
/// "stream-stored" written as to a pipe (data descriptors); "zip64" with ZIP64 extra fields forced;
/// "comment" with an archive comment; "many" = `src` entries of a few bytes each.
extern const char *const kPythonZip;

/// Writes `zipPath` with Python's zipfile: one deflated entry per item of `entries` (name as
/// zipfile takes it: "/" separates folders, a name ending in "/" is a folder entry; any other
/// character, blanks, "?", CR and LF included, is the name's own), in the order given. False
/// when Python failed.
bool zipEntries(const QString &zipPath, const QList<QPair<QString, QByteArray>> &entries);

/// The entry names of `zipPath` as Python's zipfile reads them, in archive order; nothing when
/// it cannot read the archive.
std::optional<QStringList> zipfileNames(const QString &zipPath);

/// A deterministic tree of `files` files under `dir`: compressible text of varied length,
/// incompressible bytes every fifth file, one sub-folder, one empty file.
void makeTree(const QString &dir, int files, quint32 seed, int maxSize = 12000);

/// Relative path -> content of every file below `dir`.
QMap<QString, QByteArray> treeContents(const QString &dir);

/// Names of the files directly in `dir`, sorted.
QStringList filesIn(const QString &dir);

/// Offset in `zip` of the data of the entry named `name` (the first local header carrying that
/// name), -1 when there is none.
qint64 entryDataOffset(const QByteArray &zip, const QByteArray &name);

} // namespace peer

/// Skips the running test when a peer tool is not installed.
#define REQUIRE_TOOL(name)                                                                         \
    do {                                                                                           \
        if (!peer::haveTool(QStringLiteral(name))) {                                               \
            QSKIP(name " is not installed");                                                       \
        }                                                                                          \
    } while (false)
