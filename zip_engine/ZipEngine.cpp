#include "zip_engine/ZipEngine.h"

#include "platform/FileSystem.h"
#include "platform/RuntimeError.h"
#include "platform/WinPath.h"
#include "zip_engine/EngineInternal.h"
#include "zip_engine/PackPipeline.h"
#include "zip_engine/Repair.h"
#include "zip_engine/SplitSet.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStringDecoder>
#include <QThread>
#include <QThreadPool>

#include <zip.h>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#ifdef ZIP_ENGINE_NO_REPAIR
int zip_engine::repairArchive(const QString &, const QString &, bool,
                              const std::function<bool(qint64, qint64)> &, RepairReport *) {
    return 400;
}
#endif

using namespace zip_engine::detail;
namespace records = zip_engine::records;

namespace {

constexpr qint64 kReportStep = 256 << 10;

int percent(qint64 done, qint64 total) {
    if (total <= 0) {
        return 100;
    }
    return int(std::min<qint64>(100, done * 100 / total));
}

int ratioOf(qint64 size, qint64 packed) {
    if (size <= 0) {
        return 0;
    }
    return int(100 - packed * 100 / size);
}

QString toWindowsName(QString name) {
    return name.replace(QLatin1Char('/'), QLatin1Char('\\'));
}

/// Comments carry no encoding flag: valid UTF-8 with non-ASCII bytes is taken as UTF-8 (what
/// we write), anything else as code page 437.
QString decodeComment(const QByteArray &raw) {
    bool ascii = true;
    for (char c : raw) {
        if (uchar(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (!ascii) {
        QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString s = dec(raw);
        if (!dec.hasError()) {
            return s;
        }
    }
    return records::decodeName(raw, 0);
}

/// Copies a file; 0 or the errno of the failure (the partial copy is removed).
int copyFile(const QString &from, const QString &to) {
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        return errno;
    }
    const QByteArray toPath = QFile::encodeName(to);
    const int out = ::open(toPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0) {
        const int e = errno;
        ::close(in);
        return e;
    }
    QByteArray buf(1 << 20, Qt::Uninitialized);
    int err = 0;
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

/// A fresh name for a temporary file in folder (not created).
QString tempNameIn(const QString &folder, const QString &stem) {
    static std::atomic<unsigned> counter{0};
    for (;;) {
        const QString name = QStringLiteral("%1/.%2.%3-%4.tmp")
                                 .arg(folder, stem)
                                 .arg(::getpid())
                                 .arg(counter.fetch_add(1));
        if (!records::pathExists(name)) {
            return name;
        }
    }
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

qint16 writeErrorCode(int err) {
    return isDiskFullErrno(err) ? ZipEngine::DiskFull : ZipEngine::CannotAccess;
}

/// Writes an archive without entries (end record and comment) to host, atomically.
qint16 writeEmptyArchive(const QString &host, const QByteArray &comment) {
    records::EndWrite w;
    w.comment = comment;
    const QByteArray data = records::endRecords(w);
    const QString tmp = tempNameIn(QFileInfo(host).absolutePath(), QFileInfo(host).fileName());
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
    if (::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(host).constData()) != 0) {
        const int e = errno;
        records::removeFile(tmp);
        return writeErrorCode(e);
    }
    return ZipEngine::Ok;
}

struct ZipCloser {
    zip_t *za = nullptr;
    ~ZipCloser() {
        if (za) {
            zip_discard(za);
        }
    }
};

/// One entry being decoded ahead on a worker.
struct Work {
    DecodeJob job;
    bool dispatched = false;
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
    mutable qint64 countSize = -1;
    mutable qint64 countTime = 0;
    mutable qint64 countChange = 0;
    mutable quint64 countInode = 0;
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

    bool checkAbort() const { return abort; }

    bool status(const Entry &e, qint64 processed, int completion) {
        emit q->Status(
            e.windowsName(), qint64(e.record.uncompressedSize), qint64(e.record.compressedSize),
            processed, e.dosAttributes(), e.dosTime(), e.record.crc,
            ratioOf(qint64(e.record.uncompressedSize), qint64(e.record.compressedSize)), completion,
            methodName(e.realMethod), e.encrypted(), int(e.record.comment.size()), e.comment);
        return !abort;
    }

    bool global(qint64 totalFiles, qint64 doneFiles, qint64 totalBytes, qint64 doneBytes) {
        const int files = percent(doneFiles, totalFiles);
        emit q->GlobalStatus(totalFiles, doneFiles, files, totalBytes, doneBytes,
                             totalBytes > 0 ? percent(doneBytes, totalBytes) : files);
        return !abort;
    }

    bool diskEvent(int n) {
        emit q->Newdisk(n);
        return !abort;
    }

    /// Opens the archive for reading; a split set (multi-volume mode) is joined into a
    /// temporary copy, whose path is left in joined (to be removed by the caller).
    qint16 openForRead(ArchiveIndex &idx, QString &joined, bool listingOnly) {
        QString host;
        if (!archiveHost(host)) {
            return ArchiveMissing;
        }
        int rc = idx.open(host, listingOnly && multiVolume);
        if (rc == MultiVolumeNotAllowed && multiVolume) {
            joined = tempNameIn(scratchDir(host), QStringLiteral("join"));
            rc = zip_engine::joinSplitSet(
                host, joined, [this](int n) { return diskEvent(n); },
                [this](qint64 done, qint64 total) { return global(1, 0, total, done); });
            if (rc != 0) {
                records::removeFile(joined);
                joined.clear();
                return qint16(rc);
            }
            rc = idx.open(joined);
        }
        return qint16(rc);
    }

    qint16 decodeAll(bool extract);
    qint16 pack();
    qint16 finishChange(const QString &work, const QString &host, bool split);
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
    const qint64 mtime = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    const qint64 ctime = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    const quint64 inode = quint64(st.st_ino) ^ (quint64(st.st_dev) << 40);
    if (host == d->countPath && st.st_size == d->countSize && mtime == d->countTime &&
        ctime == d->countChange && inode == d->countInode) {
        return d->count;
    }
    const qint64 n = quickEntryCount(host);
    d->countPath = host;
    d->countSize = st.st_size;
    d->countTime = mtime;
    d->countChange = ctime;
    d->countInode = inode;
    d->count = int(std::clamp<qint64>(n, 0, std::numeric_limits<int>::max()));
    return d->count;
}

QString ZipEngine::ArchiveComment() const {
    QString host;
    if (!d->archiveHost(host)) {
        return {};
    }
    records::HostFile f;
    if (!f.openRead(host)) {
        return {};
    }
    const auto end = records::findEnd(f);
    return end ? decodeComment(end->comment) : QString();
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
    ArchiveIndex idx;
    const int rc = idx.open(host);
    if (rc == ArchiveMissing) {
        return writeEmptyArchive(host, raw);
    }
    if (rc != 0) {
        return qint16(rc);
    }
    if (idx.entries.empty()) {
        return writeEmptyArchive(host, raw);
    }
    QString work = host;
    if (d->useScratchFile) {
        work = tempNameIn(d->scratchDir(host), QStringLiteral("comment"));
        if (const int e = copyFile(host, work)) {
            return isDiskFullErrno(e) ? qint16(DiskFull) : qint16(ScratchFileProblem);
        }
    }
    int err = 0;
    ZipCloser z;
    z.za = zip_open(QFile::encodeName(work).constData(), 0, &err);
    if (!z.za) {
        records::removeFile(work == host ? QString() : work);
        return ArchiveCorrupted;
    }
    zip_set_archive_comment(z.za, raw.constData(), zip_uint16_t(raw.size()));
    if (zip_close(z.za) != 0) {
        const int sys = zip_error_code_system(zip_get_error(z.za));
        if (work != host) {
            records::removeFile(work);
        }
        return isDiskFullErrno(sys) ? qint16(DiskFull) : qint16(CannotAccess);
    }
    z.za = nullptr;
    return work == host ? qint16(Ok) : d->finishChange(work, host, false);
}

/// Moves a finished archive built at work over host (copy next to it, then rename), or writes
/// it as a split set. work is removed.
qint16 ZipEngine::Private::finishChange(const QString &work, const QString &host, bool split) {
    qint16 code = Ok;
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
        const QString tmp = tempNameIn(QFileInfo(host).absolutePath(), QFileInfo(host).fileName());
        code = qint16(zip_engine::writeSplitSet(
            work, tmp, volume, [this](int n) { return diskEvent(n); },
            [this](qint64 done, qint64 total) { return global(1, 1, total, done); }));
        if (code == Ok) {
            QStringList written;
            for (int n = 1; records::pathExists(zip_engine::splitVolumePath(tmp, n)); ++n) {
                written << zip_engine::splitVolumePath(tmp, n);
            }
            QSet<QString> kept;
            for (int n = 0; n <= int(written.size()) && code == Ok; ++n) {
                // The last volume (.zip) goes last: until then the old set still reads.
                const int disk = n < int(written.size()) ? n + 1 : 0;
                const QString from = disk ? written[n] : tmp;
                const QString to = zip_engine::splitVolumePath(host, disk);
                kept.insert(to);
                if (::rename(QFile::encodeName(from).constData(),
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
        }
    } else if (work != host) {
        const QString tmp = tempNameIn(QFileInfo(host).absolutePath(), QFileInfo(host).fileName());
        if (const int e = copyFile(work, tmp)) {
            code = writeErrorCode(e);
        } else if (::rename(QFile::encodeName(tmp).constData(),
                            QFile::encodeName(host).constData()) != 0) {
            code = writeErrorCode(errno);
            records::removeFile(tmp);
        }
    }
    if (work != host) {
        records::removeFile(work);
    }
    return code;
}

// ---- Listing -------------------------------------------------------------------------------

qint16 ZipEngine::EnumerateEntries() {
    d->abort = false;
    ArchiveIndex idx;
    QString joined;
    const qint16 rc = d->openForRead(idx, joined, true);
    if (!joined.isEmpty()) {
        records::removeFile(joined);
    }
    if (rc != 0) {
        return rc;
    }
    const qint64 n = qint64(idx.entries.size());
    for (qint64 i = 0; i < n; ++i) {
        const Entry &e = idx.entries[size_t(i)];
        const qint64 size = qint64(e.record.uncompressedSize);
        const qint64 packed = qint64(e.record.compressedSize);
        emit Listing(e.windowsName(), size, packed, size, e.dosAttributes(), e.dosTime(),
                     e.record.crc, ratioOf(size, packed), percent(i + 1, n),
                     methodName(e.realMethod), e.encrypted(), int(e.record.comment.size()),
                     e.comment);
        if (d->abort) {
            return Aborted;
        }
    }
    return Ok;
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

/// Reads an entry through libzip (AES and methods other than stored/deflate).
DecodeStatus libzipDecode(zip_t *za, int index, const QByteArray &password, const QString &out,
                          const Entry &e, const std::function<bool(qint64)> &progress,
                          int &writeErrno) {
    zip_file_t *zf = zip_fopen_index_encrypted(za, zip_uint64_t(index), 0,
                                               e.encrypted() ? password.constData() : nullptr);
    if (!zf) {
        const int ze = zip_error_code_zip(zip_get_error(za));
        zip_error_clear(za);
        if (ze == ZIP_ER_WRONGPASSWD || ze == ZIP_ER_NOPASSWD) {
            return DecodeStatus::WrongPassword;
        }
        if (ze == ZIP_ER_COMPNOTSUPP || ze == ZIP_ER_ENCRNOTSUPP) {
            return DecodeStatus::Unsupported;
        }
        return DecodeStatus::Corrupt;
    }
    int fd = -1;
    const QByteArray outPath = QFile::encodeName(out);
    if (!out.isEmpty()) {
        fd = ::open(outPath.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                    0666);
        if (fd < 0) {
            writeErrno = errno;
            zip_fclose(zf);
            return DecodeStatus::WriteFailed;
        }
    }
    QByteArray buf(256 << 10, Qt::Uninitialized);
    qint64 done = 0;
    DecodeStatus status = DecodeStatus::Ok;
    for (;;) {
        const zip_int64_t n = zip_fread(zf, buf.data(), zip_uint64_t(buf.size()));
        if (n < 0) {
            const int ze = zip_error_code_zip(zip_file_get_error(zf));
            // libzip 1.7.3 checks AE-2 entries against their CRC of 0; their MAC, checked
            // before, has passed when the data came out whole.
            if (ze == ZIP_ER_CRC && e.aesVersion == 2 &&
                done == qint64(e.record.uncompressedSize)) {
                break;
            }
            status = ze == ZIP_ER_CRC           ? DecodeStatus::BadCrc
                     : ze == ZIP_ER_WRONGPASSWD ? DecodeStatus::WrongPassword
                                                : DecodeStatus::Corrupt;
            break;
        }
        if (n == 0) {
            break;
        }
        if (fd >= 0) {
            const char *p = buf.constData();
            qint64 left = n;
            while (left > 0) {
                const ssize_t w = ::write(fd, p, size_t(left));
                if (w < 0 && errno == EINTR) {
                    continue;
                }
                if (w < 0) {
                    writeErrno = errno;
                    status = DecodeStatus::WriteFailed;
                    break;
                }
                p += w;
                left -= w;
            }
            if (status != DecodeStatus::Ok) {
                break;
            }
        }
        done += n;
        if (!progress(done)) {
            status = DecodeStatus::Cancelled;
            break;
        }
    }
    zip_fclose(zf);
    if (status == DecodeStatus::Ok && done != qint64(e.record.uncompressedSize)) {
        status = DecodeStatus::Corrupt;
    }
    if (fd >= 0) {
        if (status == DecodeStatus::Ok) {
            struct timespec times[2];
            times[0].tv_sec = time_t(e.mtimeSecs());
            times[0].tv_nsec = 0;
            times[1] = times[0];
            ::futimens(fd, times);
        }
        ::close(fd);
        if (status != DecodeStatus::Ok) {
            ::unlink(outPath.constData());
        }
    }
    return status;
}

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
    ArchiveIndex idx;
    QString joined;
    qint16 rc = openForRead(idx, joined, false);
    struct JoinedRemover {
        QString path;
        ~JoinedRemover() {
            if (!path.isEmpty()) {
                records::removeFile(path);
            }
        }
    } joinedRemover{joined};
    if (rc != 0) {
        return rc;
    }

    // What to work on.
    const QStringList specs = extract ? specLines(fileSpecList) : QStringList();
    std::vector<int> selected;
    for (int i = 0; i < int(idx.entries.size()); ++i) {
        if (specs.isEmpty()) {
            selected.push_back(i);
            continue;
        }
        const QString wn = idx.entries[size_t(i)].windowsName();
        for (const QString &s : specs) {
            if (matchesEntrySpec(wn, s)) {
                selected.push_back(i);
                break;
            }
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

    // Plan every entry on this thread: safe names, folders made, old files out of the way.
    struct Plan {
        int entry = 0;
        QString out;
        int skip = -1;
        bool dir = false;
    };
    std::vector<Plan> plans;
    plans.reserve(selected.size());
    QSet<QString> goodDirs;
    goodDirs.insert(target);
    // Folders this method created: nothing was in them before, so a file planned there needs
    // no look at what is in its place (the same name twice is handled when writing).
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
    qint64 totalBytes = 0;
    for (int i : selected) {
        const Entry &e = idx.entries[size_t(i)];
        Plan p;
        p.entry = i;
        p.dir = e.isDir();
        totalBytes += qint64(e.record.uncompressedSize);
        if (extract) {
            const QString rel = safeRelativePath(e.name);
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
                    const int slash = int(p.out.lastIndexOf(QLatin1Char('/')));
                    if (freshDirs.contains(QStringView(p.out).left(slash).toString())) {
                        plans.push_back(std::move(p));
                        continue;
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
        }
        plans.push_back(std::move(p));
    }

    // Decode ahead on the workers; consume in archive order here.
    QByteArray knownPassword = password.toUtf8();
    bool skipAllEncrypted = false;
    std::atomic<bool> cancel{false};
    std::vector<std::unique_ptr<Work>> works(plans.size());
    const int window = qMax(4, pool.maxThreadCount() * 4) * 64;
    size_t nextDispatch = 0;
    QHash<QString, size_t> inFlightTargets; // out path (case-folded) -> plan index
    auto canRunOnWorker = [&](const Plan &p) {
        const Entry &e = idx.entries[size_t(p.entry)];
        return p.skip < 0 && !p.dir && !e.aes && !(e.record.flags & 0x40) &&
               (e.record.method == 0 || e.record.method == 8) &&
               (!e.encrypted() || !knownPassword.isEmpty());
    };
    // One descriptor of the archive for every job of the method (closed after the workers).
    struct SharedArchive {
        int fd = -1;
        qint64 size = 0;
        quint64 id = 0;
        ~SharedArchive() {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    } shared;
    shared.fd = ::open(QFile::encodeName(idx.hostPath).constData(), O_RDONLY | O_CLOEXEC);
    shared.size = idx.fileSize;
    shared.id = newArchiveId();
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
    auto dispatch = [&](size_t upTo) {
        qint64 batchBytes = 0;
        while (nextDispatch < plans.size() && nextDispatch <= upTo) {
            const Plan &p = plans[nextDispatch];
            if (canRunOnWorker(p)) {
                const QString key = p.out.toCaseFolded();
                if (!p.out.isEmpty() && inFlightTargets.contains(key)) {
                    break; // the same file twice: wait until the first is written
                }
                auto w = std::make_unique<Work>();
                w->job.entry = &idx.entries[size_t(p.entry)];
                w->job.archiveHost = idx.hostPath;
                w->job.archiveFd = shared.fd;
                w->job.archiveSize = shared.size;
                w->job.archiveId = shared.id;
                w->job.delta = idx.delta;
                w->job.password = knownPassword;
                w->job.outputHost = p.out;
                w->job.cancel = &cancel;
                w->dispatched = true;
                if (!p.out.isEmpty()) {
                    inFlightTargets.insert(key, nextDispatch);
                }
                batch.push_back(w.get());
                batchBytes += qint64(w->job.entry->record.compressedSize);
                works[nextDispatch] = std::move(w);
                if (int(batch.size()) >= kBatchEntries || batchBytes >= kBatchBytes) {
                    flushBatch();
                    batchBytes = 0;
                }
            }
            ++nextDispatch;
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

    zip_t *lz = nullptr;
    struct LzCloser {
        zip_t *&za;
        ~LzCloser() {
            if (za) {
                zip_discard(za);
            }
        }
    } lzCloser{lz};

    qint16 result = Ok;
    qint64 doneBytes = 0;
    qint64 doneFiles = 0;
    int tested = 0;
    const qint64 totalFiles = qint64(plans.size());
    if (!global(totalFiles, 0, totalBytes, 0)) {
        return Aborted;
    }
    for (size_t k = 0; k < plans.size(); ++k) {
        if (nextDispatch <= k + size_t(window) / 2) {
            dispatch(k + size_t(window)); // in runs, so that batches fill
        }
        const Plan &p = plans[k];
        const Entry &e = idx.entries[size_t(p.entry)];
        const qint64 size = qint64(e.record.uncompressedSize);
        if (!status(e, 0, 0)) {
            return Aborted;
        }
        if (p.skip >= 0) {
            emit q->SkippingFile(e.windowsName(), p.skip);
            result = worse(result, p.skip == UnableToOpen ? CannotAccess : SomeSkipped);
        } else if (!p.dir) {
            DecodeStatus st = DecodeStatus::Ok;
            int writeErrno = 0;
            qint64 reported = 0;
            auto progress = [&](qint64 done) {
                while (reported + kReportStep <= done && reported + kReportStep < size) {
                    reported += kReportStep;
                    if (!status(e, reported, percent(reported, size)) ||
                        !global(totalFiles, doneFiles, totalBytes, doneBytes + reported)) {
                        return false;
                    }
                }
                return true;
            };
            Work *w = works[k].get();
            bool aborted = false;
            if (w) {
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
                if (aborted) {
                    return Aborted;
                }
                if (!progress(w->job.progress.load())) {
                    return Aborted;
                }
                st = w->job.status;
                writeErrno = w->job.writeErrno;
                inFlightTargets.remove(p.out.toCaseFolded());
            }
            auto runHere = [&](const QByteArray &pw) {
                const bool fast = !e.aes && !(e.record.flags & 0x40) &&
                                  (e.record.method == 0 || e.record.method == 8);
                if (fast) {
                    DecodeJob job;
                    job.entry = &e;
                    job.archiveHost = idx.hostPath;
                    job.delta = idx.delta;
                    job.password = pw;
                    job.outputHost = p.out;
                    decodeEntry(job);
                    writeErrno = job.writeErrno;
                    if (!progress(job.progress)) {
                        return DecodeStatus::Cancelled;
                    }
                    return job.status;
                }
                if (!lz) {
                    int err = 0;
                    lz = zip_open(QFile::encodeName(idx.hostPath).constData(), ZIP_RDONLY, &err);
                    if (!lz) {
                        return DecodeStatus::Corrupt;
                    }
                }
                return libzipDecode(lz, p.entry, pw, p.out, e, progress, writeErrno);
            };
            if (!w) {
                st = e.encrypted() && knownPassword.isEmpty() ? DecodeStatus::WrongPassword
                                                              : runHere(knownPassword);
            } else if (st == DecodeStatus::WrongPassword && w->job.password != knownPassword &&
                       !knownPassword.isEmpty()) {
                // Decoded ahead with a password that turned out wrong: try the one that worked.
                st = runHere(knownPassword);
            }
            if (st == DecodeStatus::WrongPassword) {
                // Ask until the password is right or the user skips.
                while (st == DecodeStatus::WrongPassword) {
                    if (skipAllEncrypted) {
                        break;
                    }
                    QString answer;
                    int cmd = SkipEntry;
                    emit q->PwdQuery(e.windowsName(), answer, cmd);
                    if (abort) {
                        return Aborted;
                    }
                    if (cmd == SkipAllEntries) {
                        skipAllEncrypted = true;
                        break;
                    }
                    if (cmd != UsePassword || answer.isEmpty()) {
                        break;
                    }
                    st = runHere(answer.toUtf8());
                    if (st == DecodeStatus::Ok) {
                        knownPassword = answer.toUtf8();
                    }
                }
            }
            switch (st) {
            case DecodeStatus::Ok:
                ++tested;
                break;
            case DecodeStatus::Cancelled:
                return Aborted;
            case DecodeStatus::WrongPassword:
                emit q->SkippingFile(e.windowsName(), PasswordIncorrect);
                result = worse(result, SomeSkipped);
                break;
            case DecodeStatus::Unsupported:
                emit q->SkippingFile(e.windowsName(), BadVersion);
                result = worse(result, SomeSkipped);
                break;
            case DecodeStatus::BadCrc:
                emit q->SkippingFile(e.windowsName(), BadCrc);
                result = worse(result, extract ? EntryDataDamaged : TestFailed);
                break;
            case DecodeStatus::Corrupt:
                emit q->SkippingFile(e.windowsName(), DataCorrupt);
                result = worse(result, extract ? EntryDataDamaged : TestFailed);
                break;
            case DecodeStatus::WriteFailed:
                if (isDiskFullErrno(writeErrno)) {
                    return DiskFull;
                }
                emit q->SkippingFile(e.windowsName(), UnableToOpen);
                result = worse(result, CannotAccess);
                break;
            }
            if (abort) {
                return Aborted;
            }
        }
        doneBytes += size;
        ++doneFiles;
        if (!status(e, size, 100) || !global(totalFiles, doneFiles, totalBytes, doneBytes)) {
            return Aborted;
        }
    }
    if (!extract && tested == 0 && result != TestFailed) {
        return NothingTested;
    }
    return result;
}

// ---- Adding ----------------------------------------------------------------------------------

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
    const QString archiveCanon = QFileInfo(host).absoluteFilePath();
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

    // 2. The archive as it is.
    ArchiveIndex idx;
    int rc = idx.open(host);
    const bool exists = rc != ArchiveMissing;
    const bool split = rc == MultiVolumeNotAllowed && multiVolume;
    QString work = host;
    if (split || multiVolume || useScratchFile) {
        work = tempNameIn(scratchDir(host), QStringLiteral("pack"));
        if (split) {
            rc = zip_engine::joinSplitSet(
                host, work, [this](int n) { return diskEvent(n); },
                [this](qint64 done, qint64 total) { return global(1, 0, total, done); });
            if (rc != 0) {
                records::removeFile(work);
                return qint16(rc);
            }
            rc = idx.open(work);
        }
        // An existing archive is copied into work only when libzip changes it (below).
    }
    struct WorkRemover {
        QString path;
        QString host;
        bool keep = false;
        ~WorkRemover() {
            if (!keep && path != host) {
                records::removeFile(path);
            }
        }
    } workRemover{work, host};
    if (exists && rc != 0) {
        return qint16(rc);
    }
    if (!exists) {
        const QString folder = QFileInfo(host).absolutePath();
        if (!QFileInfo(folder).isDir()) {
            return CannotAccess;
        }
    }
    QHash<QString, int> existing;
    for (int i = 0; i < int(idx.entries.size()); ++i) {
        existing.insert(idx.entries[size_t(i)].name.toCaseFolded(), i);
    }

    // 3. Decide: new, replacing, up to date.
    struct Op {
        size_t item;
        qint64 index; // libzip index (existing) or -1 for new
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
    // libzip writes replaced entries at their place, new ones at the end, in this order.
    std::stable_sort(ops.begin(), ops.end(), [](const Op &a, const Op &b) {
        const qint64 ka = a.index < 0 ? std::numeric_limits<qint64>::max() : a.index;
        const qint64 kb = b.index < 0 ? std::numeric_limits<qint64>::max() : b.index;
        return ka < kb;
    });

    // 4. Compress ahead, write our own archive (new entries only, not encrypted) or through
    // libzip (replacements, encryption, archives with bytes in front).
    const bool ownWriter =
        password.isEmpty() && idx.delta == 0 &&
        std::all_of(ops.begin(), ops.end(), [](const Op &op) { return op.index < 0; });
    if (!ownWriter && work != host && exists && !split) {
        if (const int e = copyFile(host, work)) {
            return isDiskFullErrno(e) ? qint16(DiskFull) : qint16(ScratchFileProblem);
        }
    }
    qint64 totalBytes = 0;
    for (const Op &op : ops) {
        totalBytes += items[op.item].size;
    }
    const qint64 totalFiles = qint64(ops.size());
    qint64 doneFiles = 0;
    qint64 doneBytes = 0;
    const bool encrypt = !password.isEmpty();
    const QByteArray pw = password.toUtf8();
    std::vector<int> fileOfPipe;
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
    PackHooks hooks;
    PackPipeline *pipeRef = nullptr;
    hooks.start = [&](int f) {
        return itemStatus(items[size_t(fileOfPipe[size_t(f)])], 0, 0, 0, 0);
    };
    hooks.progress = [&](int f, qint64 processed) {
        const AddItem &it = items[size_t(fileOfPipe[size_t(f)])];
        return itemStatus(it, processed, percent(processed, it.size), 0, 0) &&
               global(totalFiles, doneFiles, totalBytes, doneBytes + processed);
    };
    hooks.end = [&](int f) {
        const AddItem &it = items[size_t(fileOfPipe[size_t(f)])];
        PackFile &pf = pipeRef->file(f);
        doneBytes += it.size;
        ++doneFiles;
        return itemStatus(it, it.size, 100, pf.outTotal, pf.crc) &&
               global(totalFiles, doneFiles, totalBytes, doneBytes);
    };
    PackPipeline pipe(packingLevel, hooks);
    pipeRef = &pipe;
    if (ownWriter) {
        std::vector<NewEntry> entries;
        entries.reserve(ops.size());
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
                fileOfPipe.push_back(int(op.item));
                n.pipeFile = pipe.addFile(it.host, it.stored, it.size, it.mtime);
            }
            entries.push_back(std::move(n));
            itemOf.push_back(op.item);
        }
        std::vector<const records::CentralEntry *> kept;
        kept.reserve(idx.entries.size());
        for (const Entry &e : idx.entries) {
            kept.push_back(&e.record);
        }
        WriteHooks wh;
        wh.start = [&](size_t i) { return itemStatus(items[itemOf[i]], 0, 0, 0, 0); };
        wh.progress = [&](size_t i, qint64 processed) {
            const AddItem &it = items[itemOf[i]];
            return itemStatus(it, processed, percent(processed, it.size), 0, 0) &&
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
        const QString out =
            work == host ? tempNameIn(QFileInfo(host).absolutePath(), QFileInfo(host).fileName())
            : split      ? tempNameIn(scratchDir(host), QStringLiteral("pack"))
                         : work;
        int writeErrno = 0;
        const WriteOutcome wo =
            writeArchive(out, exists ? idx.hostPath : QString(), exists ? idx.cdStart : 0, kept,
                         exists ? idx.rawComment : QByteArray(), entries, pipe, wh, writeErrno);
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
            return work != host ? qint16(ScratchFileProblem) : qint16(CannotAccess);
        }
        if (work == host) {
            if (::rename(QFile::encodeName(out).constData(), QFile::encodeName(host).constData()) !=
                0) {
                const int e = errno;
                records::removeFile(out);
                return writeErrorCode(e);
            }
        } else {
            const qint16 fin = finishChange(out, host, multiVolume);
            if (fin != Ok) {
                return fin;
            }
        }
        if (result == Ok && leftOutArchive) {
            result = ArchiveLeftOut;
        }
        return result;
    }

    int err = 0;
    ZipCloser z;
    z.za = zip_open(QFile::encodeName(work).constData(), ZIP_CREATE, &err);
    if (!z.za) {
        return err == ZIP_ER_NOZIP || err == ZIP_ER_INCONS ? qint16(ArchiveCorrupted)
                                                           : qint16(CannotAccess);
    }
    for (const Op &op : ops) {
        const AddItem &it = items[op.item];
        if (it.dir) {
            continue;
        }
        fileOfPipe.push_back(int(op.item));
        pipe.addFile(it.host, it.stored, it.size, it.mtime);
    }
    int pipeIndex = 0;
    for (const Op &op : ops) {
        const AddItem &it = items[op.item];
        const QByteArray name = it.stored.toUtf8();
        zip_int64_t index = -1;
        if (it.dir) {
            index = zip_dir_add(z.za, name.constData(), ZIP_FL_ENC_UTF_8);
            if (index >= 0) {
                zip_file_set_external_attributes(z.za, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                                 (zip_uint32_t(040755) << 16) | 0x10);
                if (!itemStatus(it, 0, 0, 0, 0) || !itemStatus(it, 0, 100, 0, 0)) {
                    return Aborted;
                }
            }
        } else {
            zip_source_t *src = pipe.source(z.za, pipeIndex++);
            if (!src) {
                return OutOfMemory;
            }
            if (op.index >= 0) {
                if (zip_file_replace(z.za, zip_uint64_t(op.index), src, 0) == 0) {
                    index = op.index;
                }
            } else {
                index = zip_file_add(z.za, name.constData(), src, ZIP_FL_ENC_UTF_8);
            }
            if (index < 0) {
                zip_source_free(src);
            } else {
                const zip_uint64_t ui = zip_uint64_t(index);
                if (packingLevel == 0 || it.size == 0) {
                    zip_set_file_compression(z.za, ui, ZIP_CM_STORE, 0);
                }
                zip_file_set_mtime(z.za, ui, time_t(it.mtime), 0);
                // A replaced entry keeps its old extra fields: its old time stamp must go.
                zip_file_extra_field_delete_by_id(z.za, ui, 0x5455, ZIP_EXTRA_FIELD_ALL,
                                                  ZIP_FL_CENTRAL | ZIP_FL_LOCAL);
                quint32 dos = 0x20;
                if (!(it.mode & 0200)) {
                    dos |= 0x01;
                }
                zip_file_set_external_attributes(z.za, ui, 0, ZIP_OPSYS_UNIX,
                                                 (zip_uint32_t(it.mode & 0177777) << 16) | dos);
                if (encrypt) {
                    zip_file_set_encryption(z.za, ui, ZIP_EM_TRAD_PKWARE, pw.constData());
                }
            }
        }
        if (index < 0) {
            return CannotAccess;
        }
    }
    if (!global(totalFiles, 0, totalBytes, 0)) {
        return Aborted;
    }
    pipe.pump();
    if (zip_close(z.za) != 0) {
        zip_error_t *ze = zip_get_error(z.za);
        const int zc = zip_error_code_zip(ze);
        const int sys = zip_error_code_system(ze);
        pipe.cancelAndWait();
        if (pipe.aborted() || zc == ZIP_ER_CANCELLED || abort) {
            return Aborted;
        }
        if (pipe.readErrno()) {
            emit q->SkippingFile(platform::toWindowsPath(pipe.failedFile()), UnableToOpen);
            return CannotAccess;
        }
        if (isDiskFullErrno(sys)) {
            return DiskFull;
        }
        if (zc == ZIP_ER_TMPOPEN) {
            return ScratchFileProblem;
        }
        if (zc == ZIP_ER_INCONS || zc == ZIP_ER_NOZIP || zc == ZIP_ER_CRC) {
            return EntryDataDamaged;
        }
        return CannotAccess;
    }
    z.za = nullptr;
    if (work != host) {
        workRemover.keep = true;
        const qint16 fin = finishChange(work, host, multiVolume);
        if (fin != Ok) {
            return fin;
        }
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
    ArchiveIndex idx;
    const int rc = idx.open(host);
    if (rc != 0) {
        return qint16(rc);
    }
    const QStringList specs = specLines(d->fileSpecList);
    std::vector<int> selected;
    for (int i = 0; i < int(idx.entries.size()); ++i) {
        const QString wn = idx.entries[size_t(i)].windowsName();
        for (const QString &s : specs) {
            if (matchesEntrySpec(wn, s)) {
                selected.push_back(i);
                break;
            }
        }
    }
    if (selected.empty()) {
        return NothingToDo;
    }
    const qint64 total = qint64(selected.size());
    qint64 done = 0;
    for (int i : selected) {
        const Entry &e = idx.entries[size_t(i)];
        ++done;
        if (!d->status(e, 0, 0) || !d->status(e, 0, 100) || !d->global(total, done, total, done)) {
            return Aborted;
        }
    }
    if (selected.size() == idx.entries.size()) {
        return writeEmptyArchive(host, idx.rawComment);
    }
    QString work = host;
    if (d->useScratchFile) {
        work = tempNameIn(d->scratchDir(host), QStringLiteral("delete"));
        if (const int e = copyFile(host, work)) {
            return isDiskFullErrno(e) ? qint16(DiskFull) : qint16(ScratchFileProblem);
        }
    }
    int err = 0;
    ZipCloser z;
    z.za = zip_open(QFile::encodeName(work).constData(), 0, &err);
    if (!z.za) {
        if (work != host) {
            records::removeFile(work);
        }
        return ArchiveCorrupted;
    }
    for (int i : selected) {
        zip_delete(z.za, zip_uint64_t(i));
    }
    zip_register_cancel_callback_with_state(
        z.za, [](zip_t *, void *ud) { return static_cast<Private *>(ud)->abort ? 1 : 0; }, nullptr,
        d.get());
    if (zip_close(z.za) != 0) {
        zip_error_t *ze = zip_get_error(z.za);
        const int zc = zip_error_code_zip(ze);
        const int sys = zip_error_code_system(ze);
        if (work != host) {
            records::removeFile(work);
        }
        if (zc == ZIP_ER_CANCELLED || d->abort) {
            return Aborted;
        }
        if (isDiskFullErrno(sys)) {
            return DiskFull;
        }
        if (zc == ZIP_ER_TMPOPEN) {
            return ScratchFileProblem;
        }
        return zc == ZIP_ER_INCONS || zc == ZIP_ER_READ ? qint16(EntryDataDamaged)
                                                        : qint16(CannotAccess);
    }
    z.za = nullptr;
    return work == host ? qint16(Ok) : d->finishChange(work, host, false);
}

qint16 ZipEngine::RepairArchive(bool aggressive) {
    d->abort = false;
    QString host;
    if (!d->archiveHost(host)) {
        return ArchiveMissing;
    }
    struct stat st;
    if (::stat(QFile::encodeName(host).constData(), &st) != 0) {
        return errno == ENOENT || errno == ENOTDIR ? qint16(ArchiveMissing) : qint16(CannotAccess);
    }
    if (!S_ISREG(st.st_mode)) {
        return CannotAccess;
    }
    if (zip_engine::isSplitArchive(host)) {
        return MultiVolumeNotAllowed;
    }
    const QString work = tempNameIn(d->scratchDir(host), QStringLiteral("repair"));
    zip_engine::RepairReport report;
    const int rc = zip_engine::repairArchive(
        host, work, aggressive,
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
    if (QFileInfo(work).absolutePath() == QFileInfo(host).absolutePath()) {
        if (::rename(QFile::encodeName(work).constData(), QFile::encodeName(host).constData()) !=
            0) {
            const int e = errno;
            records::removeFile(work);
            return writeErrorCode(e);
        }
        return Ok;
    }
    return d->finishChange(work, host, false);
}

qint16 ZipEngine::StampArchiveDate() {
    d->abort = false;
    ArchiveIndex idx;
    QString joined;
    const qint16 rc = d->openForRead(idx, joined, true);
    if (!joined.isEmpty()) {
        records::removeFile(joined);
    }
    if (rc != 0) {
        return rc;
    }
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
    if (::utimensat(AT_FDCWD, QFile::encodeName(idx.hostPath).constData(), times, 0) != 0) {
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
