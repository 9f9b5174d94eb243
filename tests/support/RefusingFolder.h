#pragma once

// A folder that refuses writes, and the mount commands it is made with, for tests of what the
// programs do when the disk says no.

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <unistd.h>

namespace test_support {

/// Runs mount with args; true when it succeeded.
inline bool mountCommand(const QStringList &args) {
    QProcess mount;
    mount.start(QStringLiteral("mount"), args);
    return mount.waitForFinished(10000) && mount.exitStatus() == QProcess::NormalExit &&
           mount.exitCode() == 0;
}

inline void unmount(const QString &path) {
    QProcess::execute(QStringLiteral("umount"), {path});
}

/// A folder that refuses writes. Permissions do not stop root, so as root the folder becomes a
/// read-only bind mount of itself (the host then answers EROFS, as a write-protected medium
/// does); otherwise its write bits are removed. Undone when the object goes.
class RefusingFolder {
public:
    explicit RefusingFolder(const QString &path) : m_path(path) {}
    ~RefusingFolder() { undo(); }
    RefusingFolder(const RefusingFolder &) = delete;
    RefusingFolder &operator=(const RefusingFolder &) = delete;

    /// Makes the folder refuse writes; false, with the reason in why, when it cannot be done.
    bool make(QString *why) {
        if (::geteuid() != 0) {
            m_chmod = QFile::setPermissions(m_path, QFile::ReadOwner | QFile::ExeOwner);
            *why = QStringLiteral("chmod failed");
            return m_chmod;
        }
        if (!mountCommand({"--bind", m_path, m_path})) {
            *why = QStringLiteral("running as root without the right to mount: nothing can "
                                  "make the host refuse root a write");
            return false;
        }
        m_mounted = true;
        if (!mountCommand({"-o", "remount,ro,bind", m_path})) {
            *why = QStringLiteral("read-only remount refused");
            return false;
        }
        return true;
    }
    void undo() {
        if (m_mounted) {
            unmount(m_path);
            m_mounted = false;
        }
        if (m_chmod) {
            QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            m_chmod = false;
        }
    }

private:
    QString m_path;
    bool m_mounted = false;
    bool m_chmod = false;
};

} // namespace test_support
