#pragma once

// Shared set-up of the archive-command tests: a window with its folders in a temporary
// machine, archives inspected with Python's zipfile, and a script that answers the modal
// dialogs a command opens, one after the other.

#include "WindowTestSupport.h"

#include "form_runtime/MsgBox.h"
#include "platform/FileSystem.h"
#include "platform/Shell.h"
#include "platform/WinPath.h"
#include "support/PeerTools.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <functional>

namespace window_test {

/// A window with every folder option set to folders of a temporary tree: work\ (the default
/// archive folder, made current), extract\, temp\ (TempDir) and files\ (files to add).
struct CommandFixture : Fixture {
    QString root;       ///< host folder of the tree
    QString work;       ///< Windows path of work\, ending in "\"
    QString files;      ///< Windows path of files\, ending in "\"
    QString tempDir;    ///< Windows path of temp\, ending in "\"
    QStringList opened; ///< host paths the shell was asked to open

    CommandFixture() {
        root = temp.path();
        for (const char *sub : {"work", "extract", "temp", "files"}) {
            QDir(root).mkpath(QLatin1String(sub));
        }
        work = winPath("work") + "\\";
        files = winPath("files") + "\\";
        tempDir = winPath("temp") + "\\";
        auto &options = core::ZipDeclare.ProgramOptions;
        options.DefaultDirectory = work;
        options.DefaultExtractDirectory = winPath("extract") + "\\";
        options.TempDir = tempDir;
        // The same in the settings file, for the load step that a shown window runs.
        core::SetIniSection("Options", "BRANWY.INI");
        core::WriteIniString("DefaultDirectory", options.DefaultDirectory);
        core::WriteIniString("DefaultExtractDirectory", options.DefaultExtractDirectory);
        core::WriteIniString("TempDir", options.TempDir);
        platform::ChDrive(work);
        platform::ChDir(work);
        platform::setOpenHandler([this](const QString &target) {
            opened << target;
            return true;
        });
    }
    ~CommandFixture() { platform::setOpenHandler({}); }

    QString host(const QString &relative) const { return root + "/" + relative; }

    /// Writes a file below the tree (folders made as needed).
    void write(const QString &relative, const QByteArray &content = "some text\n") {
        const QString path = host(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    /// Opens an archive as the Open command does after its dialog.
    void open(const QString &relative) {
        const QString path = winPath(relative);
        w().MainXz->setArchivePath(path);
        w().ListZipContents("Opening");
    }
};

/// The entry names of an archive, as Python's zipfile reads them, sorted; {"<error>"} when it
/// cannot read it.
inline QStringList zipNames(const QString &hostPath) {
    QProcess p;
    p.start("python3", {"-c",
                        "import sys, zipfile\n"
                        "print('\\n'.join(sorted(zipfile.ZipFile(sys.argv[1]).namelist())))\n",
                        hostPath});
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        return {"<error>"};
    }
    return QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

/// The archive's comment as Python reads it.
inline QString zipComment(const QString &hostPath) {
    QProcess p;
    p.start("python3", {"-c",
                        "import sys, zipfile\n"
                        "sys.stdout.write(zipfile.ZipFile(sys.argv[1]).comment.decode())\n",
                        hostPath});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

/// Writes an archive without entries that carries a comment (so that a test can tell it from a
/// new archive made afterwards).
inline bool makeEmptyZipWithComment(const QString &hostPath, const QString &comment) {
    QProcess p;
    p.start("python3", {"-c",
                        "import sys, zipfile\n"
                        "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                        "    z.comment = sys.argv[2].encode()\n",
                        hostPath, comment});
    return p.waitForFinished(30000) && p.exitCode() == 0;
}

inline QByteArray readAll(const QString &hostPath) {
    QFile f(hostPath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

/// Bytes that do not compress (a fixed pseudo-random run), so that an entry's stored data is as
/// long as the file.
inline QByteArray noise(int size, quint32 seed = 12345) {
    QByteArray out(size, '\0');
    quint32 x = seed;
    for (char &c : out) {
        x = x * 1103515245u + 12345u;
        c = char(x >> 24);
    }
    return out;
}

/// Writes an archive with Info-ZIP's zip from files laid out in a folder of the tree (names
/// relative to it, with folders); the names in encrypted are encrypted with the password
/// "secret", the others are not; the names in executable are stored as native programs (mode
/// 0755).
inline void zipWithInfoZip(CommandFixture &f, const QString &zip,
                           const QMap<QString, QByteArray> &files,
                           const QStringList &encrypted = {}, const QStringList &executable = {}) {
    const QString dir = "src-" + QFileInfo(zip).completeBaseName();
    QStringList plain;
    for (auto it = files.begin(); it != files.end(); ++it) {
        f.write(dir + "/" + it.key(), it.value());
        if (executable.contains(it.key())) {
            QFile(f.host(dir + "/" + it.key()))
                .setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                QFile::ExeOther);
        }
        if (!encrypted.contains(it.key())) {
            plain << it.key();
        }
    }
    auto zipIn = [&](const QStringList &args) {
        QProcess p;
        p.setWorkingDirectory(f.host(dir));
        p.start("zip", args);
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 0);
    };
    if (!encrypted.isEmpty()) {
        zipIn(QStringList{"-q", "-P", "secret", f.host(zip)} + encrypted);
    }
    if (!plain.isEmpty()) {
        zipIn(QStringList{"-q", f.host(zip)} + plain);
    }
}

/// The archive with length bytes of the stored data of entry name flipped, from offset on.
inline QByteArray withDamagedEntry(QByteArray zip, const QByteArray &name, int offset, int length) {
    const qint64 at = peer::entryDataOffset(zip, name);
    if (at < 0 || at + offset + length > zip.size()) {
        QTest::qFail(qPrintable("no data to damage in " + QString::fromLatin1(name)), __FILE__,
                     __LINE__);
        return zip;
    }
    for (int i = 0; i < length; ++i) {
        zip[at + offset + i] = char(zip[at + offset + i] ^ 0x5a);
    }
    return zip;
}

/**
 * Answers the modal dialogs a command opens, in order. Each step names the dialog it expects
 * (its objectName) and runs code against it. A dialog that is not the expected one fails the
 * test and is closed, and so is a dialog still open 10 s after its step ran, so that a faulty
 * command ends instead of hanging in exec().
 */
class DialogScript {
public:
    using Code = std::function<void(QDialog *)>;

    DialogScript() {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start();
    }
    ~DialogScript() { m_timer.stop(); }

    DialogScript &then(const QString &objectName, Code code) {
        m_steps.append({objectName, std::move(code)});
        return *this;
    }
    /// How many steps have run.
    int done() const { return m_done; }
    bool finished() const { return m_done == m_steps.size(); }
    /// The object names of the dialogs met, in order (unexpected ones included).
    QStringList seen;

private:
    void poll() {
        if (m_running) {
            return;
        }
        auto *current = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!current || !current->isVisible()) {
            return;
        }
        if (current == m_last) {
            if (m_clock.elapsed() > 10000) {
                QTest::qFail("DialogScript: a dialog stayed open", __FILE__, __LINE__);
                current->reject();
            }
            return;
        }
        m_last = current;
        m_clock.restart();
        seen << current->objectName();
        if (m_done >= m_steps.size() || current->objectName() != m_steps[m_done].first) {
            QTest::qFail(qPrintable("DialogScript: unexpected dialog " + current->objectName()),
                         __FILE__, __LINE__);
            current->reject();
            return;
        }
        m_running = true;
        m_steps[m_done].second(current);
        ++m_done;
        m_running = false;
    }

    QList<QPair<QString, Code>> m_steps;
    int m_done = 0;
    bool m_running = false;
    QPointer<QDialog> m_last;
    QElapsedTimer m_clock;
    QTimer m_timer;
};

/// A child control of a dialog by name (fails the test when missing).
template <class T> T *control(QWidget *dialog, const char *name) {
    T *child = dialog->findChild<T *>(QLatin1String(name));
    if (!child) {
        QTest::qFail(qPrintable(QStringLiteral("no control ") + QLatin1String(name)), __FILE__,
                     __LINE__);
    }
    return child;
}

} // namespace window_test
