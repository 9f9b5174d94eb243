/*
 * Creates unique hidden scratch names in a folder, shaped ".<name>.<pid>-<counter>.tmp", and
 * deletes such files left behind by processes that no longer run. The pid in each name is what
 * lets removeLeftovers tell a running process's file from an orphan.
 */
#include "zip_engine/ScratchFiles.h"

#include "zip_engine/ZipRecords.h"

#include "platform/WinPath.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace zip_engine::detail {

namespace {

QString freshName(const QString &folder, const QString &name) {
    static std::atomic<unsigned> counter{0};
    // Loops until an unused name is found; the atomic counter means two calls in this process
    // never build the same name.
    for (;;) {
        const QString path = QStringLiteral("%1/.%2.%3-%4.tmp")
                                 .arg(folder, name)
                                 .arg(::getpid())
                                 .arg(counter.fetch_add(1));
        if (!records::pathExists(path)) {
            return path;
        }
    }
}

} // namespace

QString scratchPath(const QString &folder, const QString &archivePath) {
    return freshName(folder, QFileInfo(archivePath).fileName());
}

QString stagingPath(const QString &folder) {
    return freshName(folder, QStringLiteral("extract"));
}

void removeLeftovers(const QString &folder, const QString &archivePath) {
    const QString name = QFileInfo(archivePath).fileName();
    // Also matches volume suffixes such as ".z01"; capture 1 is the pid of the process that made
    // the file.
    const QRegularExpression pattern(QStringLiteral("^\\.%1\\.(\\d+)-\\d+\\.(tmp|[zZ]\\d{2,})$")
                                         .arg(QRegularExpression::escape(name)));
    const QStringList found = platform::host::entryNames(folder);
    for (const QString &f : found) {
        const QRegularExpressionMatch m = pattern.match(f);
        struct stat st;
        // lstat does not follow links, so symlinks and directories are skipped and only regular
        // files are deleted.
        if (!m.hasMatch() ||
            ::lstat(platform::encodeHostPath(folder + QLatin1Char('/') + f).constData(), &st) !=
                0 ||
            !S_ISREG(st.st_mode)) {
            continue;
        }
        bool ok = false;
        const qint64 pid = m.captured(1).toLongLong(&ok);
        // Skips pids outside the positive int range and this process's own files.
        if (!ok || pid <= 0 || pid > 0x7fffffff || pid == ::getpid()) {
            continue;
        }
        // Signal 0 only probes: ESRCH means no such process, while EPERM means it exists under
        // another user.
        if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH) {
            continue; // that process still runs (or is not ours to ask): its file stays
        }
        records::removeFile(folder + QLatin1Char('/') + f);
    }
}

} // namespace zip_engine::detail
