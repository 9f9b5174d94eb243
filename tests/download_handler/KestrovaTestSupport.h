#pragma once

// Fixture of Kestrova's tests: a fresh emulated machine (no settings file, no category store,
// no download or temporary folders, the default archive folder there so that its question does
// not come), and one run of the real Helper window with its ending, message boxes, started
// programs and opened documents recorded.

#include "core/ProgramFolder.h"
#include "core/UniError.h"
#include "core/Win32ini.h"
#include "core/ZipDeclare.h"
#include "download_handler/Helper.h"
#include "downloads/CategoryStore.h"
#include "form_runtime/MsgBox.h"
#include "platform/FileSystem.h"
#include "platform/Guard.h"
#include "platform/Registry.h"
#include "platform/SettingsStore.h"
#include "platform/Shell.h"
#include "platform/WinPath.h"
#include "support/ModalTest.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace kestrovatest {

using download_handler::Helper;

inline const QString ProgramFolder = QStringLiteral("C:\\BRANWY\\");
inline const QString ZipFolder = QStringLiteral("c:\\downloads\\zip\\");
inline const QString ExeFolder = QStringLiteral("c:\\downloads\\exe\\");
inline const QString TempFolder = QStringLiteral("C:\\BRANWY\\temp\\");
inline const QString ExtractFolder = QStringLiteral("C:\\BRANWY\\unzipped\\");
inline const QString SettingsFile = QStringLiteral("BRANWY.INI");

/// Kestrova's work folder in the default temporary folder, ending in "\\".
inline QString workFolder() {
    return TempFolder + QStringLiteral("kestrova-") +
           QString::number(QCoreApplication::applicationPid()) + QLatin1Char('\\');
}

inline QString host(const QString &winPath) {
    return platform::toHostPath(winPath);
}

inline void removeTree(const QString &winPath) {
    QDir(host(winPath)).removeRecursively();
}

/// Writes a file at a host path (its folders made).
inline void writeHostFile(const QString &hostPath, const QByteArray &content) {
    QDir().mkpath(QFileInfo(hostPath).path());
    QFile file(hostPath);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(hostPath));
    file.write(content);
}

inline QByteArray readHostFile(const QString &hostPath) {
    QFile file(hostPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool exists(const QString &winPath) {
    return QFileInfo::exists(host(winPath));
}

/// Resets the program-wide state and the emulated machine for one case.
inline void freshMachine() {
    core::ZipDeclare = {};
    core::Win32ini = {};
    core::InstallErrorReporter();
    core::declareOwnPrograms();
    form_runtime::installFatalHandler();
    form_runtime::setApplicationTitle(QStringLiteral("Brannoway Drovanel"));
    downloads::CategoryTable.clear();
    QFile::remove(platform::hiveFilePath(platform::HKEY_CURRENT_USER));
    QFile::remove(host(QStringLiteral("C:\\WINDOWS\\BRANWY.INI")));
    removeTree(QStringLiteral("c:\\downloads\\"));
    for (const char *sub : {"temp", "archives", "unzipped", "elsewhere"}) {
        removeTree(ProgramFolder + QLatin1String(sub));
    }
    QVERIFY(QDir().mkpath(host(ProgramFolder + QStringLiteral("archives"))));
    platform::ChDrive(QStringLiteral("C"));
    platform::ChDir(ProgramFolder);
}

/// Writes one key of the settings file, as the options dialog's Save writes it.
inline void setting(const QString &section, const QString &key, const QString &value) {
    core::SetIniSection(section, SettingsFile);
    QVERIFY(core::WriteIniString(key, value) != 0);
}

/// Writes a ZIP archive with Python's zipfile at a host path: each entry "name=content" (a
/// folder when the name ends in "/"; a native program, mode 0755, when it ends in "*", which is
/// dropped).
inline void makeZip(const QString &hostPath, const QStringList &entries) {
    QDir().mkpath(QFileInfo(hostPath).path());
    const QString script =
        QStringLiteral("import sys, zipfile\n"
                       "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                       "    for spec in sys.argv[2:]:\n"
                       "        name, _, content = spec.partition('=')\n"
                       "        if name.endswith('*'):\n"
                       "            name = zipfile.ZipInfo(name[:-1])\n"
                       "            name.create_system = 3\n"
                       "            name.external_attr = 0o100755 << 16\n"
                       "            name.compress_type = zipfile.ZIP_DEFLATED\n"
                       "        z.writestr(name, content.encode('utf-8'))\n");
    QProcess p;
    p.start(QStringLiteral("python3"),
            QStringList{QStringLiteral("-c"), script, hostPath} + entries);
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 0);
}

/// The category store as "name=category", in store order ("Default=None" left out).
inline QStringList storeValues() {
    QStringList values;
    for (const auto &[name, data] :
         platform::GetAllSettings(QStringLiteral("Brannoway"), QStringLiteral("Categorys"))) {
        if (name != QLatin1String("Default")) {
            values << name + u'=' + data;
        }
    }
    return values;
}

/// A host folder of the user's, outside the prefix, where the browser saves downloads: its
/// name holds a blank, as "My Downloads" does.
class Downloads {
public:
    Downloads() { QDir().mkpath(folder()); }
    QString folder() const { return m_root.filePath(QStringLiteral("My Downloads")); }
    QString hostPath(const QString &name) const { return folder() + u'/' + name; }
    /// The Windows path Kestrova sees for name.
    QString winPath(const QString &name) const { return platform::toWindowsPath(hostPath(name)); }

private:
    QTemporaryDir m_root;
};

/**
 * One run of Kestrova's window: its ending, boxes, started programs and opened documents are
 * recorded; Wine is "installed" as a stand-in path so that Windows programs reach the starter.
 */
struct Run {
    form_runtime::MsgBoxHook boxes;
    QList<int> ends;
    QList<QStringList> started; // program, its arguments, then the working folder (host paths)
    QStringList opened;         // host paths given to the desktop
    std::unique_ptr<Helper> helper;

    static QString wine() { return QStringLiteral("/opt/wine-stand-in/bin/wine"); }

    Run() {
        Helper::programEnder() = [this](int code) { ends.append(code); };
        platform::setProgramStarter(
            [this](const QString &program, const QStringList &args, const QString &folder) {
                started.append(QStringList{program} + args + QStringList{folder});
                return qint64(4242);
            });
        platform::setOpenHandler([this](const QString &target) {
            opened.append(target);
            return true;
        });
        platform::setWineLocator([] { return wine(); });
        helper = std::make_unique<Helper>();
    }
    ~Run() {
        helper.reset();
        Helper::programEnder() = [](int) {};
        platform::setProgramStarter({});
        platform::setOpenHandler({});
        platform::setWineLocator({});
    }

    /// Runs the load step on commandLine; true when the window is to be shown.
    bool load(const QString &commandLine) {
        helper->CommandLine = commandLine;
        const bool shown = helper->Load();
        if (shown) {
            helper->show();
        }
        return shown;
    }

    QStringList texts() const {
        QStringList out;
        for (const auto &box : boxes.boxes()) {
            out << box.text;
        }
        return out;
    }
};

/**
 * Answers the rename dialogs that open while it lives, one answer each in turn: a name is
 * typed and Done clicked, an empty answer clicks Cancel. A dialog beyond the answers is
 * cancelled and fails the test; answers left over fail it too.
 */
class RenameAnswers {
public:
    explicit RenameAnswers(QStringList answers) : m_answers(std::move(answers)) {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start();
    }
    ~RenameAnswers() {
        if (!m_answers.isEmpty()) {
            QTest::qFail("rename dialogs expected but not shown", __FILE__, __LINE__);
        }
    }
    int shown() const { return m_shown; }

private:
    void poll() {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || modal->objectName() != QLatin1String("RenameDLG") || !modal->isVisible() ||
            modal == m_last) {
            return;
        }
        m_last = modal;
        ++m_shown;
        if (m_answers.isEmpty()) {
            QTest::qFail("an unexpected rename dialog", __FILE__, __LINE__);
            modal->findChild<QPushButton *>(QStringLiteral("Command2"))->click();
            return;
        }
        const QString answer = m_answers.takeFirst();
        if (answer.isEmpty()) {
            modal->findChild<QPushButton *>(QStringLiteral("Command2"))->click();
            return;
        }
        modal->findChild<QLineEdit *>(QStringLiteral("NewName"))->setText(answer);
        modal->findChild<QPushButton *>(QStringLiteral("Command1"))->click();
    }

    QStringList m_answers;
    QTimer m_timer;
    QPointer<QWidget> m_last;
    int m_shown = 0;
};

/// The text of the clash question for name.
inline QString clashQuestion(const QString &name) {
    return QStringLiteral("The file ") + name +
           QStringLiteral(" already exists in the Download Folder, do you wish to overwrite the "
                          "exitsing File?\r\rNote: Selecting No will allow you to rename the "
                          "file.");
}

} // namespace kestrovatest
