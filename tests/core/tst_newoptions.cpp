// The options dialog, driven through its controls as a user drives it: each control and its
// option, the four buttons and the close box, the settings file they write (or leave alone),
// the folder pickers, the padlock, and the checks that keep a bad password or temporary folder
// from taking effect.
#include "core/APIFolderBrowse.h"
#include "core/CommonDialog.h"
#include "core/NewOptions.h"
#include "core/ProgramSettings.h"
#include "core/UniError.h"
#include "core/Win32ini.h"
#include "core/ZipDeclare.h"
#include "form_runtime/MsgBox.h"
#include "platform/DataProtection.h"
#include "platform/FileSystem.h"
#include "platform/Profile.h"
#include "platform/WinPath.h"
#include "zip_engine/ZipEngine.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace core;
using form_runtime::MsgBoxHook;

namespace {

// Turns a Windows-style path such as "C:\WORK\PICK" into the host path the code under test reads
// and writes. Every folder the tests create, fill or remove goes through it, so it is the folder
// the dialog sees.
QString hostOf(const QString &winPath) {
    return platform::toHostPath(winPath);
}

QByteArray fileBytes(const QString &hostPath) {
    QFile file(hostPath);
    // An absent or unreadable file yields the text "<missing>" instead of an empty array. Two
    // reads of a file that never existed then compare equal, and an absent file is not taken for
    // an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

/// Every option as "key=value" (the password in clear), in the table's order.
QStringList snapshot() {
    // Each table entry holds a member pointer to a QString, bool or qint16 option. The variant is
    // tested for the first two kinds and anything else is read as qint16. A flag comes out as
    // "EncryptFiles=true" and a number as "CompressionRatio=6". Entries 1 and 2 are the window
    // position, which several tests drop.
    QStringList out;
    const ProgramOptionsType &o = ZipDeclare.ProgramOptions;
    for (const ProgramSetting &s : ProgramSettings()) {
        QString value;
        if (const auto *text = std::get_if<QString ProgramOptionsType::*>(&s.field)) {
            value = o.**text;
        } else if (const auto *flag = std::get_if<bool ProgramOptionsType::*>(&s.field)) {
            value = o.**flag ? QStringLiteral("true") : QStringLiteral("false");
        } else {
            value = QString::number(o.*std::get<qint16 ProgramOptionsType::*>(s.field));
        }
        out << QString::fromUtf16(s.key) + QLatin1Char('=') + value;
    }
    return out;
}

// Returns a reference, so a test can set a flag before opening the dialog and read it after a
// click. std::get throws std::bad_variant_access if the key names a text or number option.
bool &flagOf(const QString &key) {
    return ZipDeclare.ProgramOptions.*std::get<bool ProgramOptionsType::*>(findSetting(key)->field);
}
// The text counterpart of flagOf, used for the mode strings and the folder paths. It gives a
// writable reference into the live options, not a copy.
QString &textOf(const QString &key) {
    return ZipDeclare.ProgramOptions.*
           std::get<QString ProgramOptionsType::*>(findSetting(key)->field);
}

/// The main window as the dialog sees it: the engine and the padlock image.
struct MainWindowStub {
    // Declared first, so it is destroyed after the engine. The window owns the central widget and,
    // through it, the label.
    QMainWindow window;
    // Owned by the window's widget tree, which deletes it. Tests read its pixmap to see whether
    // the padlock picture is shown.
    QLabel *Encrypting = nullptr;
    ZipEngine engine;
    MainWindowStub() {
        auto *client = new QWidget(&window);
        window.setCentralWidget(client);
        Encrypting = new QLabel(client);
        Encrypting->setObjectName(QStringLiteral("Encrypting"));
        // The globals get raw pointers that are valid only while this stub lives. That is why each
        // test builds a fresh stub, and why the dialog is dropped before the stub.
        ZipDeclare.Mainform = &window;
        ZipDeclare.MainXz = &engine;
        ZipDeclare.Encrypting = Encrypting;
        form_runtime::setDefaultMainWindow(&window);
    }
};

} // namespace

// Each private slot runs between init and cleanup. init rebuilds the options, the settings file,
// the folders under C: and the main window stub, so no test depends on another's edits.
class TestNewOptions : public QObject {
    Q_OBJECT

    QString m_ini;
    // The folder HOME points to for the whole run. The temporary-folder test offers it as a choice
    // and expects it to be refused.
    QTemporaryDir m_home;
    std::unique_ptr<MainWindowStub> m_main;
    // The dialog is created with the stub's window as parent, so it must be reset before m_main.
    // Destroying the window first would delete the dialog as a child and leave this pointer to
    // delete it a second time.
    std::unique_ptr<NewOptions> m_dialog;
    /// Any box a test did not script fails the test instead of waiting for a user.
    std::unique_ptr<MsgBoxHook> m_unexpectedBoxes;

    template <class W> W *control(const char *name) {
        // A wrong name or a child of another type gives a warning and a null pointer. Most callers
        // check the result with QVERIFY.
        W *w = m_dialog->findChild<W *>(QLatin1String(name));
        if (!w) {
            qWarning("no control %s", name);
        }
        return w;
    }
    /// Opens the dialog (shown, not modal: the tests click its controls one by one).
    void open() {
        // The new dialog is built from the options as they stand now, before the assignment
        // deletes the old one. Calling open twice in one test therefore shows whatever the last
        // dialog left in the options.
        m_dialog = std::make_unique<NewOptions>(&m_main->window);
        m_dialog->show();
    }
    void writeIni(const QByteArray &content) {
        QFile file(m_ini);
        // Truncate makes the file hold exactly the given bytes. The tests write CRLF line ends and
        // call LoadOptions themselves afterwards.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }
    /// A click on a button, check box or option button, its page shown first.
    void click(const char *name) {
        auto *button = control<QAbstractButton>(name);
        QVERIFY(button);
        // Shows the page whose container holds the control, so the click lands on a visible
        // control as a user's would. A control outside all four pages leaves the current page as
        // it is.
        for (int i = 0; i < 4; ++i) {
            if (m_dialog->OptionsContainers[i]->isAncestorOf(button)) {
                m_dialog->TabStrip1->setCurrentIndex(i);
            }
        }
        // The point is four pixels from the left edge at mid height. That falls on the box or
        // circle of a check box or option button, and inside any push button.
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(4, button->height() / 2));
    }
    void press(const char *button) {
        auto *b = control<QPushButton>(button);
        QVERIFY(b);
        // click() fires the button's signals without a mouse event. It does not switch pages, and
        // it does nothing on a disabled button.
        b->click();
    }

private slots:
    void initTestCase() {
        // The home folder is one the temporary folder may never be: give the tests their own.
        QVERIFY(m_home.isValid());
        qputenv("HOME", QFile::encodeName(m_home.path()));
        InstallErrorReporter();
        // The settings file path is asked for only after HOME has changed. Every test reads and
        // writes the file at this one path.
        m_ini = platform::profileHostPath(QString::fromUtf16(SettingsFileName));
    }

    void init() {
        m_dialog.reset();
        m_main.reset();
        // Clearing both globals returns every option to its zero state. With no settings file, the
        // LoadOptions at the end of init then fills them from defaults alone.
        ZipDeclare = {};
        Win32ini = {};
        // Without the file, each test starts from defaults unless it writes its own content with
        // writeIni.
        QFile::remove(m_ini);
        // Removes folders that earlier tests made, such as the default temp, archives and unzipped
        // folders under PROG, picked folders under WORK, and the download folders. Set Defaults
        // and the folder checks depend on which folders exist.
        for (const char *folder : {"/PROG", "/WORK", "/downloads"}) {
            QDir(hostOf(QStringLiteral("C:\\")) + QLatin1String(folder)).removeRecursively();
        }
        // PROG and WORK are made again, empty. The pickers create their sub-folders under C:\WORK.
        QVERIFY(QDir().mkpath(hostOf(QStringLiteral("C:\\")) + QStringLiteral("/PROG")));
        QVERIFY(QDir().mkpath(hostOf(QStringLiteral("C:\\")) + QStringLiteral("/WORK")));
        // The current drive and folder become C:\PROG. Every default path the tests expect, such
        // as "C:\PROG\temp\" and "C:\PROG\archives\", lies under it.
        platform::ChDrive(QStringLiteral("C:"));
        platform::ChDir(QStringLiteral("C:\\PROG"));
        // A fresh hook per test, so a box raised in one test is never counted in another.
        m_unexpectedBoxes = std::make_unique<MsgBoxHook>();
        // The stub registers itself in the globals before LoadOptions runs, so from the start they
        // point at this test's window, label and engine.
        m_main = std::make_unique<MainWindowStub>();
        LoadOptions();
    }

    void cleanup() {
        // The dialog goes before the window that parents it, for the reason given at m_dialog.
        m_dialog.reset();
        m_main.reset();
        m_unexpectedBoxes.reset();
    }

    // ---- The controls ----------------------------------------------------------------------

    void tabsShowTheirPageAndGiveSaveTheFocus() {
        open();
        auto *tabs = control<QTabBar>("TabStrip1");
        QVERIFY(tabs);
        // The dialog's title and its four tab captions and tooltips are fixed texts.
        QCOMPARE(m_dialog->windowTitle(), QStringLiteral("Brannoway Options"));
        const QStringList captions = {"General", "Add Whole Folder / Encryption", "Drovanel",
                                      "Default Folders"};
        const QStringList hovers = {
            "General options", "Options for when adding whole Folders / Encryption with Password",
            "Options for the Drovanel", "Set the Default Folders"};
        QCOMPARE(tabs->count(), 4);
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(tabs->tabText(i), captions[i]);
            QCOMPARE(tabs->tabToolTip(i), hovers[i]);
        }
        // The pages are found by their object names, "OptionsContainers(0)" to
        // "OptionsContainers(3)".
        auto page = [&](int i) {
            return m_dialog->findChild<QWidget *>(QStringLiteral("OptionsContainers(%1)").arg(i));
        };
        QVERIFY(page(0)->isVisible());
        // The clicks visit the pages out of order and end on the first. After each click exactly
        // one page is shown, and the Save button holds the focus.
        for (int i : {2, 1, 3, 0}) {
            QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(i).center());
            for (int j = 0; j < 4; ++j) {
                QCOMPARE(page(j)->isVisible(), i == j);
            }
            QCOMPARE(m_dialog->focusWidget(), static_cast<QWidget *>(m_dialog->Save));
        }
        m_dialog->SetVisible(4); // no such page: nothing changes
        // A negative index is refused in the same way as one past the last page, so page 0 stays
        // shown.
        m_dialog->SetVisible(-1);
        QVERIFY(page(0)->isVisible());
    }

    void checkBoxesSetTheirOption_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("key");
        // Each row pairs a check box's object name with the bool option it drives.
        for (auto [box, key] : {std::pair{"TempFileCheck", "TemporaryFile"},
                                {"IncludeDirsCheck", "IncludeDirectories"},
                                {"IncludeHiddenCheck", "IncludeHidden"},
                                {"IncludeFolderCheck", "IncludeFolderName"},
                                {"Encrypt", "EncryptFiles"},
                                {"ZIPCopy", "CopyZIP"},
                                {"EXECopy", "CopyEXE"},
                                {"Rename", "RenameOption"}}) {
            QTest::newRow(box) << QString::fromLatin1(box) << QString::fromLatin1(key);
        }
    }
    void checkBoxesSetTheirOption() {
        QFETCH(QString, box);
        QFETCH(QString, key);
        // Both starting states are checked. The box shows the option when the dialog opens, and
        // each click flips the option at once, before any button is pressed. Two clicks put it
        // back.
        for (bool initially : {false, true}) {
            flagOf(key) = initially;
            open();
            auto *check = control<QCheckBox>(box.toLatin1().constData());
            QVERIFY(check);
            QCOMPARE(check->isChecked(), initially);
            click(box.toLatin1().constData());
            QCOMPARE(flagOf(key), !initially);
            click(box.toLatin1().constData());
            QCOMPARE(flagOf(key), initially);
        }
    }

    void optionButtonsSetTheirOption_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        // Each row names an option button and the value its click must give. UseLast(0) and
        // UseLast(1) both drive UseLastFile, as true and false; the other rows set the text modes
        // for ZIP and EXE files.
        QTest::newRow("Last File Used") << "UseLast(0)"
                                        << "UseLastFile"
                                        << "true";
        QTest::newRow("Nothing") << "UseLast(1)"
                                 << "UseLastFile"
                                 << "false";
        QTest::newRow("Run Brannoway") << "RunBW"
                                       << "ModeForZIP"
                                       << "Runbrannoway";
        QTest::newRow("Decompress") << "DecompressToFolder"
                                    << "ModeForZIP"
                                    << "Decompress";
        QTest::newRow("ZIP prompt") << "ZIPPrompt"
                                    << "ModeForZIP"
                                    << "Prompt";
        QTest::newRow("Run it") << "RUNinTempFolder"
                                << "ModeForEXE"
                                << "Run";
        QTest::newRow("EXE prompt") << "EXEPrompt"
                                    << "ModeForEXE"
                                    << "Prompt";
    }
    void optionButtonsSetTheirOption() {
        QFETCH(QString, button);
        QFETCH(QString, key);
        QFETCH(QString, value);
        // Start from the other choice, so that the click changes something.
        ZipDeclare.ProgramOptions.UseLastFile = value != QLatin1String("true");
        ZipDeclare.ProgramOptions.ModeForZIP = QStringLiteral("x");
        ZipDeclare.ProgramOptions.ModeForEXE = QStringLiteral("x");
        open();
        // Page 0 holds the UseLastFile buttons and page 2 the mode buttons. click would also
        // switch pages on its own.
        m_dialog->TabStrip1->setCurrentIndex(key == QLatin1String("UseLastFile") ? 0 : 2);
        click(button.toLatin1().constData());
        QVERIFY(control<QRadioButton>(button.toLatin1().constData())->isChecked());
        // The bool option is turned into "true" or "false", so one comparison serves both kinds of
        // row.
        const QString actual =
            key == QLatin1String("UseLastFile")
                ? (ZipDeclare.ProgramOptions.UseLastFile ? QStringLiteral("true")
                                                         : QStringLiteral("false"))
                : textOf(key);
        QCOMPARE(actual, value);
    }

    void levelNames_data() {
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("name");
        // Levels 0, 1 and 9 have names of their own, and levels 2 to 8 share the medium name.
        QTest::newRow("0") << 0 << "Storing Only";
        QTest::newRow("1") << 1 << "Fastest Speed/Lowest Compression";
        for (int level = 2; level <= 8; ++level) {
            QTest::newRow(qPrintable(QString::number(level)))
                << level << "Medium Speed/Medium Compression";
        }
        QTest::newRow("9") << 9 << "Slowest Speed/Highest Compression";
    }
    void levelNames() {
        QFETCH(int, level);
        QFETCH(QString, name);
        open();
        auto *bar = control<QScrollBar>("RatioScroll");
        QVERIFY(bar);
        QCOMPARE(bar->minimum(), 0);
        QCOMPARE(bar->maximum(), 9);
        // A scroll bar emits valueChanged only when its value changes, so the bar is first moved
        // off the target: to 1 for level 0, to 0 for any other. The second move then sets both the
        // label and CompressionRatio.
        bar->setValue(level == 0 ? 1 : 0);
        bar->setValue(level);
        QCOMPARE(control<QLabel>("CompressLabel")->text(), name);
        QCOMPARE(int(ZipDeclare.ProgramOptions.CompressionRatio), level);
    }

    void levelOutsideTheBarKeepsItsValueUntilTheBarMoves_data() {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("shown");
        QTest::addColumn<QString>("name");
        // The stored value lies outside 0 to 9. "shown" is where the bar clamps it (15 gives 9, -3
        // gives 0), and the label follows the bar, not the stored value.
        QTest::newRow("15") << 15 << 9 << "Slowest Speed/Highest Compression";
        QTest::newRow("-3") << -3 << 0 << "Storing Only";
    }
    void levelOutsideTheBarKeepsItsValueUntilTheBarMoves() {
        QFETCH(int, stored);
        QFETCH(int, shown);
        QFETCH(QString, name);
        // The file sets only PathOfProgram and CompressionRatio; every other option comes from
        // defaults.
        writeIni("[Options]\r\nPathOfProgram=C:\\PROG\\\r\nCompressionRatio=" +
                 QByteArray::number(stored) + "\r\n");
        LoadOptions();
        QCOMPARE(int(ZipDeclare.ProgramOptions.CompressionRatio), stored);
        MsgBoxHook boxes; // no message
        open();
        QCOMPARE(control<QScrollBar>("RatioScroll")->value(), shown);
        QCOMPARE(control<QLabel>("CompressLabel")->text(), name);
        // Opening the dialog does not write the clamped bar value back. CompressionRatio stays 15
        // (or -3), and Save writes it exactly as read.
        QCOMPARE(int(ZipDeclare.ProgramOptions.CompressionRatio), stored);
        press("Save");
        QVERIFY(fileBytes(m_ini).contains("CompressionRatio=" + QByteArray::number(stored)));

        // In a new dialog over the same options, only a real move of the bar replaces the stored
        // level, here with 4.
        open();
        control<QScrollBar>("RatioScroll")->setValue(4);
        QCOMPARE(int(ZipDeclare.ProgramOptions.CompressionRatio), 4);
    }

    void copyChecksEnableTheirFolderControls_data() {
        QTest::addColumn<QString>("check");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("key");
        QTest::newRow("ZIP") << "ZIPCopy"
                             << "ZIPFolder"
                             << "ZIPBrowse"
                             << "CopyZIP";
        QTest::newRow("EXE") << "EXECopy"
                             << "EXEFolder"
                             << "EXEBrowse"
                             << "CopyEXE";
    }
    void copyChecksEnableTheirFolderControls() {
        QFETCH(QString, check);
        QFETCH(QString, box);
        QFETCH(QString, button);
        QFETCH(QString, key);
        // With the copy option off, the folder box and its button both start disabled. The box
        // stays read-only even when enabled, so the folder can come only from the picker.
        flagOf(key) = false;
        open();
        m_dialog->TabStrip1->setCurrentIndex(2);
        auto *folder = control<QLineEdit>(box.toLatin1().constData());
        auto *change = control<QPushButton>(button.toLatin1().constData());
        QVERIFY(!folder->isEnabled());
        QVERIFY(!change->isEnabled());
        QVERIFY(folder->isReadOnly());
        // The first click turns the option on and enables both controls. The second click disables
        // them again, so enabling follows the check box both ways.
        click(check.toLatin1().constData());
        QVERIFY(flagOf(key));
        QVERIFY(folder->isEnabled());
        QVERIFY(change->isEnabled());
        click(check.toLatin1().constData());
        QVERIFY(!folder->isEnabled());
        QVERIFY(!change->isEnabled());
    }

    void defaultFoldersAreTakenAsTyped() {
        open();
        m_dialog->TabStrip1->setCurrentIndex(3);
        auto *archives = control<QLineEdit>("DefaultFolder");
        auto *extract = control<QLineEdit>("ExtractFolder");
        QVERIFY(!archives->isReadOnly());
        archives->selectAll();
        // Typing replaces the selection, and the option is updated on each keystroke. The folder
        // is taken exactly as typed, leading and trailing blanks included, unlike the password.
        QTest::keyClicks(archives, QStringLiteral(" C:\\WORK "));
        QCOMPARE(ZipDeclare.ProgramOptions.DefaultDirectory, QStringLiteral(" C:\\WORK "));
        archives->selectAll();
        QTest::keyClicks(archives, QStringLiteral("C:\\WORK"));
        extract->selectAll();
        QTest::keyClicks(extract, QStringLiteral("C:\\WORK\\UNZ"));
        QCOMPARE(ZipDeclare.ProgramOptions.DefaultDirectory, QStringLiteral("C:\\WORK"));
        QCOMPARE(ZipDeclare.ProgramOptions.DefaultExtractDirectory,
                 QStringLiteral("C:\\WORK\\UNZ"));
        // Save writes both folders as typed, each line ending in CRLF.
        press("Save");
        const QByteArray bytes = fileBytes(m_ini);
        QVERIFY(bytes.contains("DefaultDirectory=C:\\WORK\r\n"));
        QVERIFY(bytes.contains("DefaultExtractDirectory=C:\\WORK\\UNZ\r\n"));
    }

    void folderPickers_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("page");
        // "page" is the tab holding the button, "box" is the text box that shows the folder, and
        // "key" is the option it sets. The temporary folder is on page 0, the download folders on
        // page 2 and the default folders on page 3.
        QTest::newRow("temporary folder") << "Browse"
                                          << "Select the New location for the Temporary Folder"
                                          << "TempFileLocationText"
                                          << "TempDir" << 0;
        QTest::newRow("ZIP downloads")
            << "ZIPBrowse"
            << "Select the Folder to which you wish to move the ZIP files you Download"
            << "ZIPFolder"
            << "ZIPFolder" << 2;
        QTest::newRow("EXE downloads") << "EXEBrowse"
                                       << "Select the Folder to which you wish to move the "
                                          "Self-Extracting EXE files you Download"
                                       << "EXEFolder"
                                       << "EXEFolder" << 2;
        QTest::newRow("archives") << "Change1"
                                  << "Select the New Folder for your ZIP files"
                                  << "DefaultFolder"
                                  << "DefaultDirectory" << 3;
        QTest::newRow("extraction") << "Change2"
                                    << "Select the New default location for Un-Zipping Files"
                                    << "ExtractFolder"
                                    << "DefaultExtractDirectory" << 3;
    }
    void folderPickers() {
        QFETCH(QString, button);
        QFETCH(QString, prompt);
        QFETCH(QString, box);
        QFETCH(QString, key);
        QFETCH(int, page);
        const QByteArray name = button.toLatin1();
        open();
        m_dialog->TabStrip1->setCurrentIndex(page);
        auto *text = control<QLineEdit>(box.toLatin1().constData());
        const QString before = textOf(key);
        {
            // The hook is scoped, so the cancelled picker's record is checked and the hook removed
            // before the second picker is set up.
            FileDialogHook picker;
            picker.cancel();
            click(name.constData());
            QCOMPARE(picker.shown().size(), 1);
            QCOMPARE(picker.shown()[0].title, prompt);
            QCOMPARE(picker.shown()[0].kind, FileDialogRecord::PickFolder);
        }
        // Cancelling sets BrowseCancelled and leaves both the option and its box as they were.
        QVERIFY(ZipDeclare.BrowseCancelled);
        QCOMPARE(textOf(key), before);
        QCOMPARE(text->text(), before);

        // The chosen folder must exist on disk, and the picker is given its host path.
        QVERIFY(QDir().mkpath(hostOf(QStringLiteral("C:\\WORK\\PICK"))));
        FileDialogHook picker;
        picker.choose(hostOf(QStringLiteral("C:\\WORK\\PICK")));
        click(name.constData());
        QVERIFY(!ZipDeclare.BrowseCancelled);
        // The result comes back as a Windows path ending in a backslash, "C:\WORK\PICK\", and both
        // the option and the box take it.
        QCOMPARE(ZipDeclare.BrowseResult, QStringLiteral("C:\\WORK\\PICK\\"));
        QCOMPARE(textOf(key), QStringLiteral("C:\\WORK\\PICK\\"));
        QCOMPARE(text->text(), QStringLiteral("C:\\WORK\\PICK\\"));
    }

    // ---- The buttons and the close box ------------------------------------------------------

    void saveWritesEveryKeyInOrderAndLoadReadsThemBack() {
        open();
        // Each edit moves one option off its default. The ratio goes to 0, the temporary file on,
        // start-up to "Nothing", hidden files off, folder names on and encryption on with a
        // password. ZIP files are set to run the program, EXE files to run, ZIP copying off and
        // renaming on.
        control<QScrollBar>("RatioScroll")->setValue(0);
        click("TempFileCheck");
        click("UseLast(1)");
        m_dialog->TabStrip1->setCurrentIndex(1);
        click("IncludeHiddenCheck");
        click("IncludeFolderCheck");
        click("Encrypt");
        QTest::keyClicks(control<QLineEdit>("PasswordText"), QStringLiteral("my pass"));
        m_dialog->TabStrip1->setCurrentIndex(2);
        click("RunBW");
        click("RUNinTempFolder");
        click("ZIPCopy");
        click("Rename");
        // The options are captured before Save, to compare later with what a fresh load reads from
        // the file.
        const QStringList edited = snapshot();
        press("Save");
        QVERIFY(!m_dialog->isVisible());
        QCOMPARE(int(ZipDeclare.ProgramOptions.CompressionRatio), 0); // "999" only in the file

        QStringList lines = QString::fromUtf8(fileBytes(m_ini)).split(QStringLiteral("\r\n"));
        // The password line is found by pattern. A positive index means it is not the section
        // header.
        const int password = int(lines.indexOf(QRegularExpression(QStringLiteral("Password=.*"))));
        QVERIFY(password > 0);
        // mid(9) drops the nine characters of "Password=". What follows must be in protected form,
        // and the clear text must not appear anywhere in the file.
        const QString stored = lines[password].mid(9);
        QVERIFY(platform::isProtectedSecret(stored));
        QVERIFY(!fileBytes(m_ini).contains("my pass"));
        // The protected value is replaced by a fixed text, so the remaining lines can be compared
        // exactly.
        lines[password] = QStringLiteral("Password=<protected>");
        // Every key is written in table order under two sections. The empty strings come from the
        // blank line closing the first section and from the final CRLF. Options the test did not
        // touch keep their defaults, such as TempDir=C:\PROG\temp\.
        const QStringList expected = {"[Options]",
                                      "PathOfProgram=C:\\PROG\\",
                                      "CompressionRatio=999",
                                      "TemporaryFile=true",
                                      "UseLastFile=false",
                                      "TempDir=C:\\PROG\\temp\\",
                                      "IncludeDirectories=true",
                                      "IncludeHidden=false",
                                      "IncludeFolderName=true",
                                      "DefaultDirectory=C:\\PROG\\archives\\",
                                      "DefaultExtractDirectory=C:\\PROG\\unzipped\\",
                                      "EncryptFiles=true",
                                      "Password=<protected>",
                                      "",
                                      "[Kestrova]",
                                      "ModeForZIP=Runbrannoway",
                                      "ModeForEXE=Run",
                                      "CopyEXE=true",
                                      "CopyZIP=false",
                                      "EXEFolder=c:\\downloads\\exe\\",
                                      "ZIPFolder=c:\\downloads\\zip\\",
                                      "RenameOption=true",
                                      ""};
        QCOMPARE(lines, expected);
        // Applied: the engine encrypts with the password, stores only.
        QCOMPARE(m_main->engine.EntryPassword(), QStringLiteral("my pass"));
        QCOMPARE(m_main->engine.PackingLevel(), 0);
        // The engine's scratch-file setting is true after the temporary-file box was checked.
        QCOMPARE(m_main->engine.UseScratchFile(), true);

        // Clearing the options first makes every compared value come from the file just written.
        ZipDeclare.ProgramOptions = {};
        LoadOptions();
        QStringList reread = snapshot();
        // The window position is not the dialog's: it comes out centred either way.
        QCOMPARE(reread.mid(3), edited.mid(3));
        QCOMPARE(reread[0], edited[0]);
    }

    void dontSaveAppliesAndLeavesTheFileAsItWas() {
        // The file holds a comment line and a FileHistory section that the options do not cover.
        // Don't Save must leave all of it byte for byte.
        writeIni("; kept as it is\r\n[Options]\r\nPathOfProgram=C:\\PROG\\\r\nCompressionRatio=4"
                 "\r\n[FileHistory]\r\nLastOpenFile=C:\\A.ZIP\r\n");
        LoadOptions();
        const QByteArray before = fileBytes(m_ini);
        open();
        control<QScrollBar>("RatioScroll")->setValue(8);
        m_dialog->TabStrip1->setCurrentIndex(1);
        click("Encrypt");
        QTest::keyClicks(control<QLineEdit>("PasswordText"), QStringLiteral("pw"));
        press("DontSave");
        QVERIFY(!m_dialog->isVisible());
        QCOMPARE(fileBytes(m_ini), before);
        // The new level 8 is in memory and in the engine, while the file still says 4.
        QCOMPARE(int(ZipDeclare.ProgramOptions.CompressionRatio), 8);
        QCOMPARE(m_main->engine.PackingLevel(), 8);
        QCOMPARE(m_main->engine.EntryPassword(), QStringLiteral("pw"));
    }

    void cancelRestoresTheFilesValues() {
        writeIni("[Options]\r\nPathOfProgram=C:\\PROG\\\r\nCompressionRatio=3\r\n"
                 "EncryptFiles=false\r\n[Kestrova]\r\nModeForZIP=Decompress\r\n");
        LoadOptions();
        const QStringList fromFile = snapshot();
        const QByteArray before = fileBytes(m_ini);
        open();
        control<QScrollBar>("RatioScroll")->setValue(9);
        click("TempFileCheck");
        // Set Defaults answered Yes overwrites the options in memory, seen in ModeForZIP turning
        // "Prompt". Cancel must undo that as well as the earlier edits.
        MsgBoxHook boxes;
        boxes.answer(vb::vbYes);
        press("SetDefaults");
        QCOMPARE(ZipDeclare.ProgramOptions.ModeForZIP, QStringLiteral("Prompt"));
        QTest::keyClick(m_dialog.get(), Qt::Key_Escape); // Esc is Cancel
        QVERIFY(!m_dialog->isVisible());
        // (The window position, not the dialog's, is centred again for the window's size.)
        QCOMPARE(snapshot().mid(3), fromFile.mid(3));
        QCOMPARE(fileBytes(m_ini), before);
        // The engine gets the file's level 3 back, not the 9 from the bar.
        QCOMPARE(m_main->engine.PackingLevel(), 3);
    }

    void closeBoxKeepsAndAppliesTheEditsAndWritesNothing() {
        open();
        m_dialog->TabStrip1->setCurrentIndex(1);
        click("Encrypt");
        QTest::keyClicks(control<QLineEdit>("PasswordText"), QStringLiteral("secret"));
        control<QScrollBar>("RatioScroll")->setValue(2);
        // close() returns true when the close is accepted. No file is created, since none existed
        // before.
        QVERIFY(m_dialog->close());
        QVERIFY(!m_dialog->isVisible());
        QVERIFY(!QFile::exists(m_ini));
        QVERIFY(ZipDeclare.ProgramOptions.EncryptFiles);
        QCOMPARE(m_main->engine.EntryPassword(), QStringLiteral("secret"));
        QCOMPARE(m_main->engine.PackingLevel(), 2);
        QVERIFY(!m_main->Encrypting->pixmap().isNull()); // the padlock tells the truth
    }

    void padlockAfterEveryWayOut_data() {
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("padlock");
        // Save, Don't Save and the close box keep encryption on and show the padlock. Cancel
        // returns to the options as they were at opening, with encryption off, so the picture
        // goes.
        QTest::newRow("Save") << "Save" << true;
        QTest::newRow("Don't Save") << "DontSave" << true;
        QTest::newRow("close box") << "close" << true;
        QTest::newRow("Cancel") << "Cancel" << false; // the file has no encryption
    }
    void padlockAfterEveryWayOut() {
        QFETCH(QString, way);
        QFETCH(bool, padlock);
        // The label starts with a picture, so the Cancel row shows that the picture is cleared and
        // not merely never set.
        m_main->Encrypting->setPixmap(QPixmap(8, 8));
        open();
        m_dialog->TabStrip1->setCurrentIndex(1);
        click("Encrypt");
        QTest::keyClicks(control<QLineEdit>("PasswordText"), QStringLiteral("pw"));
        if (way == QLatin1String("close")) {
            m_dialog->close();
        } else {
            press(way.toLatin1().constData());
        }
        QVERIFY(!m_dialog->isVisible());
        QCOMPARE(!m_main->Encrypting->pixmap().isNull(), padlock);
        QCOMPARE(ZipDeclare.ProgramOptions.EncryptFiles, padlock);

        // And with encryption off, no picture.
        ZipDeclare.ProgramOptions.EncryptFiles = true;
        open();
        click("Encrypt");
        press("DontSave");
        QVERIFY(m_main->Encrypting->pixmap().isNull());
    }

    void setDefaultsNoChangesNothing() {
        writeIni("[Options]\r\nPathOfProgram=C:\\PROG\\\r\nCompressionRatio=2\r\n"
                 "UseLastFile=false\r\n[Kestrova]\r\nModeForZIP=Decompress\r\n");
        LoadOptions();
        const QStringList before = snapshot();
        open();
        MsgBoxHook boxes;
        // Answering No to the question changes nothing.
        boxes.answer(vb::vbNo);
        press("SetDefaults");
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes()[0].text,
                 QStringLiteral("This will set all options back to their original default values "
                                "are you sure you want to do this?"));
        // The question uses the Yes/No buttons and an icon value of 0.
        QCOMPARE(boxes.boxes()[0].buttonSet(), vb::vbYesNo);
        QCOMPARE(boxes.boxes()[0].icon(), 0);
        QCOMPARE(snapshot(), before);
        // The controls still show the file's values, e.g. "Nothing" for UseLastFile=false, and the
        // dialog stays open.
        QVERIFY(control<QRadioButton>("UseLast(1)")->isChecked());
        QVERIFY(m_dialog->isVisible());
    }

    void setDefaultsYesPutsTheDefaultsAndMakesOnlyTheMissingFolders() {
        // The file moves every option away from its default and puts all the folders under WORK.
        writeIni("[Options]\r\nPathOfProgram=C:\\PROG\\\r\nCompressionRatio=2\r\n"
                 "TemporaryFile=true\r\nUseLastFile=false\r\nTempDir=C:\\WORK\\\r\n"
                 "IncludeDirectories=false\r\nIncludeHidden=false\r\nIncludeFolderName=true\r\n"
                 "DefaultDirectory=C:\\WORK\\A\\\r\nDefaultExtractDirectory=C:\\WORK\\U\\\r\n"
                 "EncryptFiles=true\r\nPassword=kept\r\n[Kestrova]\r\nModeForZIP=Decompress\r\n"
                 "ModeForEXE=Run\r\nCopyZIP=false\r\nCopyEXE=false\r\nEXEFolder=C:\\WORK\\E\\\r\n"
                 "ZIPFolder=C:\\WORK\\Z\\\r\nRenameOption=true\r\n");
        LoadOptions();
        // The program's folders are gone; "c:\downloads\" and its zip folder are there, the
        // exe folder is not; the archive folder holds a file that must stay.
        for (const char *gone : {"C:\\PROG\\temp", "C:\\PROG\\unzipped"}) {
            QDir(hostOf(QLatin1String(gone))).removeRecursively();
        }
        QDir(hostOf(QStringLiteral("c:\\downloads\\exe"))).removeRecursively();
        QVERIFY(QDir().mkpath(hostOf(QStringLiteral("C:\\PROG\\archives"))));
        QVERIFY(QDir().mkpath(hostOf(QStringLiteral("c:\\downloads\\zip"))));
        QFile keep(hostOf(QStringLiteral("C:\\PROG\\archives")) + QStringLiteral("/keep.zip"));
        QVERIFY(keep.open(QIODevice::WriteOnly));
        keep.close();
        const QByteArray fileBefore = fileBytes(m_ini);
        // The engine is given the file's options, level 2 among them, before the dialog opens.
        // That makes it possible to see afterwards that Set Defaults applied nothing.
        ApplyZipOptions();

        open();
        MsgBoxHook boxes; // the question, and nothing else
        boxes.answer(vb::vbYes);
        press("SetDefaults");
        // Only the question is asked. Creating the missing folders raises no further box.
        QCOMPARE(boxes.boxes().size(), 1);

        // In the defaults the password is kept while encryption goes off, and the download folders
        // are spelled in lower case, as "c:\downloads\...".
        const QStringList expected = {"PathOfProgram=C:\\PROG\\",
                                      "CompressionRatio=6",
                                      "TemporaryFile=false",
                                      "UseLastFile=true",
                                      "TempDir=C:\\PROG\\temp\\",
                                      "IncludeDirectories=true",
                                      "IncludeHidden=true",
                                      "IncludeFolderName=false",
                                      "DefaultDirectory=C:\\PROG\\archives\\",
                                      "DefaultExtractDirectory=C:\\PROG\\unzipped\\",
                                      "EncryptFiles=false",
                                      "Password=kept",
                                      "ModeForZIP=Prompt",
                                      "ModeForEXE=Prompt",
                                      "CopyEXE=true",
                                      "CopyZIP=true",
                                      "EXEFolder=c:\\downloads\\exe\\",
                                      "ZIPFolder=c:\\downloads\\zip\\",
                                      "RenameOption=false"};
        QStringList actual = snapshot();
        // Index 2 is removed first. Removing index 1 first would move Ypos down to index 1, and
        // removeAt(2) would then take CompressionRatio instead.
        actual.removeAt(2); // Ypos
        actual.removeAt(1); // Xpos
        QCOMPARE(actual, expected);
        // All three missing folders are made. The archive folder already existed and still holds
        // keep.zip.
        for (const char *made : {"C:\\PROG\\temp", "C:\\PROG\\unzipped", "c:\\downloads\\exe"}) {
            QVERIFY2(platform::FolderExists(QLatin1String(made)), made);
        }
        QVERIFY(keep.exists());
        // The controls show the defaults; nothing was written or applied.
        QCOMPARE(control<QScrollBar>("RatioScroll")->value(), 6);
        QCOMPARE(control<QLabel>("CompressLabel")->text(),
                 QStringLiteral("Medium Speed/Medium Compression"));
        QVERIFY(control<QRadioButton>("UseLast(0)")->isChecked());
        QVERIFY(control<QRadioButton>("ZIPPrompt")->isChecked());
        QVERIFY(control<QRadioButton>("EXEPrompt")->isChecked());
        QVERIFY(!control<QCheckBox>("Encrypt")->isChecked());
        QCOMPARE(control<QLineEdit>("PasswordText")->text(), QStringLiteral("kept"));
        QCOMPARE(control<QLineEdit>("TempFileLocationText")->text(),
                 QStringLiteral("C:\\PROG\\temp\\"));
        // Set Defaults writes nothing to the file.
        QCOMPARE(fileBytes(m_ini), fileBefore);
        QCOMPARE(m_main->engine.PackingLevel(), 2); // the engine keeps what it was given
    }

    void unknownModeSelectsNothingAndIsSavedBackUnchanged() {
        // The file has only the mode section, with two strings that match no button.
        writeIni("[Kestrova]\r\nModeForZIP=Install please\r\nModeForEXE=Never\r\n");
        LoadOptions();
        open();
        // None of the five mode buttons is checked.
        for (const char *button :
             {"RunBW", "DecompressToFolder", "ZIPPrompt", "RUNinTempFolder", "EXEPrompt"}) {
            QVERIFY2(!control<QRadioButton>(button)->isChecked(), button);
        }
        // No button was clicked to replace the unknown strings, so Save writes them back
        // unchanged.
        press("Save");
        const QByteArray bytes = fileBytes(m_ini);
        QVERIFY(bytes.contains("ModeForZIP=Install please\r\n"));
        QVERIFY(bytes.contains("ModeForEXE=Never\r\n"));
    }

    void saveThatCannotWriteSaysSoAndKeepsTheOptionsInEffect() {
        // A settings file holding a NUL byte is taken for damaged: every write fails.
        writeIni(QByteArray("[Options]\r\nCompressionRatio=3\r\n\0garbage\r\n", 39));
        const QByteArray before = fileBytes(m_ini);
        open();
        control<QScrollBar>("RatioScroll")->setValue(7);
        MsgBoxHook boxes;
        boxes.answer(vb::vbOK);
        // Save reports one warning naming the settings file. It still closes the dialog and
        // applies level 7, and the file stays unchanged.
        press("Save");
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes()[0].text,
                 QStringLiteral("The options could not all be written to the settings file "
                                "BRANWY.INI. They are in effect until Brannoway is closed."));
        QCOMPARE(boxes.boxes()[0].icon(), vb::vbExclamation);
        QVERIFY(!m_dialog->isVisible());
        QCOMPARE(fileBytes(m_ini), before);
        QCOMPARE(m_main->engine.PackingLevel(), 7);
    }

    // ---- The password ------------------------------------------------------------------------

    void passwordBoxKeepsWhatIsTypedAndTheOptionIsTrimmed() {
        open();
        m_dialog->TabStrip1->setCurrentIndex(1);
        auto *box = control<QLineEdit>("PasswordText");
        QCOMPARE(box->echoMode(), QLineEdit::Password);
        box->setFocus();
        QTest::keyClicks(box, QStringLiteral(" my pass "));
        QCOMPARE(box->text(), QStringLiteral(" my pass "));
        // The cursor stands at 9, the length of " my pass ". The box is not rewritten while
        // typing, so the cursor does not jump; only the option is trimmed.
        QCOMPARE(box->cursorPosition(), 9);
        QCOMPARE(ZipDeclare.ProgramOptions.Password, QStringLiteral("my pass"));
        // An X typed at position 3 lands right after "my", the cursor moves to 4, and the option
        // becomes the new text trimmed.
        box->setCursorPosition(3);
        QTest::keyClicks(box, QStringLiteral("X"));
        QCOMPARE(box->text(), QStringLiteral(" myX pass "));
        QCOMPARE(box->cursorPosition(), 4);
        QCOMPARE(ZipDeclare.ProgramOptions.Password, QStringLiteral("myX pass"));
        emit box->editingFinished(); // leaving the box shows the password as taken
        QCOMPARE(box->text(), QStringLiteral("myX pass"));
    }

    void encryptionWithoutAPasswordIsNotTaken_data() {
        QTest::addColumn<QString>("way");
        QTest::newRow("Save") << "Save";
        QTest::newRow("Don't Save") << "DontSave";
        QTest::newRow("close box") << "close";
    }
    void encryptionWithoutAPasswordIsNotTaken() {
        QFETCH(QString, way);
        open();
        m_dialog->TabStrip1->setCurrentIndex(1);
        click("Encrypt");
        // Three blanks trim to an empty password while encryption is on.
        QTest::keyClicks(control<QLineEdit>("PasswordText"), QStringLiteral("   "));
        // Page 3 is shown before leaving, so the move back to page 1 can be seen.
        m_dialog->TabStrip1->setCurrentIndex(3);
        auto leave = [&] {
            if (way == QLatin1String("close")) {
                m_dialog->close();
            } else {
                press(way.toLatin1().constData());
            }
        };
        {
            // Each way out is refused with one warning. Afterwards the dialog stays open on page 1
            // with the password box focused, no file exists and the engine has no password.
            MsgBoxHook boxes;
            boxes.answer(vb::vbOK);
            leave();
            QCOMPARE(boxes.boxes().size(), 1);
            QCOMPARE(boxes.boxes()[0].text,
                     QStringLiteral("Encryption is on, but no password is set. Type the password "
                                    "to use, or clear \"Encrypt/Decrypt all files with a "
                                    "Password\"."));
            QCOMPARE(boxes.boxes()[0].icon(), vb::vbExclamation);
        }
        QVERIFY(m_dialog->isVisible());
        QCOMPARE(m_dialog->TabStrip1->currentIndex(), 1);
        QVERIFY(m_dialog->OptionsContainers[1]->isVisible());
        QCOMPARE(m_dialog->focusWidget(), static_cast<QWidget *>(m_dialog->PasswordText));
        QVERIFY(!QFile::exists(m_ini));
        QCOMPARE(m_main->engine.EntryPassword(), QString());

        // Typing "ok" after the blanks gives "   ok", which the option takes as "ok". The same way
        // out then succeeds.
        QTest::keyClicks(control<QLineEdit>("PasswordText"), QStringLiteral("ok"));
        leave();
        QVERIFY(!m_dialog->isVisible());
        QCOMPARE(m_main->engine.EntryPassword(), QStringLiteral("ok"));
    }

    void passwordOverEightyCharactersIsRefused() {
        open();
        m_dialog->TabStrip1->setCurrentIndex(1);
        auto *box = control<QLineEdit>("PasswordText");
        box->setText(QString(81, QChar(u'\u0416'))); // 81 times Cyrillic Zhe
        // Page 0 is shown before Save, so the refusal can be seen to switch to page 1.
        m_dialog->TabStrip1->setCurrentIndex(0);
        {
            MsgBoxHook boxes;
            boxes.answer(vb::vbOK);
            // 81 characters draw one warning. The dialog stays open, and nothing is written.
            press("Save");
            QCOMPARE(boxes.boxes().size(), 1);
            QCOMPARE(boxes.boxes()[0].text,
                     QStringLiteral("The password must not be more than 80 characters long."));
        }
        QVERIFY(m_dialog->isVisible());
        QCOMPARE(m_dialog->TabStrip1->currentIndex(), 1);
        QVERIFY(!QFile::exists(m_ini));
        // Exactly 80 characters are accepted and Save closes the dialog.
        box->setText(QString(80, QChar(u'\u0416')));
        press("Save");
        QVERIFY(!m_dialog->isVisible());
    }

    void anyAcceptedPasswordSurvivesSaveAndLoad_data() {
        QTest::addColumn<QString>("password");
        // 80 characters of four bytes each in UTF-8: the longest protected form.
        QString ideographs;
        // Each code point from U+20000 on takes two UTF-16 units, so this string counts 80
        // characters in 160 QChars.
        for (char32_t c = 0x20000; c < 0x20000 + 80; ++c) {
            ideographs += QString::fromUcs4(&c, 1);
        }
        QTest::newRow("80 CJK extension B ideographs") << ideographs;
        // Each Devanagari letter is one UTF-16 unit and three UTF-8 bytes.
        QTest::newRow("80 Devanagari letters") << QString(80, QChar(u'\u0915'));
        // The mixed row starts with a Cyrillic letter, a CJK ideograph, a blank, Arabic letters
        // and another blank. It then repeats "ñ😀" and is cut to 79 code points. The "!" makes 80
        // and keeps the blanks inside, so trimming leaves it unchanged.
        QList<uint> mixed = QStringLiteral("Ж漢 عربي ").toUcs4();
        while (mixed.size() < 79) {
            mixed += QStringLiteral("ñ😀").toUcs4();
        }
        mixed.resize(79);
        QTest::newRow("mixed scripts with blanks inside")
            << QString::fromUcs4(reinterpret_cast<const char32_t *>(mixed.constData()),
                                 mixed.size()) +
                   QStringLiteral("!");
        QTest::newRow("plain ASCII") << QStringLiteral("correct horse battery staple");
    }
    void anyAcceptedPasswordSurvivesSaveAndLoad() {
        QFETCH(QString, password);
        // The limit is counted in code points, so the 80 ideographs sit exactly at it.
        QVERIFY(password.toUcs4().size() <= NewOptions::PasswordLimit);
        open();
        m_dialog->TabStrip1->setCurrentIndex(1);
        click("Encrypt");
        control<QLineEdit>("PasswordText")->setText(password);
        press("Save");
        QVERIFY(!m_dialog->isVisible());
        // The password must not appear in clear anywhere in the file.
        QVERIFY(!QString::fromUtf8(fileBytes(m_ini)).contains(password));

        ZipDeclare.ProgramOptions = {};
        // Both globals are cleared, so the password comes only from reading the file again and
        // turning the stored form back into text.
        Win32ini = {};
        LoadOptions();
        QCOMPARE(ZipDeclare.ProgramOptions.Password, password.trimmed());
        QVERIFY(!ZipDeclare.PasswordUnreadable);
        ApplyZipOptions();
        QCOMPARE(m_main->engine.EntryPassword(), password.trimmed());
    }

    void storedPasswordThatCannotBeReadStopsEveryAdd() {
        // Protected by another user (or damaged): it cannot be turned back into the password.
        const QString foreign =
            QStringLiteral("{BRWPROT1}") + QString(120, QLatin1Char('A')); // authenticates never
        writeIni("[Options]\r\nEncryptFiles=true\r\nPassword=" + foreign.toLatin1() + "\r\n");
        LoadOptions();
        // The load marks the password unreadable and leaves the option empty instead of keeping
        // the stored text.
        QVERIFY(ZipDeclare.PasswordUnreadable);
        QCOMPARE(ZipDeclare.ProgramOptions.Password, QString());
        {
            MsgBoxHook boxes;
            boxes.answer(vb::vbOK);
            // With encryption on, the check before adding refuses and shows one warning.
            QVERIFY(!PasswordReadyForAdding());
            QCOMPARE(boxes.boxes().size(), 1);
            QCOMPARE(boxes.boxes()[0].text,
                     QStringLiteral("The stored password could not be read; set it again in "
                                    "Options."));
            QCOMPARE(boxes.boxes()[0].icon(), vb::vbExclamation);
        }
        // Without encryption the password is not needed.
        ZipDeclare.ProgramOptions.EncryptFiles = false;
        {
            MsgBoxHook none;
            // With encryption off the check passes, and no box is expected.
            QVERIFY(PasswordReadyForAdding());
        }
        ZipDeclare.ProgramOptions.EncryptFiles = true;
        // Typing a password in the options puts it right.
        open();
        m_dialog->TabStrip1->setCurrentIndex(1);
        // Encrypt is already on, so it is not clicked. Typing in the password box clears the
        // unreadable mark at once, before Save.
        QTest::keyClicks(control<QLineEdit>("PasswordText"), QStringLiteral("new one"));
        QVERIFY(!ZipDeclare.PasswordUnreadable);
        press("Save");
        MsgBoxHook none;
        QVERIFY(PasswordReadyForAdding());
        // Reloading reads back the newly stored password and raises no mark.
        LoadOptions();
        QVERIFY(!ZipDeclare.PasswordUnreadable);
        QCOMPARE(ZipDeclare.ProgramOptions.Password, QStringLiteral("new one"));
    }

    // ---- The temporary folder ----------------------------------------------------------------

    // The programs delete nothing of the temporary folder but their own work folders: any
    // folder of the user's is taken as it is, without a question, and keeps what it holds;
    // folders of the system, the program and the options are refused.
    void temporaryFolderChoice_data() {
        QTest::addColumn<QString>("folder");  // Windows path; "<home>" for the home folder
        QTest::addColumn<QString>("content"); // "", "file", "install", "marker"
        QTest::addColumn<bool>("taken");
        // The "taken" rows are the user's folders, whatever they hold, and the default temporary
        // folder. Refused are drive roots, the Windows folder and its sub-folders, the home
        // folder, the program folder and its sub-folders, each folder the options name, and a
        // folder holding the work-folder marker file.
        QTest::newRow("an empty folder") << "C:\\WORK\\T"
                                         << "" << true;
        QTest::newRow("a folder with files") << "C:\\WORK\\T"
                                             << "file" << true;
        QTest::newRow("a folder with only a sub-folder install-1") << "C:\\WORK\\T"
                                                                   << "install" << true;
        QTest::newRow("the default temporary folder") << "C:\\PROG\\temp"
                                                      << "" << true;
        QTest::newRow("drive C: root") << "C:\\"
                                       << "" << false;
        QTest::newRow("drive Z: root") << "Z:\\"
                                       << "" << false;
        QTest::newRow("the Windows folder") << "C:\\WINDOWS"
                                            << "" << false;
        QTest::newRow("a folder in the Windows folder") << "C:\\WINDOWS\\SYSTEM"
                                                        << "" << false;
        QTest::newRow("the home folder") << "<home>"
                                         << "" << false;
        QTest::newRow("the program folder") << "C:\\PROG"
                                            << "" << false;
        QTest::newRow("a folder in the program folder") << "C:\\PROG\\data"
                                                        << "file" << false;
        QTest::newRow("the archive folder") << "C:\\PROG\\archives"
                                            << "" << false;
        QTest::newRow("the extraction folder typed without \\") << "C:\\WORK\\UNZ"
                                                                << "" << false;
        QTest::newRow("the ZIP download folder") << "c:\\downloads\\zip"
                                                 << "" << false;
        QTest::newRow("the EXE download folder") << "C:\\DOWNLOADS\\EXE"
                                                 << "" << false;
        QTest::newRow("a work folder") << "C:\\WORK\\kestrova-1"
                                       << "marker" << false;
    }
    void temporaryFolderChoice() {
        QFETCH(QString, folder);
        QFETCH(QString, content);
        QFETCH(bool, taken);
        // The extraction folder is set without a trailing backslash, so the "C:\WORK\UNZ" row
        // checks that the comparison ignores it.
        ZipDeclare.ProgramOptions.DefaultExtractDirectory = QStringLiteral("C:\\WORK\\UNZ");
        QVERIFY(QDir().mkpath(hostOf(QStringLiteral("C:\\WORK\\UNZ"))));
        const QString host = folder == QLatin1String("<home>") ? m_home.path() : hostOf(folder);
        QVERIFY(QDir().mkpath(host));
        // "install" puts a file in a sub-folder named install-1, and "marker" writes the file
        // ".work-folder"; an empty content leaves the folder empty.
        const QString file = content == QLatin1String("file")      ? host + "/notes.txt"
                             : content == QLatin1String("install") ? host + "/install-1/a.txt"
                             : content == QLatin1String("marker")  ? host + "/.work-folder"
                                                                   : QString();
        if (!file.isEmpty()) {
            QVERIFY(QDir().mkpath(QFileInfo(file).path()));
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content == QLatin1String("marker") ? "kestrova 1\n" : "the user's");
        }
        const QString before = ZipDeclare.ProgramOptions.TempDir;
        open();
        FileDialogHook picker;
        // The picker returns the host path. Only when the folder must be refused is one OK
        // scripted, for the warning.
        picker.choose(host);
        MsgBoxHook boxes;
        if (!taken) {
            boxes.answer(vb::vbOK);
        }
        click("Browse");
        // The expected value is the Windows form of the host path with one trailing backslash.
        // "C:\" already ends with one and is left as it is.
        QString chosen = platform::toWindowsPath(host);
        if (!chosen.endsWith(QLatin1Char('\\'))) {
            chosen += QLatin1Char('\\');
        }
        if (taken) {
            QCOMPARE(boxes.boxes().size(), 0);
        } else {
            QCOMPARE(boxes.boxes().size(), 1);
            QVERIFY(boxes.boxes()[0].text.startsWith(QStringLiteral("The folder ") + chosen +
                                                     QStringLiteral(" cannot be the temporary "
                                                                    "folder.")));
        }
        // A refused folder leaves the option and the box as they were, and a taken one replaces
        // both without any question.
        QCOMPARE(ZipDeclare.ProgramOptions.TempDir, taken ? chosen : before);
        QCOMPARE(control<QLineEdit>("TempFileLocationText")->text(), taken ? chosen : before);
        // Whatever the folder held is still there, in every row.
        if (!file.isEmpty()) {
            QVERIFY(QFile::exists(file));
        }
    }

    void saveRefusesATemporaryFolderMadeTheArchiveFolder() {
        open();
        m_dialog->TabStrip1->setCurrentIndex(3);
        auto *archives = control<QLineEdit>("DefaultFolder");
        archives->setText(QStringLiteral("c:\\prog\\TEMP")); // the temporary folder, spelt apart
        MsgBoxHook boxes;
        boxes.answer(vb::vbOK);
        // Save checks the temporary folder against the other folders once more. Letter case is
        // ignored, and the warning quotes the temporary folder as stored, "C:\PROG\temp\", not as
        // typed. The dialog returns to page 0, which holds that folder, and writes nothing.
        press("Save");
        QCOMPARE(boxes.boxes().size(), 1);
        QVERIFY(boxes.boxes()[0].text.startsWith(
            QStringLiteral("The folder C:\\PROG\\temp\\ cannot be the temporary folder.")));
        QVERIFY(m_dialog->isVisible());
        QCOMPARE(m_dialog->TabStrip1->currentIndex(), 0);
        QVERIFY(!QFile::exists(m_ini));
    }
};

// Creates the application object and runs every private slot, calling init before each test and
// cleanup after it.
QTEST_MAIN(TestNewOptions)
#include "tst_newoptions.moc"
