#include "zip_engine/ZipEngine.h"

#include "platform/FileSystem.h"
#include "platform/HostFile.h"
#include "platform/RuntimeError.h"
#include "platform/UniqueFd.h"
#include "platform/WinPath.h"
#include "zip_engine/ArchiveFile.h"
#include "zip_engine/ArchiveWriter.h"
#include "zip_engine/DecodeScheduler.h"
#include "zip_engine/DeflatePieces.h"
#include "zip_engine/EngineInternal.h"
#include "zip_engine/ExtractPlanner.h"
#include "zip_engine/FileCollector.h"
#include "zip_engine/LibzipEntry.h"
#include "zip_engine/PackPipeline.h"
#include "zip_engine/PackPlanner.h"
#include "zip_engine/PasswordLoop.h"
#include "zip_engine/Repair.h"
#include "zip_engine/ScratchFiles.h"
#include "zip_engine/SplitSet.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QThreadPool>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

/// Makes hostFolder and the folders above it that are missing; true when it is a folder then.
bool makeFolders(const QString &hostFolder) {
    const QStringList names = hostFolder.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString path;
    for (const QString &name : names) {
        path += QLatin1Char('/') + name;
        if (::mkdir(platform::encodeHostPath(path).constData(), 0777) != 0 && errno != EEXIST) {
            return false;
        }
    }
    return platform::host::entryState(hostFolder).folder;
}

bool sameFolder(const QString &a, const QString &b) {
    return QFileInfo(a).absolutePath() == QFileInfo(b).absolutePath();
}

/// Copies the file `from` to the new file `to` (mode 0600) in pieces of 256 KiB, calling
/// progress(done, total) after each; 0, the errno of a failure, or ECANCELED when progress
/// returned false. A partial copy is removed.
int copyFile(const QString &from, const QString &to,
             const std::function<bool(qint64, qint64)> &progress) {
    const platform::UniqueFd in(
        ::open(platform::encodeHostPath(from).constData(), O_RDONLY | O_CLOEXEC));
    if (!in.isOpen()) {
        return errno;
    }
    struct stat st;
    const qint64 total = ::fstat(in.get(), &st) == 0 ? qint64(st.st_size) : 0;
    const QByteArray toPath = platform::encodeHostPath(to);
    platform::UniqueFd out(
        ::open(toPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!out.isOpen()) {
        return errno;
    }
    platform::ByteCopier copier;
    int err = 0;
    qint64 done = 0;
    while (!err) {
        const qint64 n = copier.copy(in.get(), -1, out.get(), kReportStep);
        if (n <= 0) {
            err = n < 0 ? copier.error() : 0;
            break;
        }
        done += n;
        if (progress && !progress(done, std::max(done, total))) {
            err = ECANCELED;
        }
    }
    if (!err && ::fsync(out.get()) != 0 && errno != EINVAL) {
        err = errno;
    }
    if (const int closeErr = out.close(); closeErr != 0 && !err) {
        err = closeErr;
    }
    if (err) {
        ::unlink(toPath.constData());
    }
    return err;
}

/// The result of writeArchive() for the archive `file` built at `out`: a failed write is a full
/// disk, or a folder the archive's (400) or the scratch folder's (280) that cannot be written.
qint16 writeResult(WriteOutcome wo, int writeErrno, const QString &out, const ArchiveFile &file) {
    switch (wo) {
    case WriteOutcome::Ok:
        return ZipEngine::Ok;
    case WriteOutcome::Aborted:
        return ZipEngine::Aborted;
    case WriteOutcome::ReadFailed:
        return ZipEngine::EntryDataDamaged; // the existing archive could not be read
    case WriteOutcome::WriteFailed:
        break;
    }
    return isDiskFullErrno(writeErrno)    ? qint16(ZipEngine::DiskFull)
           : sameFolder(out, file.path()) ? qint16(ZipEngine::CannotAccess)
                                          : qint16(ZipEngine::ScratchFileProblem);
}

/// Writes the archive of `plan` to `out` (see writeArchive()) for a change of `file` that adds
/// no files: 0, or the result code of what went wrong.
qint16 rewrite(const QString &out, const ArchiveFile &file, const ArchivePlan &plan,
               const WriteHooks &hooks) {
    int err = 0;
    const WriteOutcome wo = writeArchive(out, plan, hooks, err);
    return writeResult(wo, err, out, file);
}

/// A read-only file in the Windows sense (no owner write bit, or no write permission for us):
/// it is never replaced, as Windows cannot replace it.
bool isReadOnlyFile(const QString &host) {
    const QByteArray name = platform::encodeHostPath(host);
    struct stat st;
    return ::stat(name.constData(), &st) == 0 && S_ISREG(st.st_mode) &&
           (!(st.st_mode & S_IWUSR) || ::access(name.constData(), W_OK) != 0);
}

/// Writes a new version of the archive `file` holds under a scratch name next to it, through
/// write(temporary) (Ok or a result code), and renames it over the archive
/// (ArchiveFile::replaceWith()): Ok, or the result code. The temporary file is removed on
/// failure.
qint16 replaceThroughTemporary(ArchiveFile &file,
                               const std::function<qint16(const QString &temporary)> &write) {
    const QString tmp = scratchPath(QFileInfo(file.path()).absolutePath(), file.path());
    if (const qint16 rc = write(tmp); rc != ZipEngine::Ok) {
        records::removeFile(tmp);
        return rc;
    }
    return qint16(file.replaceWith(tmp));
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

using records::TempFile;

struct DecodeRun;

/// The gauges of a pack: what it adds, and how far it has come.
struct PackGauges {
    const std::vector<AddItem> &items;
    const std::vector<size_t> &itemOf; // the item of each added entry
    const ArchiveIndex &idx;
    qint64 totalFiles = 0;
    qint64 totalBytes = 0;
    qint64 doneFiles = 0;
    qint64 doneBytes = 0;
    std::vector<quint32> dosTimes; // converted once per item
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
    QStringList entryNames;

    // EntryCount cache
    mutable QString countPath;
    mutable FileStamp countStamp;
    mutable bool countMulti = false;
    mutable int count = 0;

    QThreadPool pool;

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
    std::vector<quint32> selectEntries(const ArchiveIndex &idx, bool extract) const;
    QString extractionTarget() const;
    qint16 decodeScheduled(DecodeRun &run);
    qint16 decodeFile(DecodeRun &run, ScheduledEntry &s);
    qint16 pack();
    qint16 openOld(ArchiveFile &file, ArchiveIndex &idx, ArchiveFile &joinedFile, TempFile &joined,
                   const ArchiveFile *&source);
    qint16 writePacked(ArchiveFile &file, bool split, const ArchiveIndex &idx,
                       const ArchiveFile *source, std::vector<AddItem> &items,
                       const std::vector<PackOp> &ops);
    WriteHooks packHooks(PackGauges &g);
    bool itemStatus(PackGauges &g, const AddItem &it, qint64 processed, int completion,
                    qint64 packed, quint32 crc);
    qint16 replaceArchive(ArchiveFile &file, bool split,
                          const std::function<qint16(const QString &built)> &write);
    qint16 finishChange(ArchiveFile &file, const QString &built, bool split);
    qint16 writeEmpty(ArchiveFile &file, const QByteArray &comment);
};

ZipEngine::ZipEngine(QObject *parent) : QObject(parent), d(std::make_unique<Private>()) {
    d->q = this;
    d->pool.setMaxThreadCount(engineThreads());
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
    d->entryNames.clear();
}
QStringList ZipEngine::EntryNames() const {
    return d->entryNames;
}
void ZipEngine::setEntryNames(const QStringList &names) {
    d->entryNames = names;
}

int ZipEngine::EntryCount() const {
    QString host;
    if (!d->archiveHost(host)) {
        return 0;
    }
    struct stat st;
    if (::stat(platform::encodeHostPath(host).constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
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
                    end && !end->zip64Disagrees &&
                    end->totalEntries <= end->cdSize / records::kCentralHeaderSize) {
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
    return d->replaceArchive(file, false, [&](const QString &out) {
        const qint16 rc = rewrite(out, file, plan, hooks);
        return rc != Ok || d->global(1, 1, total, total) ? rc : qint16(Aborted);
    });
}

/// Builds a new archive for `file` through write(built): in the scratch folder, or next to the
/// archive; on success puts it in place (finishChange()). What write() built is removed when it
/// fails (a result code other than Ok).
qint16 ZipEngine::Private::replaceArchive(ArchiveFile &file, bool split,
                                          const std::function<qint16(const QString &)> &write) {
    const QString built = buildPath(file);
    if (const qint16 rc = write(built); rc != Ok) {
        records::removeFile(built);
        return rc;
    }
    return finishChange(file, built, split);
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
            } else if (::rename(platform::encodeHostPath(written[n]).constData(),
                                platform::encodeHostPath(to).constData()) != 0) {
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
    return replaceThroughTemporary(file, [&](const QString &next) {
        const int e = copyFile(
            built, next, [this](qint64 done, qint64 total) { return copyStatus(done, total); });
        return e == ECANCELED ? qint16(Aborted) : e != 0 ? writeErrorCode(e) : qint16(Ok);
    });
}

/// Writes an archive without entries (end record and comment) in place of `file`.
qint16 ZipEngine::Private::writeEmpty(ArchiveFile &file, const QByteArray &comment) {
    records::EndWrite w;
    w.comment = comment;
    const QByteArray data = records::endRecords(w);
    return replaceThroughTemporary(file, [&](const QString &tmp) {
        records::HostFile f;
        if (!f.create(tmp)) {
            return writeErrorCode(f.error());
        }
        f.write(data);
        return f.close(true) ? qint16(Ok) : writeErrorCode(f.error());
    });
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

/// The SkippingFile reason and the result of an entry that did not decode, or Ok.
struct DecodeOutcome {
    int skip = -1;
    qint16 result = ZipEngine::Ok;
};

DecodeOutcome outcomeOf(DecodeStatus st, int writeErrno, bool extract) {
    const qint16 damaged = extract ? ZipEngine::EntryDataDamaged : ZipEngine::TestFailed;
    switch (st) {
    case DecodeStatus::Ok:
        return {};
    case DecodeStatus::Cancelled:
        return {-1, ZipEngine::Aborted};
    case DecodeStatus::WrongPassword:
        return {ZipEngine::PasswordIncorrect, ZipEngine::SomeSkipped};
    case DecodeStatus::Unsupported:
        return {ZipEngine::BadVersion, ZipEngine::SomeSkipped};
    case DecodeStatus::BadCrc:
        return {ZipEngine::BadCrc, damaged};
    case DecodeStatus::BadHeader:
    case DecodeStatus::Corrupt:
        return {ZipEngine::DataCorrupt, damaged};
    case DecodeStatus::WriteFailed:
        if (isDiskFullErrno(writeErrno)) {
            return {-1, ZipEngine::DiskFull};
        }
        return {ZipEngine::UnableToOpen, ZipEngine::CannotAccess};
    }
    return {};
}

/// What decodeAll() works through, and what it has come to: the gauges' totals, the entries
/// tested and the worst result so far.
struct DecodeRun {
    const ArchiveIndex &idx;
    const ArchiveFile &file;
    bool extract;
    DecodeScheduler &scheduler;
    PasswordLoop &passwords;
    qint64 totalFiles = 0;
    qint64 totalBytes = 0;
    qint64 doneFiles = 0;
    qint64 doneBytes = 0;
    int tested = 0;
    qint16 result = ZipEngine::Ok;
};

} // namespace

/// The entries a test (all) or an extraction (those EntryNames or the FileSpecList patterns
/// select) works on, in archive order.
std::vector<quint32> ZipEngine::Private::selectEntries(const ArchiveIndex &idx,
                                                       bool extract) const {
    const EntrySelection selection = extract ? EntrySelection(entryNames, fileSpecList, true)
                                             : EntrySelection({}, QString(), true);
    std::vector<quint32> selected;
    for (quint32 i = 0; i < quint32(idx.entries.size()); ++i) {
        if (selection.matches(idx.windowsName(idx.entries[i]))) {
            selected.push_back(i);
        }
    }
    return selected;
}

/// The host folder files are extracted to (made with the folders above it where missing), or
/// an empty string when it cannot be named or made.
QString ZipEngine::Private::extractionTarget() const {
    QString target;
    try {
        const QString win = targetFolder.trimmed().isEmpty()
                                ? platform::CurDir()
                                : platform::fullWindowsPath(targetFolder.trimmed());
        target = platform::toHostPath(win);
    } catch (const platform::RuntimeError &) {
        return {};
    }
    return makeFolders(target) ? target : QString();
}

qint16 ZipEngine::Private::decodeAll(bool extract) {
    ArchiveFile file;
    ArchiveIndex idx;
    QString joined;
    const qint16 rc = openForRead(file, idx, joined, false);
    TempFile joinedFile{joined};
    if (rc != 0) {
        return rc;
    }
    const std::vector<quint32> selected = selectEntries(idx, extract);
    if (selected.empty()) {
        return extract ? qint16(NothingToDo) : qint16(NothingTested);
    }
    QString target;
    if (extract && (target = extractionTarget()).isEmpty()) {
        return CannotAccess;
    }

    // Plans and decoding run ahead; entries are taken in archive order here.
    ExtractPlanner planner(idx, target, extract, useStoredPaths);
    PasswordLoop passwords(password);
    DecodeScheduler scheduler(idx, file.fd(), pool, planner, selected, passwords.known());
    DecodeRun run{idx, file, extract, scheduler, passwords};
    for (const quint32 i : selected) {
        run.totalBytes += qint64(idx.entries[i].uncompressedSize); // below 2^62 in all (the index)
    }
    run.totalFiles = qint64(selected.size());
    if (!global(run.totalFiles, 0, run.totalBytes, 0)) {
        return Aborted;
    }
    for (size_t k = 0; k < selected.size(); ++k) {
        if (const qint16 stop = decodeScheduled(run); stop != Ok) {
            return stop;
        }
    }
    if (joined.isEmpty() && file.checkUnchanged() != 0) {
        return ArchiveChanged;
    }
    if (!extract && run.tested == 0 && run.result != TestFailed) {
        return NothingTested;
    }
    return run.result;
}

/// Tests or extracts the scheduler's current entry and moves on to the next: Ok, or the result
/// that ends the run (aborted, the disk full).
qint16 ZipEngine::Private::decodeScheduled(DecodeRun &run) {
    ScheduledEntry &s = run.scheduler.current();
    ExtractPlan &p = s.plan;
    const Entry &e = run.idx.entries[p.entry];
    const qint64 size = qint64(e.uncompressedSize);
    if (!status(run.idx, e, 0, 0)) {
        return Aborted;
    }
    if (p.skip >= 0) {
        emit q->SkippingFile(run.idx.windowsName(e), p.skip);
        run.result = worse(run.result, p.skip == UnableToOpen ? CannotAccess : SomeSkipped);
    } else if (!p.dir) {
        if (const qint16 stop = decodeFile(run, s); stop != Ok) {
            return stop;
        }
    }
    run.doneBytes += size;
    ++run.doneFiles;
    run.scheduler.pop();
    if (!status(run.idx, e, size, 100) ||
        !global(run.totalFiles, run.doneFiles, run.totalBytes, run.doneBytes)) {
        return Aborted;
    }
    return Ok;
}

/// Decodes the file of scheduled entry `s` (asking for passwords as it needs them) and, when
/// extracting, gives it its name: Ok, or the result that ends the run.
qint16 ZipEngine::Private::decodeFile(DecodeRun &run, ScheduledEntry &s) {
    ExtractPlan &p = s.plan;
    const ArchiveIndex &idx = run.idx;
    const Entry &e = idx.entries[p.entry];
    const qint64 size = qint64(e.uncompressedSize);
    int writeErrno = 0;
    qint64 reported = 0;
    auto progress = [&](qint64 done) {
        while (reported + kReportStep <= done && reported + kReportStep < size) {
            reported += kReportStep;
            if (!status(idx, e, reported, percentOf(reported, size)) ||
                !global(run.totalFiles, run.doneFiles, run.totalBytes, run.doneBytes + reported)) {
                return false;
            }
        }
        return true;
    };
    DecodeWork *w = s.work.get();
    if (w) {
        if (!run.scheduler.wait(*w, progress)) {
            return Aborted;
        }
        writeErrno = w->job.writeErrno;
    }
    auto runHere = [&](const QByteArray &pw) {
        if (decodedInHouse(e)) {
            DecodeJob job;
            run.scheduler.setUp(job, e, p.write, pw);
            decodeEntry(job);
            writeErrno = job.writeErrno;
            if (!progress(job.progress)) {
                if (job.status == DecodeStatus::Ok) {
                    ExtractPlanner::discard(p, true);
                }
                return DecodeStatus::Cancelled;
            }
            return job.status;
        }
        return decodeThroughLibzip(idx, e, run.file.fd(), pw, p.write, progress, writeErrno);
    };
    auto ask = [&](QString &answer, int &cmd) {
        emit q->PwdQuery(idx.windowsName(e), answer, cmd);
        return !abort;
    };
    bool aborted = false;
    DecodeStatus st = run.passwords.decode(e, w ? &w->job : nullptr, runHere, ask, aborted);
    if (aborted) {
        return Aborted;
    }
    // In its turn the file takes its name (and the place of the file it replaces).
    if (st == DecodeStatus::Ok && run.extract) {
        if (const int err = ExtractPlanner::commit(p); err != 0) {
            st = DecodeStatus::WriteFailed;
            writeErrno = err;
        }
    }
    const DecodeOutcome out = outcomeOf(st, writeErrno, run.extract);
    if (st == DecodeStatus::Ok) {
        ++run.tested;
    } else if (out.skip < 0) {
        return out.result; // cancelled, or the disk is full
    } else {
        emit q->SkippingFile(idx.windowsName(e), out.skip);
        run.result = worse(run.result, out.result);
    }
    return abort ? qint16(Aborted) : qint16(Ok);
}

qint16 ZipEngine::PackFiles(int) {
    d->abort = false;
    return d->pack();
}

qint16 ZipEngine::Private::pack() {
    QString host;
    if (!archiveHost(host)) {
        return ArchiveMissing;
    }

    // What to add.
    FileCollector::Switches switches;
    switches.useStoredPaths = useStoredPaths;
    switches.subfolderA = subfolderA;
    switches.subfolderB = subfolderB;
    switches.addHidden = addHidden;
    FileCollector collector(host, switches, [this](const QString &name, int reason) {
        emit q->SkippingFile(name, reason);
    });
    for (const QString &line : specLines(fileSpecList)) {
        collector.addLine(line);
    }
    qint16 result = collector.result();
    const bool leftOutArchive = collector.leftOutArchive();
    if (!useStoredPaths && collector.repeated()) {
        return RepeatedNames;
    }
    std::vector<AddItem> &items = collector.items();
    if (items.empty()) {
        if (leftOutArchive && result == Ok) {
            return ArchiveLeftOut;
        }
        return result == Ok ? qint16(NothingToDo) : result;
    }

    // The archive as it is, locked against our other programs until it is replaced.
    ArchiveFile file;
    if (const qint16 rc = beginChange(file, host); rc != Ok) {
        return rc;
    }
    ArchiveIndex idx;
    ArchiveFile joinedFile; // a split set joined into one scratch file
    TempFile joined;
    const ArchiveFile *source = nullptr;
    const bool split = file.exists() && zip_engine::isSplitArchive(file.path());
    if (file.exists()) {
        if (const qint16 rc = openOld(file, idx, joinedFile, joined, source); rc != Ok) {
            return rc;
        }
    }

    // Decide: new, replacing, up to date.
    int upToDate = 0;
    bool aborted = false;
    const std::vector<PackOp> ops = decideEntries(
        items, idx,
        [this](const QString &stored) {
            emit q->SkippingFile(toWindowsName(stored), AlreadyUpToDate);
            return !abort;
        },
        upToDate, aborted);
    if (aborted) {
        return Aborted;
    }
    if (ops.empty()) {
        if (upToDate > 0 && result == Ok) {
            return AllUpToDate;
        }
        return result == Ok ? qint16(leftOutArchive ? ArchiveLeftOut : NothingToDo) : result;
    }

    if (const qint16 written = writePacked(file, split, idx, source, items, ops); written != Ok) {
        return written;
    }
    if (result == Ok && leftOutArchive) {
        result = ArchiveLeftOut;
    }
    return result;
}

/// Opens the index of the archive a pack changes; a split set in multi-volume mode is joined
/// into a scratch file (`joined`) first. `source` names the file the old entries are read from.
qint16 ZipEngine::Private::openOld(ArchiveFile &file, ArchiveIndex &idx, ArchiveFile &joinedFile,
                                   TempFile &joined, const ArchiveFile *&source) {
    source = &file;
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
    return qint16(rc);
}

/// Compresses the files of `ops` ahead of the writer and writes the new archive in place of
/// `file` (its old entries read from `source`, none when it is nullptr).
qint16 ZipEngine::Private::writePacked(ArchiveFile &file, bool split, const ArchiveIndex &idx,
                                       const ArchiveFile *source, std::vector<AddItem> &items,
                                       const std::vector<PackOp> &ops) {
    PackPipeline pipe(packingLevel);
    ArchivePlan plan;
    plan.data = &pipe;
    plan.password = password.toUtf8();
    if (source) {
        plan.old = &idx;
        plan.oldFd = source->fd();
        plan.keep.assign(idx.entries.size(), 1);
        plan.comment = idx.rawComment;
    }
    std::vector<size_t> itemOf;
    planEntries(ops, items, idx, pipe, plan, itemOf);

    PackGauges g{items, itemOf, idx, 0, 0, 0, 0, {}};
    g.totalBytes = copiedBytes(plan);
    for (const PackOp &op : ops) {
        g.totalBytes += items[op.item].size;
    }
    g.totalFiles = qint64(ops.size());
    g.dosTimes.assign(items.size(), 0);
    const WriteHooks wh = packHooks(g);
    if (!global(g.totalFiles, 0, g.totalBytes, 0)) {
        return Aborted;
    }
    return replaceArchive(file, multiVolume || split, [&](const QString &out) {
        int writeErrno = 0;
        const WriteOutcome wo = writeArchive(out, plan, wh, writeErrno);
        pipe.cancelAndWait();
        if (wo == WriteOutcome::ReadFailed && pipe.readErrno()) {
            emit q->SkippingFile(platform::toWindowsPath(pipe.failedFile()), UnableToOpen);
            return qint16(CannotAccess);
        }
        return writeResult(wo, writeErrno, out, file);
    });
}

/// The writer's events of a pack as Status and GlobalStatus events.
WriteHooks ZipEngine::Private::packHooks(PackGauges &g) {
    WriteHooks wh;
    wh.copying = [this, &g](qint64 entry, qint64 processed, qint64 copied) {
        if (entry >= 0) {
            const Entry &e = g.idx.entries[size_t(entry)];
            if (!status(g.idx, e, processed,
                        percentOf(processed, e.spanEnd - g.idx.localPosition(e)))) {
                return false;
            }
        }
        g.doneBytes = copied;
        return global(g.totalFiles, 0, g.totalBytes, copied);
    };
    wh.start = [this, &g](size_t i) { return itemStatus(g, g.items[g.itemOf[i]], 0, 0, 0, 0); };
    wh.progress = [this, &g](size_t i, qint64 processed) {
        const AddItem &it = g.items[g.itemOf[i]];
        return itemStatus(g, it, processed, percentOf(processed, it.size), 0, 0) &&
               global(g.totalFiles, g.doneFiles, g.totalBytes, g.doneBytes + processed);
    };
    wh.end = [this, &g](size_t i, quint32 crc, qint64 packed) {
        const AddItem &it = g.items[g.itemOf[i]];
        g.doneBytes += it.size;
        ++g.doneFiles;
        return itemStatus(g, it, it.size, 100, packed, crc) &&
               global(g.totalFiles, g.doneFiles, g.totalBytes, g.doneBytes);
    };
    return wh;
}

/// The Status event of an added file or folder.
bool ZipEngine::Private::itemStatus(PackGauges &g, const AddItem &it, qint64 processed,
                                    int completion, qint64 packed, quint32 crc) {
    const int attr = it.dir ? AttrDirectory : AttrArchive;
    quint32 &dos = g.dosTimes[size_t(&it - g.items.data())];
    if (!dos) {
        dos = toDosTime(QDateTime::fromSecsSinceEpoch(it.mtime));
    }
    emit q->Status(toWindowsName(it.stored), it.size, packed, processed, attr, dos, crc,
                   ratioOf(it.size, packed), completion,
                   methodName(packingLevel == 0 || it.size == 0 ? 0 : 8),
                   !password.isEmpty() && !it.dir, 0, QString());
    return !abort;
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
    ArchivePlan plan;
    plan.old = &idx;
    plan.oldFd = file.fd();
    plan.keep.assign(idx.entries.size(), 1);
    plan.comment = idx.rawComment;
    const EntrySelection selection(d->entryNames, d->fileSpecList, false);
    std::vector<size_t> selected;
    for (size_t i = 0; i < idx.entries.size(); ++i) {
        if (selection.matches(idx.windowsName(idx.entries[i]))) {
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
    return d->replaceArchive(file, false, [&](const QString &out) {
        const qint16 rc = rewrite(out, file, plan, hooks);
        return rc != Ok || d->global(total, total, copyTotal, copyTotal) ? rc : qint16(Aborted);
    });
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
    return d->replaceArchive(file, false, [&](const QString &work) {
        zip_engine::RepairReport report;
        const int rc = zip_engine::repairArchive(
            file.fd(), work, aggressive,
            [this](qint64 done, qint64 total) {
                return d->global(1, done >= total ? 1 : 0, total, done);
            },
            &report);
        if (rc != 0) {
            return d->abort ? qint16(Aborted) : qint16(rc);
        }
        // What the repair had to leave out.
        for (const QString &name : report.droppedNames) {
            emit SkippingFile(toWindowsName(name), DataCorrupt);
            if (d->abort) {
                return qint16(Aborted);
            }
        }
        return qint16(Ok);
    });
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
    if (joined.isEmpty()
            ? ::futimens(file.fd(), times) != 0
            : ::utimensat(AT_FDCWD, platform::encodeHostPath(followLinks(host)).constData(), times,
                          0) != 0) {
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
