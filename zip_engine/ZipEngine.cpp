#include "zip_engine/ZipEngine.h"

#include "platform/FileSystem.h"
#include "platform/RuntimeError.h"
#include "platform/WinPath.h"
#include "zip_engine/ArchiveFile.h"
#include "zip_engine/ArchiveWriter.h"
#include "zip_engine/EngineInternal.h"
#include "zip_engine/LibzipEntry.h"
#include "zip_engine/PackPipeline.h"
#include "zip_engine/Repair.h"
#include "zip_engine/ScratchFiles.h"
#include "zip_engine/SplitSet.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QThread>
#include <QThreadPool>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#ifdef ZIP_ENGINE_NO_REPAIR
int zip_engine::repairArchive(int, const QString &, bool,
                              const std::function<bool(qint64, qint64)> &, RepairReport *) {
    return 400;
}
#endif

using namespace zip_engine::detail;
namespace records = zip_engine::records;

namespace {

constexpr qint64 kReportStep = 256 << 10;

QString toWindowsName(QString name) {
    return name.replace(QLatin1Char('/'), QLatin1Char('\\'));
}

qint16 writeErrorCode(int err) {
    return isDiskFullErrno(err) ? ZipEngine::DiskFull : ZipEngine::CannotAccess;
}

bool sameFolder(const QString &a, const QString &b) {
    return QFileInfo(a).absolutePath() == QFileInfo(b).absolutePath();
}

/// Copies the file `from` to the new file `to` (mode 0600) in pieces of 256 KiB, calling
/// progress(done, total) after each; 0, the errno of a failure, or ECANCELED when progress
/// returned false. A partial copy is removed.
int copyFile(const QString &from, const QString &to,
             const std::function<bool(qint64, qint64)> &progress) {
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        return errno;
    }
    struct stat st;
    const qint64 total = ::fstat(in, &st) == 0 ? qint64(st.st_size) : 0;
    const QByteArray toPath = QFile::encodeName(to);
    const int out = ::open(toPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        const int e = errno;
        ::close(in);
        return e;
    }
    QByteArray buf(kReportStep, Qt::Uninitialized);
    int err = 0;
    qint64 done = 0;
    while (!err) {
        const ssize_t n = ::read(in, buf.data(), size_t(buf.size()));
        if (n < 0) {
            if (errno != EINTR) {
                err = errno;
            }
            continue;
        }
        if (n == 0) {
            break;
        }
        const char *p = buf.constData();
        ssize_t left = n;
        while (left > 0 && !err) {
            const ssize_t w = ::write(out, p, size_t(left));
            if (w < 0) {
                if (errno != EINTR) {
                    err = errno;
                }
                continue;
            }
            p += w;
            left -= w;
        }
        done += n;
        if (!err && progress && !progress(done, std::max(done, total))) {
            err = ECANCELED;
        }
    }
    if (!err && ::fsync(out) != 0 && errno != EINVAL) {
        err = errno;
    }
    if (::close(out) != 0 && !err) {
        err = errno;
    }
    ::close(in);
    if (err) {
        ::unlink(toPath.constData());
    }
    return err;
}

/// Writes the archive of `plan` to `out` (see writeArchive()) for a change of `file` that adds
/// no files: 0, or the result code of what went wrong.
qint16 rewrite(const QString &out, const ArchiveFile &file, const ArchivePlan &plan,
               const WriteHooks &hooks) {
    int err = 0;
    switch (writeArchive(out, plan, hooks, err)) {
    case WriteOutcome::Ok:
        return ZipEngine::Ok;
    case WriteOutcome::Aborted:
        return ZipEngine::Aborted;
    case WriteOutcome::ReadFailed:
        return ZipEngine::EntryDataDamaged;
    case WriteOutcome::WriteFailed:
        break;
    }
    return isDiskFullErrno(err)           ? qint16(ZipEngine::DiskFull)
           : sameFolder(out, file.path()) ? qint16(ZipEngine::CannotAccess)
                                          : qint16(ZipEngine::ScratchFileProblem);
}

/// A read-only file in the Windows sense (no owner write bit, or no write permission for us):
/// it is never replaced, as Windows cannot replace it.
bool isReadOnlyFile(const QString &host) {
    const QByteArray name = QFile::encodeName(host);
    struct stat st;
    return ::stat(name.constData(), &st) == 0 && S_ISREG(st.st_mode) &&
           (!(st.st_mode & S_IWUSR) || ::access(name.constData(), W_OK) != 0);
}

/// The comment as stored: UTF-8, at most 65,535 bytes, never cut inside a character.
QByteArray storedComment(const QString &comment) {
    QByteArray raw = comment.toUtf8();
    if (raw.size() > 0xffff) {
        qsizetype cut = 0xffff;
        while (cut > 0 && (uchar(raw[cut]) & 0xc0) == 0x80) {
            --cut;
        }
        raw.truncate(cut);
    }
    return raw;
}

/// Removes a file when it goes out of scope (unless released).
struct TempFile {
    QString path;
    ~TempFile() {
        if (!path.isEmpty()) {
            records::removeFile(path);
        }
    }
};

/// One entry being decoded ahead on a worker.
struct Work {
    DecodeJob job;
    bool finished = false;
};

} // namespace

struct ZipEngine::Private {
    ZipEngine *q = nullptr;
    bool abort = false;
    int packingLevel = 6;
    QString targetFolder;
    bool subfolderA = false;
    bool addHidden = false;
    bool multiVolume = false;
    QString password;
    bool subfolderB = false;
    QString scratchFolder;
    bool useStoredPaths = false;
    bool useScratchFile = false;
    QString archivePath;
    QString fileSpecList;

    // EntryCount cache
    mutable QString countPath;
    mutable FileStamp countStamp;
    mutable bool countMulti = false;
    mutable int count = 0;

    QThreadPool pool;
    std::mutex mutex;
    std::condition_variable cv;

    bool archiveHost(QString &host) const {
        if (archivePath.trimmed().isEmpty()) {
            return false;
        }
        try {
            host = platform::toHostPath(platform::fullWindowsPath(archivePath.trimmed()));
            return true;
        } catch (const platform::RuntimeError &) {
            return false;
        }
    }

    QString scratchDir(const QString &archiveHostPath) const {
        if (useScratchFile || multiVolume) {
            if (!scratchFolder.trimmed().isEmpty()) {
                try {
                    return platform::toHostPath(platform::fullWindowsPath(scratchFolder.trimmed()));
                } catch (const platform::RuntimeError &) {
                }
            }
            return QDir::tempPath();
        }
        return QFileInfo(archiveHostPath).absolutePath();
    }

    bool status(const ArchiveIndex &idx, const Entry &e, qint64 processed, int completion) {
        const qint64 size = qint64(e.uncompressedSize);
        const qint64 packed = qint64(e.compressedSize);
        emit q->Status(idx.windowsName(e), size, packed, processed, e.dosAttributes(), e.dosTime(),
                       e.crc, ratioOf(size, packed), completion, methodName(e.realMethod),
                       e.encrypted(), int(e.commentLength), idx.entryComment(e));
        return !abort;
    }

    bool global(qint64 totalFiles, qint64 doneFiles, qint64 totalBytes, qint64 doneBytes) {
        const int files = percentOf(doneFiles, totalFiles);
        emit q->GlobalStatus(totalFiles, doneFiles, files, totalBytes, doneBytes,
                             totalBytes > 0 ? percentOf(doneBytes, totalBytes) : files);
        return !abort;
    }

    bool diskEvent(int n) {
        emit q->Newdisk(n);
        return !abort;
    }

    /// While another of our programs changes the archive: the gauges stay, messages are
    /// processed by the handlers, Abort gives up.
    bool waitingForLock() {
        emit q->GlobalStatus(0, 0, 0, 0, 0, 0);
        return !abort;
    }

    /// Locks and opens the archive for a change and removes what crashed methods of it left.
    qint16 beginChange(ArchiveFile &file, const QString &host) {
        const int rc = file.openForChange(host, [this] { return waitingForLock(); });
        if (rc != 0) {
            return qint16(rc);
        }
        removeLeftovers(QFileInfo(file.path()).absolutePath(), file.path());
        if (useScratchFile || multiVolume) {
            removeLeftovers(scratchDir(file.path()), file.path());
        }
        return Ok;
    }

    /// Opens the archive for reading; a split set (multi-volume mode) is joined into a
    /// scratch copy, whose path is left in joined (to be removed by the caller) and which
    /// `file` then reads.
    qint16 openForRead(ArchiveFile &file, ArchiveIndex &idx, QString &joined, bool listingOnly) {
        QString host;
        if (!archiveHost(host)) {
            return ArchiveMissing;
        }
        int rc = file.open(host);
        if (rc != 0) {
            return qint16(rc);
        }
        rc = idx.open(file, listingOnly && multiVolume);
        if (rc == MultiVolumeNotAllowed && multiVolume) {
            joined = scratchPath(scratchDir(file.path()), file.path());
            rc = joinSet(file.path(), joined);
            if (rc != 0) {
                records::removeFile(joined);
                joined.clear();
                return qint16(rc);
            }
            rc = file.open(joined);
            if (rc == 0) {
                rc = idx.open(file);
            }
        }
        return qint16(rc);
    }

    int joinSet(const QString &zip, const QString &out) {
        return zip_engine::joinSplitSet(
            zip, out, [this](int n) { return diskEvent(n); },
            [this](qint64 done, qint64 total) { return global(1, 0, total, done); });
    }

    /// Status of the archive itself while it is copied into place (name, size, done).
    bool copyStatus(qint64 done, qint64 total) {
        emit q->Status(archivePath.trimmed(), total, total, done, AttrArchive, 0, 0, 0,
                       percentOf(done, total), QString(), false, 0, QString());
        return global(1, 0, total, done);
    }

    /// Where a change builds its new archive: the scratch folder, or next to the archive.
    QString buildPath(const ArchiveFile &file) const {
        return scratchPath(scratchDir(file.path()), file.path());
    }

    qint16 decodeAll(bool extract);
    qint16 pack();
    qint16 finishChange(ArchiveFile &file, const QString &built, bool split);
    qint16 writeEmpty(ArchiveFile &file, const QByteArray &comment);
};

ZipEngine::ZipEngine(QObject *parent) : QObject(parent), d(std::make_unique<Private>()) {
    d->q = this;
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("BRANNOWAY_ENGINE_THREADS", &ok);
    d->pool.setMaxThreadCount(ok && n > 0 ? n : qMax(1, QThread::idealThreadCount()));
}

ZipEngine::~ZipEngine() {
    d->pool.waitForDone();
}

bool ZipEngine::Abort() const {
    return d->abort;
}
void ZipEngine::setAbort(bool abort) {
    d->abort = abort;
}
int ZipEngine::PackingLevel() const {
    return d->packingLevel;
}
void ZipEngine::setPackingLevel(int level) {
    d->packingLevel = qBound(0, level, 9);
}
QString ZipEngine::TargetFolder() const {
    return d->targetFolder;
}
void ZipEngine::setTargetFolder(const QString &folder) {
    d->targetFolder = folder;
}
bool ZipEngine::SubfolderSwitchA() const {
    return d->subfolderA;
}
void ZipEngine::setSubfolderSwitchA(bool on) {
    d->subfolderA = on;
}
bool ZipEngine::AddHiddenFiles() const {
    return d->addHidden;
}
void ZipEngine::setAddHiddenFiles(bool on) {
    d->addHidden = on;
}
bool ZipEngine::MultiVolumeMode() const {
    return d->multiVolume;
}
void ZipEngine::setMultiVolumeMode(bool on) {
    d->multiVolume = on;
}
QString ZipEngine::EntryPassword() const {
    return d->password;
}
void ZipEngine::setEntryPassword(const QString &password) {
    d->password = password;
}
bool ZipEngine::SubfolderSwitchB() const {
    return d->subfolderB;
}
void ZipEngine::setSubfolderSwitchB(bool on) {
    d->subfolderB = on;
}
QString ZipEngine::ScratchFolder() const {
    return d->scratchFolder;
}
void ZipEngine::setScratchFolder(const QString &folder) {
    d->scratchFolder = folder;
}
bool ZipEngine::UseStoredPaths() const {
    return d->useStoredPaths;
}
void ZipEngine::setUseStoredPaths(bool on) {
    d->useStoredPaths = on;
}
bool ZipEngine::UseScratchFile() const {
    return d->useScratchFile;
}
void ZipEngine::setUseScratchFile(bool on) {
    d->useScratchFile = on;
}
QString ZipEngine::ArchivePath() const {
    return d->archivePath;
}
void ZipEngine::setArchivePath(const QString &path) {
    d->archivePath = path;
}
QString ZipEngine::FileSpecList() const {
    return d->fileSpecList;
}
void ZipEngine::setFileSpecList(const QString &list) {
    d->fileSpecList = list;
}

int ZipEngine::EntryCount() const {
    QString host;
    if (!d->archiveHost(host)) {
        return 0;
    }
    struct stat st;
    if (::stat(QFile::encodeName(host).constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return 0;
    }
    // Time stamps are coarse on some file systems (a few milliseconds): an archive replaced
    // right after it was read may keep its size and time, but never its inode and change time.
    const FileStamp now = FileStamp::of(st);
    if (host == d->countPath && now.sameState(d->countStamp) && d->countMulti == d->multiVolume) {
        return d->count;
    }
    // The same reader, the same rules as every method: what they refuse counts 0.
    qint64 n = 0;
    ArchiveFile file;
    ArchiveIndex idx;
    if (file.open(host) == 0) {
        const int rc = idx.open(file, true);
        if (rc == 0) {
            n = qint64(idx.entries.size());
        } else if (rc == MultiVolumeNotAllowed) {
            // A set whose directory starts on an earlier volume: its end record tells.
            records::HostFile f;
            if (f.useDescriptor(file.fd())) {
                if (const auto end = records::findEnd(f);
                    end && end->totalEntries <= end->cdSize / records::kCentralHeaderSize) {
                    n = qint64(end->totalEntries);
                }
            }
        }
    }
    d->countPath = host;
    d->countStamp = now;
    d->countMulti = d->multiVolume;
    d->count = int(std::clamp<qint64>(n, 0, std::numeric_limits<int>::max()));
    return d->count;
}

QString ZipEngine::ArchiveComment() const {
    QString host;
    if (!d->archiveHost(host)) {
        return {};
    }
    ArchiveFile file;
    records::HostFile f;
    if (file.open(host) != 0 || !f.useDescriptor(file.fd())) {
        return {};
    }
    const auto end = records::findEnd(f);
    return end ? records::decodeName(end->comment, 0) : QString();
}

qint16 ZipEngine::setArchiveComment(const QString &comment) {
    d->abort = false;
    QString host;
    if (!d->archiveHost(host)) {
        return ArchiveMissing;
    }
    if (isReadOnlyFile(host)) {
        return CannotAccess;
    }
    const QByteArray raw = storedComment(comment);
    ArchiveFile file;
    if (const qint16 rc = d->beginChange(file, host); rc != Ok) {
        return rc;
    }
    if (!file.exists()) {
        return d->writeEmpty(file, raw);
    }
    ArchiveIndex idx;
    if (const int rc = idx.open(file); rc != 0) {
        return qint16(rc);
    }
    if (idx.entries.empty()) {
        return d->writeEmpty(file, raw);
    }
    ArchivePlan plan;
    plan.old = &idx;
    plan.oldFd = file.fd();
    plan.keep.assign(idx.entries.size(), 1);
    plan.order.resize(idx.entries.size());
    for (size_t i = 0; i < plan.order.size(); ++i) {
        plan.order[i] = qint64(i);
    }
    plan.comment = raw;
    const qint64 total = copiedBytes(plan);
    WriteHooks hooks;
    hooks.copying = [&](qint64 entry, qint64 processed, qint64 copied) {
        if (entry >= 0) {
            const Entry &e = idx.entries[size_t(entry)];
            if (!d->status(idx, e, processed,
                           percentOf(processed, e.spanEnd - idx.localPosition(e)))) {
                return false;
            }
        }
        return d->global(1, 0, total, copied);
    };
    const QString out = d->buildPath(file);
    if (const qint16 rc = rewrite(out, file, plan, hooks); rc != Ok) {
        return rc;
    }
    if (!d->global(1, 1, total, total)) {
        records::removeFile(out);
        return Aborted;
    }
    return d->finishChange(file, out, false);
}

/// Puts the archive built at `built` in place of the one `file` holds: renamed over it when it
/// was built next to it, copied next to it first when it was built in the scratch folder, or
/// written as a split set. `built` is removed.
qint16 ZipEngine::Private::finishChange(ArchiveFile &file, const QString &built, bool split) {
    TempFile builtFile{built};
    const QString host = file.path();
    if (split) {
        qint64 volume = 0;
        try {
            volume = platform::volumeCapacity(platform::fullWindowsPath(archivePath.trimmed()));
        } catch (const platform::RuntimeError &) {
        }
        if (volume <= 0) {
            volume = std::numeric_limits<qint64>::max() / 2;
        }
        // The new set is written under temporary names next to the old one and renamed into
        // place only when every volume is complete, so a cancel or a failure leaves the old set
        // as it was. Volumes of the old set beyond the new one's are removed afterwards.
        const QStringList oldVolumes =
            zip_engine::isSplitArchive(host) ? zip_engine::splitVolumePaths(host) : QStringList();
        const QString tmp = scratchPath(QFileInfo(host).absolutePath(), host);
        qint16 code = qint16(zip_engine::writeSplitSet(
            built, tmp, volume, [this](int n) { return diskEvent(n); },
            [this](qint64 done, qint64 total) { return global(1, 1, total, done); }));
        if (code != Ok) {
            return code;
        }
        QStringList written;
        for (int n = 1; records::pathExists(zip_engine::splitVolumePath(tmp, n)); ++n) {
            written << zip_engine::splitVolumePath(tmp, n);
        }
        code = qint16(file.checkUnchanged());
        QSet<QString> kept;
        for (int n = 0; n <= int(written.size()) && code == Ok; ++n) {
            // The last volume (.zip) goes last: until then the old set still reads.
            const int disk = n < int(written.size()) ? n + 1 : 0;
            const QString to = zip_engine::splitVolumePath(host, disk);
            kept.insert(to);
            if (disk == 0) {
                code = qint16(file.replaceWith(tmp));
            } else if (::rename(QFile::encodeName(written[n]).constData(),
                                QFile::encodeName(to).constData()) != 0) {
                code = writeErrorCode(errno);
            }
        }
        if (code == Ok) {
            for (const QString &old : oldVolumes) {
                if (!kept.contains(old)) {
                    records::removeFile(old);
                }
            }
        } else {
            for (const QString &w : written) {
                records::removeFile(w);
            }
            records::removeFile(tmp);
        }
        return code;
    }
    if (sameFolder(built, host)) {
        builtFile.path.clear();
        return qint16(file.replaceWith(built));
    }
    const QString next = scratchPath(QFileInfo(host).absolutePath(), host);
    const int e = copyFile(built, next,
                           [this](qint64 done, qint64 total) { return copyStatus(done, total); });
    if (e == ECANCELED) {
        return Aborted;
    }
    if (e != 0) {
        return writeErrorCode(e);
    }
    return qint16(file.replaceWith(next));
}

/// Writes an archive without entries (end record and comment) in place of `file`.
qint16 ZipEngine::Private::writeEmpty(ArchiveFile &file, const QByteArray &comment) {
    records::EndWrite w;
    w.comment = comment;
    const QByteArray data = records::endRecords(w);
    const QString tmp = scratchPath(QFileInfo(file.path()).absolutePath(), file.path());
    records::HostFile f;
    if (!f.create(tmp)) {
        return writeErrorCode(f.error());
    }
    f.write(data);
    if (!f.close(true)) {
        const int e = f.error();
        records::removeFile(tmp);
        return writeErrorCode(e);
    }
    return qint16(file.replaceWith(tmp));
}

// ---- Listing -------------------------------------------------------------------------------

qint16 ZipEngine::EnumerateEntries() {
    d->abort = false;
    ArchiveFile file;
    ArchiveIndex idx;
    QString joined;
    const qint16 rc = d->openForRead(file, idx, joined, true);
    TempFile joinedFile{joined};
    if (rc != 0) {
        return rc;
    }
    const qint64 n = qint64(idx.entries.size());
    for (qint64 i = 0; i < n; ++i) {
        const Entry &e = idx.entries[size_t(i)];
        const qint64 size = qint64(e.uncompressedSize);
        const qint64 packed = qint64(e.compressedSize);
        emit Listing(idx.windowsName(e), size, packed, size, e.dosAttributes(), e.dosTime(), e.crc,
                     ratioOf(size, packed), percentOf(i + 1, n), methodName(e.realMethod),
                     e.encrypted(), int(e.commentLength), idx.entryComment(e));
        if (d->abort) {
            return Aborted;
        }
    }
    return joined.isEmpty() ? qint16(file.checkUnchanged()) : qint16(Ok);
}

// ---- Test and extract ------------------------------------------------------------------------

qint16 ZipEngine::VerifyArchive() {
    d->abort = false;
    return d->decodeAll(false);
}

qint16 ZipEngine::UnpackFiles(int) {
    d->abort = false;
    return d->decodeAll(true);
}

namespace {

bool isSymlinkOrOther(const QByteArray &path, bool &isDir, bool &exists) {
    struct stat st;
    if (::lstat(path.constData(), &st) != 0) {
        exists = false;
        isDir = false;
        return false;
    }
    exists = true;
    isDir = S_ISDIR(st.st_mode);
    return S_ISLNK(st.st_mode);
}

} // namespace

qint16 ZipEngine::Private::decodeAll(bool extract) {
    ArchiveFile file;
    ArchiveIndex idx;
    QString joined;
    const qint16 rc = openForRead(file, idx, joined, false);
    TempFile joinedFile{joined};
    if (rc != 0) {
        return rc;
    }

    // What to work on.
    const QStringList specs = extract ? specLines(fileSpecList) : QStringList();
    const EntrySpecMatcher matcher(specs);
    std::vector<quint32> selected;
    selected.reserve(specs.isEmpty() ? idx.entries.size() : 0);
    for (quint32 i = 0; i < quint32(idx.entries.size()); ++i) {
        if (specs.isEmpty() || matcher.matches(idx.windowsName(idx.entries[i]))) {
            selected.push_back(i);
        }
    }
    if (selected.empty()) {
        return extract ? qint16(NothingToDo) : qint16(NothingTested);
    }

    QString target;
    if (extract) {
        try {
            const QString win = targetFolder.trimmed().isEmpty()
                                    ? platform::CurDir()
                                    : platform::fullWindowsPath(targetFolder.trimmed());
            target = platform::toHostPath(win);
        } catch (const platform::RuntimeError &) {
            return CannotAccess;
        }
        if (!QDir().mkpath(target) || !QFileInfo(target).isDir()) {
            return CannotAccess;
        }
    }

    // Plans are made on this thread, in archive order, a window ahead of the entries being
    // written: safe names, folders made, old files out of the way, a name met a second time
    // left out (the first file stays).
    struct Plan {
        quint32 entry = 0;
        QString out;
        int skip = -1;
        bool dir = false;
        std::unique_ptr<Work> work;
    };
    QSet<QString> goodDirs;
    goodDirs.insert(target);
    // Folders this method created: nothing was in them before, so a file planned there needs
    // no look at what is in its place.
    QSet<QString> freshDirs;
    auto makeDirs = [&](const QString &rel, bool includeLast) -> int {
        const QStringList parts = rel.split(QLatin1Char('/'));
        QString path = target;
        const int n = includeLast ? int(parts.size()) : int(parts.size()) - 1;
        for (int i = 0; i < n; ++i) {
            path += QLatin1Char('/') + parts[i];
            if (goodDirs.contains(path)) {
                continue;
            }
            bool isDir = false;
            bool exists = false;
            const QByteArray p = QFile::encodeName(path);
            if (isSymlinkOrOther(p, isDir, exists)) {
                return UnsafeName; // never descend through a link
            }
            if (exists && !isDir) {
                return UnableToOpen;
            }
            if (!exists) {
                if (::mkdir(p.constData(), 0777) == 0) {
                    freshDirs.insert(path);
                } else if (errno != EEXIST) {
                    return UnableToOpen;
                }
            }
            goodDirs.insert(path);
        }
        return -1;
    };
    // The file of an entry inside target ("/" form, relative), empty when its name is unsafe.
    auto relativeOut = [&](const Entry &e) {
        const QString rel = safeRelativePath(idx.name(e));
        return useStoredPaths || rel.isEmpty() ? rel : rel.section(QLatin1Char('/'), -1);
    };
    // Files written by this method, by a hash of their case-folded path (Windows names are
    // one file in any case) -> the entry; a hit is confirmed by the entry's own path.
    QHash<size_t, quint32> written;
    QSet<QString> writtenCollisions;
    auto seenBefore = [&](const Plan &p) {
        const QString key = p.out.toCaseFolded();
        const size_t h = qHash(key);
        const auto it = written.constFind(h);
        if (it == written.constEnd()) {
            written.insert(h, p.entry);
            return false;
        }
        const QString earlier = target + QLatin1Char('/') + relativeOut(idx.entries[*it]);
        if (earlier.toCaseFolded() == key) {
            return true;
        }
        if (writtenCollisions.contains(key)) {
            return true;
        }
        writtenCollisions.insert(key);
        return false;
    };
    auto planOne = [&](quint32 i) {
        const Entry &e = idx.entries[i];
        Plan p;
        p.entry = i;
        p.dir = e.isDir();
        if (!extract) {
            return p;
        }
        const QString rel = safeRelativePath(idx.name(e));
        if (rel.isEmpty()) {
            p.skip = UnsafeName;
        } else if (p.dir) {
            if (useStoredPaths) {
                p.skip = makeDirs(rel, true);
            }
        } else {
            const QString flat = useStoredPaths ? rel : rel.section(QLatin1Char('/'), -1);
            p.skip = makeDirs(flat, false);
            if (p.skip < 0) {
                p.out = target + QLatin1Char('/') + flat;
                if (seenBefore(p)) {
                    p.skip = UnsafeName;
                    p.out.clear();
                    return p;
                }
                const int slash = int(p.out.lastIndexOf(QLatin1Char('/')));
                if (freshDirs.contains(QStringView(p.out).left(slash).toString())) {
                    return p;
                }
                bool isDir = false;
                bool exists = false;
                const QByteArray op = QFile::encodeName(p.out);
                isSymlinkOrOther(op, isDir, exists);
                if (isDir) {
                    p.skip = UnableToOpen;
                } else if (exists) {
                    ::unlink(op.constData());
                }
            }
        }
        return p;
    };

    // Decode ahead on the workers; consume in archive order here.
    QByteArray knownPassword = password.toUtf8();
    bool skipAllEncrypted = false;
    std::atomic<bool> cancel{false};
    const quint64 archiveId = newArchiveId();
    const size_t window = size_t(qMax(4, pool.maxThreadCount() * 4) * 64);
    auto canRunOnWorker = [&](const Plan &p) {
        const Entry &e = idx.entries[p.entry];
        return p.skip < 0 && !p.dir && !e.aes() && !(e.flags & records::kFlagStrongEncryption) &&
               (e.method == records::kMethodStored || e.method == records::kMethodDeflated);
    };
    auto jobFor = [&](DecodeJob &job, const Entry &e, const QString &out, const QByteArray &pw) {
        job.entry = &e;
        job.index = &idx;
        job.archiveFd = file.fd();
        job.archiveSize = idx.fileSize;
        job.archiveId = archiveId;
        job.delta = idx.delta;
        job.password = pw;
        job.outputHost = out;
    };
    std::deque<Plan> plans;
    size_t planned = 0;
    // Consecutive small entries go to a worker together (one task, one wake-up, one read
    // window for many entries); a batch ends at kBatchEntries entries or kBatchBytes of data.
    constexpr int kBatchEntries = 64;
    constexpr qint64 kBatchBytes = 1 << 20;
    std::vector<Work *> batch;
    auto flushBatch = [&] {
        if (batch.empty()) {
            return;
        }
        pool.start([this, jobs = std::move(batch)] {
            for (Work *w : jobs) {
                decodeEntry(w->job);
                {
                    std::lock_guard lock(mutex);
                    w->finished = true;
                }
                cv.notify_all();
            }
        });
        batch.clear();
    };
    auto fill = [&](size_t upTo) {
        qint64 batchBytes = 0;
        while (planned < selected.size() && planned <= upTo) {
            Plan p = planOne(selected[planned++]);
            if (canRunOnWorker(p)) {
                p.work = std::make_unique<Work>();
                jobFor(p.work->job, idx.entries[p.entry], p.out, knownPassword);
                p.work->job.cancel = &cancel;
                batch.push_back(p.work.get());
                batchBytes += qint64(idx.entries[p.entry].compressedSize);
                if (int(batch.size()) >= kBatchEntries || batchBytes >= kBatchBytes) {
                    flushBatch();
                    batchBytes = 0;
                }
            }
            plans.push_back(std::move(p));
        }
        flushBatch();
    };
    struct Drain {
        std::atomic<bool> &cancel;
        QThreadPool &pool;
        ~Drain() {
            cancel = true;
            pool.waitForDone();
        }
    } drain{cancel, pool};

    qint64 totalBytes = 0;
    for (const quint32 i : selected) {
        totalBytes += qint64(idx.entries[i].uncompressedSize); // below 2^62 in all (the index)
    }
    qint16 result = Ok;
    qint64 doneBytes = 0;
    qint64 doneFiles = 0;
    int tested = 0;
    const qint64 totalFiles = qint64(selected.size());
    if (!global(totalFiles, 0, totalBytes, 0)) {
        return Aborted;
    }
    for (size_t k = 0; k < selected.size(); ++k) {
        if (planned <= k + window / 2) {
            fill(k + window); // in runs, so that batches fill
        }
        Plan &p = plans.front();
        const Entry &e = idx.entries[p.entry];
        const qint64 size = qint64(e.uncompressedSize);
        if (!status(idx, e, 0, 0)) {
            return Aborted;
        }
        if (p.skip >= 0) {
            emit q->SkippingFile(idx.windowsName(e), p.skip);
            result = worse(result, p.skip == UnableToOpen ? CannotAccess : SomeSkipped);
        } else if (!p.dir) {
            DecodeStatus st = DecodeStatus::Ok;
            int writeErrno = 0;
            qint64 reported = 0;
            auto progress = [&](qint64 done) {
                while (reported + kReportStep <= done && reported + kReportStep < size) {
                    reported += kReportStep;
                    if (!status(idx, e, reported, percentOf(reported, size)) ||
                        !global(totalFiles, doneFiles, totalBytes, doneBytes + reported)) {
                        return false;
                    }
                }
                return true;
            };
            Work *w = p.work.get();
            if (w) {
                bool aborted = false;
                std::unique_lock lock(mutex);
                while (!w->finished) {
                    cv.wait_for(lock, std::chrono::milliseconds(50));
                    lock.unlock();
                    if (!progress(w->job.progress.load())) {
                        aborted = true;
                    }
                    lock.lock();
                    if (aborted) {
                        break;
                    }
                }
                lock.unlock();
                if (aborted || !progress(w->job.progress.load())) {
                    return Aborted;
                }
                st = w->job.status;
                writeErrno = w->job.writeErrno;
            }
            auto runHere = [&](const QByteArray &pw) {
                if (!e.aes() && !(e.flags & records::kFlagStrongEncryption) &&
                    (e.method == records::kMethodStored || e.method == records::kMethodDeflated)) {
                    DecodeJob job;
                    jobFor(job, e, p.out, pw);
                    decodeEntry(job);
                    writeErrno = job.writeErrno;
                    if (!progress(job.progress)) {
                        return DecodeStatus::Cancelled;
                    }
                    return job.status;
                }
                return decodeThroughLibzip(idx, e, file.fd(), pw, p.out, progress, writeErrno);
            };
            // An encrypted entry that fails its CRC or does not decompress may have met a
            // wrong password whose check byte matched (1 in 256): it is asked for again.
            auto wrongPassword = [&](DecodeStatus s) {
                return s == DecodeStatus::WrongPassword ||
                       (e.encrypted() && (s == DecodeStatus::BadCrc || s == DecodeStatus::Corrupt));
            };
            if (!w) {
                st = runHere(knownPassword);
            } else if (wrongPassword(st) && w->job.password != knownPassword) {
                // Decoded ahead with a password that turned out wrong: try the one that worked.
                st = runHere(knownPassword);
            }
            // Ask until the password is right or the user skips (an empty answer is the empty
            // password).
            while (wrongPassword(st) && !skipAllEncrypted) {
                QString answer;
                int cmd = SkipEntry;
                emit q->PwdQuery(idx.windowsName(e), answer, cmd);
                if (abort) {
                    return Aborted;
                }
                if (cmd == SkipAllEntries) {
                    skipAllEncrypted = true;
                    break;
                }
                if (cmd != UsePassword) {
                    break;
                }
                st = runHere(answer.toUtf8());
                if (st == DecodeStatus::Ok) {
                    knownPassword = answer.toUtf8();
                }
            }
            if (wrongPassword(st)) {
                st = DecodeStatus::WrongPassword;
            }
            switch (st) {
            case DecodeStatus::Ok:
                ++tested;
                break;
            case DecodeStatus::Cancelled:
                return Aborted;
            case DecodeStatus::WrongPassword:
                emit q->SkippingFile(idx.windowsName(e), PasswordIncorrect);
                result = worse(result, SomeSkipped);
                break;
            case DecodeStatus::Unsupported:
                emit q->SkippingFile(idx.windowsName(e), BadVersion);
                result = worse(result, SomeSkipped);
                break;
            case DecodeStatus::BadCrc:
                emit q->SkippingFile(idx.windowsName(e), BadCrc);
                result = worse(result, extract ? EntryDataDamaged : TestFailed);
                break;
            case DecodeStatus::BadHeader:
            case DecodeStatus::Corrupt:
                emit q->SkippingFile(idx.windowsName(e), DataCorrupt);
                result = worse(result, extract ? EntryDataDamaged : TestFailed);
                break;
            case DecodeStatus::WriteFailed:
                if (isDiskFullErrno(writeErrno)) {
                    return DiskFull;
                }
                emit q->SkippingFile(idx.windowsName(e), UnableToOpen);
                result = worse(result, CannotAccess);
                break;
            }
            if (abort) {
                return Aborted;
            }
        }
        doneBytes += size;
        ++doneFiles;
        plans.pop_front();
        if (!status(idx, e, size, 100) || !global(totalFiles, doneFiles, totalBytes, doneBytes)) {
            return Aborted;
        }
    }
    if (joined.isEmpty() && file.checkUnchanged() != 0) {
        return ArchiveChanged;
    }
    if (!extract && tested == 0 && result != TestFailed) {
        return NothingTested;
    }
    return result;
}

namespace {

struct AddItem {
    QString host;
    QString win;
    QString stored; ///< "/" form; folders end in "/"
    bool dir = false;
    qint64 size = 0;
    qint64 mtime = 0;
    quint32 mode = 0;
};

bool hasWildcard(const QString &s) {
    return s.contains(QLatin1Char('*')) || s.contains(QLatin1Char('?'));
}

/// Path of win relative to base ("C:\" or "C:\X\"), "/" separators; empty when outside.
QString relativeTo(const QString &win, const QString &base) {
    QString b = base;
    if (!b.endsWith(QLatin1Char('\\'))) {
        b += QLatin1Char('\\');
    }
    if (!win.startsWith(b, Qt::CaseInsensitive)) {
        return {};
    }
    // Entry names hold the host's names, never the stand-ins of names Windows cannot spell.
    return platform::hostSpelling(win.mid(b.size()).replace(QLatin1Char('\\'), QLatin1Char('/')));
}

} // namespace

qint16 ZipEngine::PackFiles(int) {
    d->abort = false;
    return d->pack();
}

qint16 ZipEngine::Private::pack() {
    QString host;
    if (!archiveHost(host)) {
        return ArchiveMissing;
    }
    const QString archiveCanon = QFileInfo(followLinks(host)).absoluteFilePath();
    qint16 result = Ok;
    bool leftOutArchive = false;

    // 1. What to add.
    std::vector<AddItem> items;
    QHash<QString, size_t> byStored;      // case-folded stored name -> item
    QHash<QString, QString> hostOfStored; // for the repeated-name check
    bool repeated = false;
    auto addItem = [&](AddItem it) {
        const QString key = it.stored.toCaseFolded();
        if (byStored.contains(key)) {
            if (!it.dir && items[byStored.value(key)].host != it.host) {
                repeated = true;
            }
            return;
        }
        byStored.insert(key, items.size());
        items.push_back(std::move(it));
    };
    // The archive itself, by identity (stat once), so that it is never added to itself.
    struct stat archiveStat {};
    const bool archiveExists = ::stat(QFile::encodeName(host).constData(), &archiveStat) == 0;
    auto fileItem = [&](const QString &hostPath, const QString &win, const QString &stored,
                        bool explicitName, const struct stat *known = nullptr) -> bool {
        struct stat st;
        if (known) {
            st = *known;
        } else if (::stat(QFile::encodeName(hostPath).constData(), &st) != 0) {
            emit q->SkippingFile(win, FileNotFound);
            result = worse(result, SomeSkipped);
            return false;
        }
        if ((archiveExists && st.st_dev == archiveStat.st_dev && st.st_ino == archiveStat.st_ino) ||
            (!archiveExists && !known && QFileInfo(hostPath).absoluteFilePath() == archiveCanon)) {
            leftOutArchive = true;
            return false;
        }
        Q_UNUSED(explicitName);
        if (!known && ::access(QFile::encodeName(hostPath).constData(), R_OK) != 0) {
            emit q->SkippingFile(win, UnableToOpen);
            result = worse(result, CannotAccess);
            return false;
        }
        AddItem it;
        it.host = hostPath;
        it.win = win;
        it.stored = stored;
        it.size = qint64(st.st_size);
        it.mtime = qint64(st.st_mtim.tv_sec);
        it.mode = st.st_mode;
        addItem(std::move(it));
        return true;
    };
    auto dirItem = [&](const QString &hostPath, const QString &win, const QString &stored) {
        if (!useStoredPaths || !subfolderB || stored.isEmpty()) {
            return;
        }
        struct stat st;
        if (::stat(QFile::encodeName(hostPath).constData(), &st) != 0) {
            return;
        }
        AddItem it;
        it.host = hostPath;
        it.win = win;
        it.stored = stored + QLatin1Char('/');
        it.dir = true;
        it.mtime = qint64(st.st_mtim.tv_sec);
        it.mode = st.st_mode;
        addItem(std::move(it));
    };
    // Files of one folder matching pattern; recursing into sub-folders with switch A. The folder
    // is read once (readdir) and each name looked at relative to it (fstatat): no path walk
    // per file. Names in case-insensitive order, folders after files. Only regular files and
    // folders are taken (no devices, pipes or sockets); links to files are followed, links to
    // folders not descended.
    struct Found {
        QString name;
        struct stat st;
        bool dir;
    };
    std::function<void(const QString &, const QString &, const QString &, const QString &, bool)>
        collect = [&](const QString &folderHost, const QString &folderWin,
                      const QString &folderStored, const QString &pattern, bool recurse) {
            const QByteArray folderNative = QFile::encodeName(folderHost);
            DIR *dir = ::opendir(folderNative.constData());
            if (!dir) {
                return;
            }
            const int dfd = ::dirfd(dir);
            std::vector<Found> found;
            while (const struct dirent *de = ::readdir(dir)) {
                const char *n = de->d_name;
                if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) {
                    continue;
                }
                if (n[0] == '.' && !addHidden) {
                    continue;
                }
                Found f;
                f.name = QFile::decodeName(n);
                if (::fstatat(dfd, n, &f.st, 0) != 0) {
                    // A dangling link: named like a file that is not there.
                    f.dir = false;
                    f.st.st_mode = 0;
                } else if (S_ISDIR(f.st.st_mode)) {
                    bool link = de->d_type == DT_LNK;
                    struct stat lst;
                    if (de->d_type == DT_UNKNOWN &&
                        ::fstatat(dfd, n, &lst, AT_SYMLINK_NOFOLLOW) == 0) {
                        link = S_ISLNK(lst.st_mode);
                    }
                    if (link) {
                        continue; // links to folders are not descended
                    }
                    f.dir = true;
                } else if (S_ISREG(f.st.st_mode)) {
                    f.dir = false;
                } else {
                    continue;
                }
                found.push_back(std::move(f));
            }
            std::sort(found.begin(), found.end(), [](const Found &a, const Found &b) {
                if (a.dir != b.dir) {
                    return !a.dir;
                }
                const int c = a.name.compare(b.name, Qt::CaseInsensitive);
                return c != 0 ? c < 0 : a.name < b.name;
            });
            const QString hostPrefix =
                folderHost.endsWith(QLatin1Char('/')) ? folderHost : folderHost + QLatin1Char('/');
            const QString winPrefix =
                folderWin.endsWith(QLatin1Char('\\')) ? folderWin : folderWin + QLatin1Char('\\');
            const QString storedPrefix =
                folderStored.isEmpty() ? QString() : folderStored + QLatin1Char('/');
            for (const Found &f : found) {
                const QString win = winPrefix + f.name;
                const QString stored = storedPrefix + f.name;
                if (f.dir) {
                    if (recurse) {
                        dirItem(hostPrefix + f.name, win, stored);
                        collect(hostPrefix + f.name, win, stored, pattern, true);
                    }
                    continue;
                }
                if (!platform::matchesWildcard(f.name, pattern)) {
                    continue;
                }
                if (f.st.st_mode == 0) {
                    emit q->SkippingFile(win, FileNotFound);
                    result = worse(result, SomeSkipped);
                    continue;
                }
                if (::faccessat(dfd, QFile::encodeName(f.name).constData(), R_OK, 0) != 0) {
                    emit q->SkippingFile(win, UnableToOpen);
                    result = worse(result, CannotAccess);
                    continue;
                }
                fileItem(hostPrefix + f.name, win, useStoredPaths ? stored : f.name, false, &f.st);
            }
            ::closedir(dir);
        };

    const QStringList lines = specLines(fileSpecList);
    for (const QString &line : lines) {
        QString full;
        QString base;
        try {
            const bool relative = !(line.size() >= 2 && line.at(1) == QLatin1Char(':')) &&
                                  !line.startsWith(QLatin1Char('\\')) &&
                                  !line.startsWith(QLatin1Char('/'));
            full = hasWildcard(line.section(QLatin1Char('\\'), -1))
                       ? platform::fullWindowsPattern(line)
                       : platform::fullWindowsPath(line);
            base = full.left(3);
            if (relative) {
                const QString cur = platform::CurDir();
                if (!relativeTo(full, cur).isEmpty() ||
                    full.compare(cur, Qt::CaseInsensitive) == 0) {
                    base = cur;
                }
            }
        } catch (const platform::RuntimeError &) {
            emit q->SkippingFile(line, FileNotFound);
            result = worse(result, SomeSkipped);
            continue;
        }
        const QString last = full.section(QLatin1Char('\\'), -1);
        if (hasWildcard(last)) {
            QString folderWin = full.left(full.size() - last.size());
            if (folderWin.size() > 3 && folderWin.endsWith(QLatin1Char('\\'))) {
                folderWin.chop(1);
            }
            QString folderHost;
            try {
                folderHost = platform::toHostPath(folderWin);
            } catch (const platform::RuntimeError &) {
                emit q->SkippingFile(full, FileNotFound);
                result = worse(result, SomeSkipped);
                continue;
            }
            if (!QFileInfo(folderHost).isDir()) {
                emit q->SkippingFile(full, FileNotFound);
                result = worse(result, SomeSkipped);
                continue;
            }
            collect(folderHost, folderWin, useStoredPaths ? relativeTo(folderWin, base) : QString(),
                    last, subfolderA);
            continue;
        }
        QString hostPath;
        try {
            hostPath = platform::toHostPath(full);
        } catch (const platform::RuntimeError &) {
            emit q->SkippingFile(full, FileNotFound);
            result = worse(result, SomeSkipped);
            continue;
        }
        const QFileInfo fi(hostPath);
        const QString stored = relativeTo(full, base);
        if (fi.isDir()) {
            dirItem(hostPath, full, stored);
            collect(hostPath, full, useStoredPaths ? stored : QString(), QStringLiteral("*"),
                    subfolderA);
        } else {
            fileItem(hostPath, full, useStoredPaths && !stored.isEmpty() ? stored : fi.fileName(),
                     true);
        }
    }
    if (!useStoredPaths && repeated) {
        return RepeatedNames;
    }
    if (items.empty()) {
        if (leftOutArchive && result == Ok) {
            return ArchiveLeftOut;
        }
        return result == Ok ? qint16(NothingToDo) : result;
    }

    // 2. The archive as it is, locked against our other programs until it is replaced.
    ArchiveFile file;
    if (const qint16 rc = beginChange(file, host); rc != Ok) {
        return rc;
    }
    const bool exists = file.exists();
    ArchiveIndex idx;
    ArchiveFile joinedFile; // a split set joined into one scratch file
    TempFile joined;
    const ArchiveFile *source = &file;
    const bool split = exists && zip_engine::isSplitArchive(file.path());
    if (exists) {
        int rc = idx.open(file);
        if (rc == MultiVolumeNotAllowed && multiVolume) {
            joined.path = buildPath(file);
            rc = joinSet(file.path(), joined.path);
            if (rc == 0) {
                rc = joinedFile.open(joined.path);
            }
            if (rc == 0) {
                rc = idx.open(joinedFile);
            }
            source = &joinedFile;
        }
        if (rc != 0) {
            return qint16(rc);
        }
    }
    QHash<QString, qint64> existing;
    for (size_t i = 0; i < idx.entries.size(); ++i) {
        existing.insert(idx.name(idx.entries[i]).toCaseFolded(), qint64(i));
    }

    // 3. Decide: new, replacing, up to date.
    struct Op {
        size_t item;
        qint64 index; // the entry it replaces, or -1 for a new one
    };
    std::vector<Op> ops;
    int upToDate = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        const AddItem &it = items[i];
        const auto found = existing.constFind(it.stored.toCaseFolded());
        if (found == existing.constEnd()) {
            ops.push_back({i, -1});
            continue;
        }
        if (it.dir) {
            continue; // a folder entry that exists already stays as it is
        }
        const Entry &e = idx.entries[size_t(*found)];
        if ((it.mtime & ~qint64(1)) > (e.mtimeSecs() & ~qint64(1))) {
            ops.push_back({i, *found});
        } else {
            emit q->SkippingFile(toWindowsName(it.stored), AlreadyUpToDate);
            ++upToDate;
            if (abort) {
                return Aborted;
            }
        }
    }
    if (ops.empty()) {
        if (upToDate > 0 && result == Ok) {
            return AllUpToDate;
        }
        return result == Ok ? qint16(leftOutArchive ? ArchiveLeftOut : NothingToDo) : result;
    }
    // Replaced entries keep their place in the directory (their data goes to the end), new
    // ones follow in the order found.
    std::stable_sort(ops.begin(), ops.end(), [](const Op &a, const Op &b) {
        const qint64 ka = a.index < 0 ? std::numeric_limits<qint64>::max() : a.index;
        const qint64 kb = b.index < 0 ? std::numeric_limits<qint64>::max() : b.index;
        return ka < kb;
    });

    // 4. Compress ahead and write the new archive.
    PackPipeline pipe(packingLevel);
    ArchivePlan plan;
    plan.pipe = &pipe;
    plan.password = password.toUtf8();
    if (exists) {
        plan.old = &idx;
        plan.oldFd = source->fd();
        plan.keep.assign(idx.entries.size(), 1);
        plan.comment = idx.rawComment;
    }
    std::vector<qint64> slotOf(idx.entries.size(), -1); // replaced entry -> added entry
    std::vector<size_t> itemOf;
    itemOf.reserve(ops.size());
    for (const Op &op : ops) {
        const AddItem &it = items[op.item];
        NewEntry n;
        n.name = it.stored;
        n.dir = it.dir;
        n.mtime = it.mtime;
        n.mode = it.mode;
        if (!it.dir) {
            n.pipeFile = pipe.addFile(it.host, it.stored, it.size, it.mtime);
        }
        if (op.index >= 0) {
            const Entry &old = idx.entries[size_t(op.index)];
            n.rawName = QByteArray(idx.rawName(old).constData(), old.nameLength);
            n.nameFlags = old.flags;
            plan.keep[size_t(op.index)] = 0;
            slotOf[size_t(op.index)] = qint64(plan.added.size());
        }
        plan.added.push_back(std::move(n));
        itemOf.push_back(op.item);
    }
    for (size_t i = 0; i < idx.entries.size(); ++i) {
        plan.order.push_back(slotOf[i] >= 0 ? ~slotOf[i] : qint64(i));
    }
    for (size_t a = 0; a < ops.size(); ++a) {
        if (ops[a].index < 0) {
            plan.order.push_back(~qint64(a));
        }
    }

    const qint64 copyBytes = copiedBytes(plan);
    qint64 totalBytes = copyBytes;
    for (const Op &op : ops) {
        totalBytes += items[op.item].size;
    }
    const qint64 totalFiles = qint64(ops.size());
    qint64 doneFiles = 0;
    qint64 doneBytes = 0;
    const bool encrypt = !password.isEmpty();
    std::vector<quint32> dosTimes(items.size(), 0); // converted once per item
    auto itemStatus = [&](const AddItem &it, qint64 processed, int completion, qint64 packed,
                          quint32 crc) {
        const int attr = it.dir ? AttrDirectory : AttrArchive;
        quint32 &dos = dosTimes[size_t(&it - items.data())];
        if (!dos) {
            dos = toDosTime(QDateTime::fromSecsSinceEpoch(it.mtime));
        }
        emit q->Status(toWindowsName(it.stored), it.size, packed, processed, attr, dos, crc,
                       ratioOf(it.size, packed), completion,
                       methodName(packingLevel == 0 || it.size == 0 ? 0 : 8), encrypt && !it.dir, 0,
                       QString());
        return !abort;
    };
    WriteHooks wh;
    wh.copying = [&](qint64 entry, qint64 processed, qint64 copied) {
        if (entry >= 0) {
            const Entry &e = idx.entries[size_t(entry)];
            if (!status(idx, e, processed,
                        percentOf(processed, e.spanEnd - idx.localPosition(e)))) {
                return false;
            }
        }
        doneBytes = copied;
        return global(totalFiles, 0, totalBytes, copied);
    };
    wh.start = [&](size_t i) { return itemStatus(items[itemOf[i]], 0, 0, 0, 0); };
    wh.progress = [&](size_t i, qint64 processed) {
        const AddItem &it = items[itemOf[i]];
        return itemStatus(it, processed, percentOf(processed, it.size), 0, 0) &&
               global(totalFiles, doneFiles, totalBytes, doneBytes + processed);
    };
    wh.end = [&](size_t i, quint32 crc, qint64 packed) {
        const AddItem &it = items[itemOf[i]];
        doneBytes += it.size;
        ++doneFiles;
        return itemStatus(it, it.size, 100, packed, crc) &&
               global(totalFiles, doneFiles, totalBytes, doneBytes);
    };
    if (!global(totalFiles, 0, totalBytes, 0)) {
        return Aborted;
    }
    // Built next to the archive (renamed over it), or in the scratch folder.
    const QString out = buildPath(file);
    int writeErrno = 0;
    const WriteOutcome wo = writeArchive(out, plan, wh, writeErrno);
    pipe.cancelAndWait();
    switch (wo) {
    case WriteOutcome::Ok:
        break;
    case WriteOutcome::Aborted:
        return Aborted;
    case WriteOutcome::ReadFailed:
        if (pipe.readErrno()) {
            emit q->SkippingFile(platform::toWindowsPath(pipe.failedFile()), UnableToOpen);
            return CannotAccess;
        }
        return EntryDataDamaged; // the existing archive could not be read
    case WriteOutcome::WriteFailed:
        if (isDiskFullErrno(writeErrno)) {
            return DiskFull;
        }
        return sameFolder(out, file.path()) ? qint16(CannotAccess) : qint16(ScratchFileProblem);
    }
    if (const qint16 fin = finishChange(file, out, multiVolume || split); fin != Ok) {
        return fin;
    }
    if (result == Ok && leftOutArchive) {
        result = ArchiveLeftOut;
    }
    return result;
}

// ---- Deleting, repairing, dating ---------------------------------------------------------------

qint16 ZipEngine::DeleteEntries() {
    d->abort = false;
    QString host;
    if (!d->archiveHost(host)) {
        return ArchiveMissing;
    }
    ArchiveFile file;
    if (const qint16 rc = d->beginChange(file, host); rc != Ok) {
        return rc;
    }
    if (!file.exists()) {
        return ArchiveMissing;
    }
    ArchiveIndex idx;
    if (const int rc = idx.open(file); rc != 0) {
        return qint16(rc);
    }
    const QStringList specs = specLines(d->fileSpecList);
    ArchivePlan plan;
    plan.old = &idx;
    plan.oldFd = file.fd();
    plan.keep.assign(idx.entries.size(), 1);
    plan.comment = idx.rawComment;
    const EntrySpecMatcher matcher(specs);
    std::vector<size_t> selected;
    for (size_t i = 0; i < idx.entries.size(); ++i) {
        if (matcher.matches(idx.windowsName(idx.entries[i]))) {
            selected.push_back(i);
            plan.keep[i] = 0;
        } else {
            plan.order.push_back(qint64(i));
        }
    }
    if (selected.empty()) {
        return NothingToDo;
    }
    const qint64 total = qint64(selected.size());
    const qint64 copyTotal = copiedBytes(plan);
    qint64 done = 0;
    for (size_t i : selected) {
        const Entry &e = idx.entries[i];
        ++done;
        if (!d->status(idx, e, 0, 0) || !d->status(idx, e, 0, 100) ||
            !d->global(total, done, copyTotal, 0)) {
            return Aborted;
        }
    }
    if (plan.order.empty()) {
        return d->writeEmpty(file, idx.rawComment);
    }
    WriteHooks hooks;
    hooks.copying = [&](qint64 entry, qint64 processed, qint64 copied) {
        if (entry >= 0) {
            const Entry &e = idx.entries[size_t(entry)];
            if (!d->status(idx, e, processed,
                           percentOf(processed, e.spanEnd - idx.localPosition(e)))) {
                return false;
            }
        }
        return d->global(total, total, copyTotal, copied);
    };
    const QString out = d->buildPath(file);
    if (const qint16 rc = rewrite(out, file, plan, hooks); rc != Ok) {
        return rc;
    }
    if (!d->global(total, total, copyTotal, copyTotal)) {
        records::removeFile(out);
        return Aborted;
    }
    return d->finishChange(file, out, false);
}

qint16 ZipEngine::RepairArchive(bool aggressive) {
    d->abort = false;
    QString host;
    if (!d->archiveHost(host)) {
        return ArchiveMissing;
    }
    ArchiveFile file;
    if (const qint16 rc = d->beginChange(file, host); rc != Ok) {
        return rc;
    }
    if (!file.exists()) {
        return ArchiveMissing;
    }
    if (zip_engine::isSplitArchive(file.path())) {
        return MultiVolumeNotAllowed;
    }
    const QString work = d->buildPath(file);
    zip_engine::RepairReport report;
    const int rc = zip_engine::repairArchive(
        file.fd(), work, aggressive,
        [this](qint64 done, qint64 total) {
            return d->global(1, done >= total ? 1 : 0, total, done);
        },
        &report);
    if (rc != 0) {
        records::removeFile(work);
        return d->abort ? qint16(Aborted) : qint16(rc);
    }
    // What the repair had to leave out.
    for (const QString &name : report.droppedNames) {
        emit SkippingFile(toWindowsName(name), DataCorrupt);
        if (d->abort) {
            records::removeFile(work);
            return Aborted;
        }
    }
    return d->finishChange(file, work, false);
}

qint16 ZipEngine::StampArchiveDate() {
    d->abort = false;
    ArchiveFile file;
    ArchiveIndex idx;
    QString joined;
    const qint16 rc = d->openForRead(file, idx, joined, true);
    if (!joined.isEmpty()) {
        records::removeFile(joined);
    }
    if (rc != 0) {
        return rc;
    }
    QString host;
    d->archiveHost(host);
    qint64 newest = std::numeric_limits<qint64>::min();
    for (const Entry &e : idx.entries) {
        if (!e.isDir()) {
            newest = std::max(newest, e.mtimeSecs());
        }
    }
    if (newest == std::numeric_limits<qint64>::min()) {
        return NoDateToStamp;
    }
    struct timespec times[2];
    times[0].tv_sec = time_t(newest);
    times[0].tv_nsec = 0;
    times[1] = times[0];
    // The file that was read, whatever its path names meanwhile (a joined set: its last
    // volume).
    if (joined.isEmpty() ? ::futimens(file.fd(), times) != 0
                         : ::utimensat(AT_FDCWD, QFile::encodeName(followLinks(host)).constData(),
                                       times, 0) != 0) {
        return CannotAccess;
    }
    return Ok;
}

QDateTime ZipEngine::dosTimeToDateTime(quint32 dosDateTime) {
    return fromDosTime(dosDateTime);
}

quint32 ZipEngine::dateTimeToDosTime(const QDateTime &dateTime) {
    return toDosTime(dateTime);
}
