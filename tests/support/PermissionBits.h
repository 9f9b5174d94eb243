#pragma once

// Permission bits that bind the calling thread as they bind an ordinary user, also when the
// tests run as root, for tests of what the programs do with files and folders they may not read.

#include <QString>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace test_support {

/**
 * While it lives, the thread that made it is refused what the permission bits refuse (a folder
 * of mode 000 cannot be listed, a file of mode 000 cannot be read). An ordinary user needs
 * nothing; root loses CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH from the effective set of this
 * thread alone (capabilities belong to each thread; the permitted set keeps them), and gets them
 * back when the object goes. Worker threads keep theirs, so the code under test must look at
 * the files on the thread that made the object.
 */
class PermissionBits {
public:
    PermissionBits() {
        if (::geteuid() != 0) {
            m_ok = true;
            return;
        }
        m_header.version = _LINUX_CAPABILITY_VERSION_3;
        m_header.pid = 0;
        if (::syscall(SYS_capget, &m_header, m_saved) != 0) {
            m_why = QStringLiteral("capget failed");
            return;
        }
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        if (::syscall(SYS_capset, &m_header, reduced) != 0) {
            m_why = QStringLiteral("running as root, and the capabilities that pass over "
                                   "permission bits cannot be dropped");
            return;
        }
        m_dropped = true;
        m_ok = true;
    }
    ~PermissionBits() {
        if (m_dropped) {
            (void)::syscall(SYS_capset, &m_header, m_saved);
        }
    }
    PermissionBits(const PermissionBits &) = delete;
    PermissionBits &operator=(const PermissionBits &) = delete;

    /// The bits bind now; otherwise why() says why not (for QSKIP).
    bool ok() const { return m_ok; }
    QString why() const { return m_why; }

private:
    __user_cap_header_struct m_header{};
    __user_cap_data_struct m_saved[2]{};
    bool m_dropped = false;
    bool m_ok = false;
    QString m_why;
};

} // namespace test_support
