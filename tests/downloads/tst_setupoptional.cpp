// The setup screen and what its three steps set up on the user's desktop, in a home folder of
// the test's own (HOME and XDG_* point into it; the real desktop is never touched): launchers
// with their icon, the entries that open ZIP files and their verbs, the default set with
// xdg-mime, the New Document template, the download handler for the browser; every entry
// valid for desktop-file-validate and read back; a program folder with blanks; nothing without
// a box ticked; a second run changes nothing; a step that fails says so and which part failed;
// the commands of Kestrova's two entries run as a file manager runs them.

#include "core/ZipDeclare.h"
#include "downloads/DesktopIntegration.h"
#include "downloads/SetupOptional.h"
#include "form_runtime/MsgBox.h"
#include "platform/DesktopOpen.h"
#include "platform/ProgramLinks.h"
#include "platform/Registry.h"
#include "platform/Shell.h"
#include "platform/WinPath.h"
#include "support/OtherPrograms.h"

#include <QApplication>
#include <QCheckBox>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using form_runtime::MsgBoxHook;
using form_runtime::MsgBoxRecord;
using form_runtime::textsOf;

namespace {

// The program folder: blanks in the path, links to both programs.
const QString P = QStringLiteral("C:\\Program Files\\Brannoway\\");

QTemporaryDir *home = nullptr; // the test's home folder, for the whole run

QString homePath(const QString &relative = {}) {
    return relative.isEmpty() ? home->path() : home->filePath(relative);
}
QString desktopPath() {
    return homePath(QStringLiteral("Bureau à moi"));
}
QString templatesPath() {
    return homePath(QStringLiteral("Modèles"));
}
QString applicationsPath() {
    return homePath(QStringLiteral(".local/share/applications"));
}

// HOME and the XDG folders in a temporary folder, and no desktop session named, so that
// xdg-mime keeps to the freedesktop files. Done before the application starts. (No blank in
// the home folder's own path: xdg-user-dir does not find user-dirs.dirs below such a folder;
// the desktop and templates folders have blanks and accents.)
void sandbox() {
    home = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/setup-home-XXXXXX"));
    const QByteArray root = home->path().toUtf8();
    qputenv("HOME", root);
    qputenv("XDG_CONFIG_HOME", root + "/.config");
    qputenv("XDG_DATA_HOME", root + "/.local/share");
    qputenv("XDG_CACHE_HOME", root + "/.cache");
    qputenv("XDG_STATE_HOME", root + "/.local/state");
    for (const char *name :
         {"XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
          "GNOME_DESKTOP_SESSION_ID", "MATE_DESKTOP_SESSION_ID", "XDG_DATA_DIRS"}) {
        qunsetenv(name);
    }
}

// The user's special folders, as xdg-user-dirs-update writes them.
void writeUserDirs(bool withTemplates) {
    QDir().mkpath(homePath(QStringLiteral(".config")));
    QFile dirs(homePath(QStringLiteral(".config/user-dirs.dirs")));
    QVERIFY(dirs.open(QIODevice::WriteOnly | QIODevice::Truncate));
    dirs.write("XDG_DESKTOP_DIR=\"$HOME/Bureau à moi\"\n");
    if (withTemplates) {
        dirs.write("XDG_TEMPLATES_DIR=\"$HOME/Modèles\"\n");
    }
}

// Every file below the home folder (the test's links to the programs aside), with its contents.
QMap<QString, QByteArray> filesUnderHome() {
    QMap<QString, QByteArray> files;
    QDirIterator it(homePath(), QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        files.insert(QDir(homePath()).relativeFilePath(path),
                     file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)"));
    }
    return files;
}

struct ToolAnswer {
    int code = -1;
    QString output;
};

ToolAnswer run(const QString &program, const QStringList &arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAll()).trimmed()};
}

// The keys of a desktop entry's main group, as text.
QMap<QString, QString> keysOf(const QString &path) {
    QMap<QString, QString> keys;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return keys;
    }
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    if (lines.value(0) != QStringLiteral("[Desktop Entry]")) {
        return keys;
    }
    for (const QString &line : lines.mid(1)) {
        const qsizetype equals = line.indexOf(u'=');
        if (equals > 0) {
            keys.insert(line.left(equals), line.mid(equals + 1));
        }
    }
    return keys;
}

// Checks that path is a valid desktop entry and returns the command it runs for file.
QStringList commandOf(const QString &path, const QString &file) {
    const ToolAnswer valid =
        run(QStringLiteral("desktop-file-validate"), {QStringLiteral("--no-hints"), path});
    if (valid.code != 0 || !valid.output.isEmpty()) {
        qWarning().noquote() << "desktop-file-validate" << path << valid.output;
        return {};
    }
    const auto entry = platform::desktop::readDesktopEntry(path);
    return entry ? platform::desktop::commandFor(*entry, file) : QStringList();
}

} // namespace

class TestSetupOptional : public QObject {
    Q_OBJECT

    QString m_brannoway; // host paths of the programs' links in the program folder
    QString m_kestrova;
    QStringList m_prefixWords; // what starts a program on the test's machine

    // Runs the setup screen with the given boxes ticked and Done; returns the boxes shown.
    QList<MsgBoxRecord> done(bool icons, bool shell, bool browser) {
        MsgBoxHook boxes;
        for (int i = 0; i < int(icons) + int(shell) + int(browser); ++i) {
            boxes.answer(vb::vbOK);
        }
        SetupOptional setup;
        setup.show();
        setup.CreateIcons->setChecked(icons);
        setup.ShellIntegration->setChecked(shell);
        setup.ConfigureNetscape->setChecked(browser);
        setup.DoneButton->click();
        if (setup.isVisible()) {
            qWarning("the setup screen stayed open after Done");
            return {};
        }
        return boxes.boxes();
    }

private slots:
    void initTestCase() {
        const QString programs = platform::toHostPath(P);
        QVERIFY(QDir().mkpath(programs));
        for (const QString &name : {QStringLiteral("brannoway"), QStringLiteral("kestrova")}) {
            const QString built =
                QFileInfo(platform::toHostPath(QStringLiteral("C:\\BRANWY\\") + name))
                    .symLinkTarget();
            QVERIFY2(!built.isEmpty(), qPrintable(name));
            QFile::remove(programs + u'/' + name);
            QVERIFY(QFile::link(built, programs + u'/' + name));
        }
        // The programs live in P on this machine: its links are the ones that stand for them.
        platform::declareProgramLinks(P, {QStringLiteral("brannoway"), QStringLiteral("kestrova")});
        m_brannoway = programs + QStringLiteral("/brannoway");
        m_kestrova = programs + QStringLiteral("/kestrova");
        m_prefixWords = {QStringLiteral("env"),
                         QStringLiteral("BRANNOWAY_PREFIX=") + platform::prefixPath()};
        QVERIFY(platform::prefixPath() != platform::defaultPrefixPath());
    }

    void init() {
        QDir(homePath()).removeRecursively();
        QVERIFY(QDir().mkpath(homePath()));
        writeUserDirs(true);
        QFile::remove(platform::hiveFilePath(platform::HKEY_CLASSES_ROOT));
        QFile::remove(platform::hiveFilePath(platform::HKEY_CURRENT_USER));
        platform::setShortcutFolders({}, {});
        core::ZipDeclare = {};
        core::ZipDeclare.ProgramOptions.PathOfProgram = P;
    }

    void theScreen() {
        SetupOptional setup;
        QCOMPARE(setup.windowTitle(), QStringLiteral("Setup Optional Components"));
        QVERIFY(setup.windowFlags() & Qt::WindowCloseButtonHint);
        QVERIFY(!(setup.windowFlags() & Qt::WindowMinMaxButtonsHint));
        QVERIFY(setup.isModal());
        QCOMPARE(setup.Label1->text(),
                 QStringLiteral("Use this Screen to Setup or Re-Setup any of the optional "
                                "Components that were available at installation."));
        QCOMPARE(setup.CreateIcons->text(),
                 QStringLiteral("Create Icons on the Desktop and Start Menu."));
        QCOMPARE(setup.ShellIntegration->text(),
                 QStringLiteral("Setup Shell Integration (Explorer)."));
        QCOMPARE(setup.ConfigureNetscape->text(),
                 QStringLiteral("Configure Netscape Navigator / Communicator for the Drovanel."));
        for (QCheckBox *box :
             {setup.CreateIcons, setup.ShellIntegration, setup.ConfigureNetscape}) {
            QVERIFY(!box->isChecked());
            QVERIFY2(box->sizeHint().width() <= box->width(), qPrintable(box->text())); // whole
        }
        QCOMPARE(setup.DoneButton->text(), QStringLiteral("Done"));
        QVERIFY(setup.DoneButton->isDefault());
    }

    // Done with nothing ticked, and the close box with everything ticked: nothing is written,
    // nothing is said.
    void nothingWithoutABoxTicked() {
        const auto before = filesUnderHome();
        QVERIFY(done(false, false, false).isEmpty());

        MsgBoxHook boxes;
        SetupOptional setup;
        setup.show();
        setup.CreateIcons->setChecked(true);
        setup.ShellIntegration->setChecked(true);
        setup.ConfigureNetscape->setChecked(true);
        QVERIFY(setup.close());
        QVERIFY(boxes.boxes().isEmpty());

        QCOMPARE(filesUnderHome(), before);
        QVERIFY(!QFile::exists(platform::hiveFilePath(platform::HKEY_CLASSES_ROOT)));
        QVERIFY(!QFile::exists(platform::hiveFilePath(platform::HKEY_CURRENT_USER)));
    }

    // Icons: a launcher "Brannoway" on the desktop and in the applications menu, each starting
    // the program of the program folder on this machine, with the installed icon.
    void icons() {
        const auto boxes = done(true, false, false);
        QCOMPARE(textsOf(boxes), QStringList{QStringLiteral("Icons Created.")});
        QCOMPARE(boxes[0].buttons, vb::vbInformation + vb::vbOKOnly);
        for (const QString &folder : {desktopPath(), applicationsPath()}) {
            const QString launcher = folder + QStringLiteral("/Brannoway.desktop");
            QCOMPARE(commandOf(launcher, {}), m_prefixWords + QStringList{m_brannoway});
            const auto keys = keysOf(launcher);
            QCOMPARE(keys.value("Name"), QStringLiteral("Brannoway"));
            QCOMPARE(keys.value("Icon"), QStringLiteral("brannoway"));
            QVERIFY(QFileInfo(launcher).isExecutable());
            QCOMPARE(keys.value("Categories"),
                     folder == applicationsPath() ? QStringLiteral("Utility;Archiving;Compression;")
                                                  : QString());
        }
        for (const char *size : {"16x16", "32x32", "48x48", "64x64", "256x256"}) {
            const QString icon = homePath(QStringLiteral(".local/share/icons/hicolor/%1/apps/"
                                                         "brannoway.png")
                                              .arg(QLatin1String(size)));
            QVERIFY2(!QImage(icon).isNull(), qPrintable(icon));
        }
        // The platform's shortcut folders are the desktop's now.
        QCOMPARE(platform::desktopFolder(), desktopPath());
        QCOMPARE(platform::applicationsFolder(), applicationsPath());
        // Only this step's files: no type entries, no template, no registry.
        QVERIFY(!QFile::exists(applicationsPath() + QStringLiteral("/brannoway.desktop")));
        QVERIFY(!QFile::exists(templatesPath()));
        QVERIFY(!QFile::exists(platform::hiveFilePath(platform::HKEY_CLASSES_ROOT)));
    }

    // Shell integration: ZIP files open in Brannoway by default; "Extract contents" and
    // "Brannoway assistant" are offered for them; the template is a valid empty archive.
    void shellIntegration() {
        const auto boxes = done(false, true, false);
        QCOMPARE(textsOf(boxes), QStringList{QStringLiteral("Shell Integration Configured.")});
        QCOMPARE(boxes[0].buttons, vb::vbInformation + vb::vbOKOnly);

        const QString zip = homePath(QStringLiteral("Téléchargements/a b.zip"));
        const struct {
            const char *file;
            const char *name;
            QStringList command;
        } entries[] = {
            {"brannoway.desktop", "Brannoway", {m_brannoway, zip}},
            {"brannoway-extract.desktop", "Extract contents", {m_brannoway, zip, "/extract"}},
            {"brannoway-assistant.desktop", "Brannoway assistant", {m_kestrova, zip, "/install"}},
        };
        for (const auto &entry : entries) {
            const QString path = applicationsPath() + u'/' + QLatin1String(entry.file);
            QCOMPARE(commandOf(path, zip), m_prefixWords + entry.command);
            const auto keys = keysOf(path);
            QCOMPARE(keys.value("Name"), QLatin1String(entry.name));
            QCOMPARE(keys.value("MimeType"),
                     QStringLiteral("application/zip;application/x-zip-compressed;"));
            QCOMPARE(keys.value("NoDisplay"), QStringLiteral("true"));
        }
        for (const char *type : {"application/zip", "application/x-zip-compressed"}) {
            QCOMPARE(run(QStringLiteral("xdg-mime"), {"query", "default", type}).output,
                     QStringLiteral("brannoway.desktop"));
            QCOMPARE(platform::desktop::applicationsFor(QLatin1String(type)).value(0),
                     applicationsPath() + QStringLiteral("/brannoway.desktop"));
        }
        // The verbs are offered for ZIP files (the cache file managers read).
        QFile cache(applicationsPath() + QStringLiteral("/mimeinfo.cache"));
        QVERIFY(cache.open(QIODevice::ReadOnly));
        const QByteArray listed = cache.readAll();
        QVERIFY(listed.contains("brannoway-extract.desktop") &&
                listed.contains("brannoway-assistant.desktop"));

        const QString archive = templatesPath() + QStringLiteral("/Brannoway Archive.zip");
        QCOMPARE(QFileInfo(archive).size(), 22);
        const ToolAnswer check =
            run(QStringLiteral("python3"),
                {"-c",
                 "import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                 "sys.exit(0 if z.testzip() is None and not z.namelist() else 1)",
                 archive});
        QCOMPARE(check.code, 0);
        // The registry too.
        QString open;
        platform::HKEY key = 0;
        QCOMPARE(platform::RegOpenKey(platform::HKEY_CLASSES_ROOT,
                                      QStringLiteral("brannoway\\shell\\open\\command"), &key),
                 platform::ERROR_SUCCESS);
        platform::RegCloseKey(key);
        // Not made here: the launchers and the download handler.
        QVERIFY(!QFile::exists(desktopPath() + QStringLiteral("/Brannoway.desktop")));
        QVERIFY(!QFile::exists(applicationsPath() + QStringLiteral("/kestrova.desktop")));
    }

    // The browser step: "Brannoway Drovanel" for the download types and the host's names of ZIP
    // archives and Windows programs, default for none of them.
    void downloadHandler() {
        QCOMPARE(textsOf(done(false, false, true)),
                 QStringList{QStringLiteral("Netscape Configured.")});
        const QString path = applicationsPath() + QStringLiteral("/kestrova.desktop");
        const QString download = homePath(QStringLiteral("setup (1).exe"));
        QCOMPARE(commandOf(path, download), m_prefixWords + QStringList({m_kestrova, download}));
        const auto keys = keysOf(path);
        QCOMPARE(keys.value("Name"), QStringLiteral("Brannoway Drovanel"));
        const QString list = keys.value("MimeType");
        QVERIFY(list.endsWith(u';'));
        const QStringList types = list.chopped(1).split(u';');
        QVERIFY2(!types.contains(QString()), qPrintable(list)); // no empty item
        for (const char *type :
             {"application/msdos-windows", "application/octet-stream", "application/x-compressed",
              "application/x-winzip", "application/x-zip-compressed", "application/x-exe",
              "application/x-msdownload", "application/zip", "application/x-ms-dos-executable",
              "application/x-msdos-program", "application/vnd.microsoft.portable-executable"}) {
            QVERIFY2(types.contains(QLatin1String(type)), type);
        }
        QCOMPARE(types.size(), QSet<QString>(types.begin(), types.end()).size());
        // No default is set (a desktop without one may still fall back on it).
        QVERIFY(!QFile::exists(homePath(QStringLiteral(".config/mimeapps.list"))));
        platform::HKEY key = 0;
        QCOMPARE(platform::RegOpenKey(platform::HKEY_CURRENT_USER,
                                      QStringLiteral("Software\\Netscape\\Netscape Navigator\\"
                                                     "Viewers"),
                                      &key),
                 platform::ERROR_SUCCESS);
        platform::RegCloseKey(key);
    }

    // All three, twice: the second run writes the same files and changes none of them.
    void secondRunChangesNothing() {
        QCOMPARE(done(true, true, true).size(), 3);
        const auto first = filesUnderHome();
        QVERIFY(first.contains(QStringLiteral("Modèles/Brannoway Archive.zip")));
        QVERIFY(first.contains(QStringLiteral(".config/mimeapps.list")));
        QMap<QString, QDateTime> written;
        for (const QString &entry : QDir(applicationsPath()).entryList({"*.desktop"})) {
            written.insert(entry, QFileInfo(applicationsPath() + u'/' + entry).lastModified());
        }
        QCOMPARE(written.size(), 5); // Brannoway, brannoway, -extract, -assistant, kestrova
        // The browser step, after the shell integration, leaves ZIP files to Brannoway.
        QCOMPARE(run(QStringLiteral("xdg-mime"), {"query", "default", "application/zip"}).output,
                 QStringLiteral("brannoway.desktop"));
        QTest::qWait(20);
        QCOMPARE(textsOf(done(true, true, true)),
                 (QStringList{"Icons Created.", "Shell Integration Configured.",
                              "Netscape Configured."}));
        QCOMPARE(filesUnderHome(), first);
        for (auto it = written.cbegin(); it != written.cend(); ++it) {
            QCOMPARE(QFileInfo(applicationsPath() + u'/' + it.key()).lastModified(), it.value());
        }
    }

    // A user without a templates folder (xdg-user-dir names the home folder) has no New
    // Document menu: no template is placed, and the rest of the step is done.
    void noTemplatesFolder() {
        writeUserDirs(false);
        QCOMPARE(textsOf(done(false, true, false)),
                 QStringList{QStringLiteral("Shell Integration Configured.")});
        QVERIFY(!QFile::exists(homePath(QStringLiteral("Brannoway Archive.zip"))));
        QVERIFY(QFile::exists(applicationsPath() + QStringLiteral("/brannoway.desktop")));
    }

    // A step that fails says so, and what failed first; the steps after it still run. Rows: what
    // goes wrong, then the box of each step (icons, shell integration, browser).
    void failingStep_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QStringList>("said");
        const QString apps = applicationsPath();
        QTest::newRow("the applications folder cannot be made")
            << "applications"
            << QStringList{"Icons Not Created.\r\n\r\nThe folder " + apps + " could not be made.",
                           "Shell Integration Not Configured.\r\n\r\nThe folder " + apps +
                               " could not be made.",
                           "Netscape Not Configured.\r\n\r\nThe folder " + apps +
                               " could not be made."};
        QTest::newRow("no desktop tools installed")
            << "tools"
            << QStringList{"Icons Not Created.\r\n\r\nxdg-user-dir could not be run; it comes "
                           "with the package xdg-user-dirs.",
                           "Shell Integration Not Configured.\r\n\r\nxdg-mime could not be run; "
                           "it comes with the package xdg-utils.",
                           "Netscape Configured."};
        QTest::newRow("the programs are not in the program folder")
            << "programs"
            << QStringList{"Icons Not Created.\r\n\r\nC:\\Program Files\\Brannoway\\Brannoway.exe "
                           "cannot be started: File Not found",
                           "Shell Integration Not Configured.\r\n\r\nC:\\Program "
                           "Files\\Brannoway\\Brannoway.exe cannot be started: File Not found",
                           "Netscape Not Configured.\r\n\r\nC:\\Program "
                           "Files\\Brannoway\\Kestrova.exe cannot be started: File Not found"};
        QTest::newRow("the registry cannot be written")
            << "registry"
            << QStringList{"Icons Created.",
                           "Shell Integration Not Configured.\r\n\r\nThe registry key "
                           "HKEY_CLASSES_ROOT\\brannoway could not be opened.",
                           "Netscape Not Configured.\r\n\r\nThe registry key "
                           "HKEY_CURRENT_USER\\Software could not be opened."};
    }
    void failingStep() {
        QFETCH(QString, fault);
        QFETCH(QStringList, said);
        const QByteArray path = qgetenv("PATH");
        QTemporaryDir emptyPath;
        if (fault == "applications") {
            QDir().mkpath(QFileInfo(applicationsPath()).path());
            QFile blocker(applicationsPath());
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        } else if (fault == "tools") {
            qputenv("PATH", emptyPath.path().toUtf8());
        } else if (fault == "programs") {
            core::ZipDeclare.ProgramOptions.PathOfProgram =
                QStringLiteral("C:\\Program Files\\Brannoway\\");
            QVERIFY(QFile::rename(m_brannoway, m_brannoway + ".moved"));
            QVERIFY(QFile::rename(m_kestrova, m_kestrova + ".moved"));
        } else if (fault == "registry") {
            for (auto root : {platform::HKEY_CLASSES_ROOT, platform::HKEY_CURRENT_USER}) {
                QFile hive(platform::hiveFilePath(root));
                QVERIFY(hive.open(QIODevice::WriteOnly));
                hive.write("damaged\r\n");
            }
        }
        const auto boxes = done(true, true, true);
        qputenv("PATH", path);
        if (fault == "programs") {
            QFile::rename(m_brannoway + ".moved", m_brannoway);
            QFile::rename(m_kestrova + ".moved", m_kestrova);
        }
        QCOMPARE(textsOf(boxes), said);
        for (int i = 0; i < boxes.size(); ++i) {
            QCOMPARE(boxes[i].icon(),
                     said[i].contains(u'\n') ? vb::vbExclamation : vb::vbInformation);
        }
    }

    // What a file manager runs for a ZIP file whose path holds blanks and accents: the browser's
    // entry hands it to Kestrova, which files and extracts it by itself (the options ask for
    // that); the "Brannoway assistant" entry starts Kestrova on the same file in install mode,
    // which takes the file as it lies, copies and extracts nothing and waits for Install.
    void entriesStartKestrovaOnTheFile() {
        QCOMPARE(done(false, true, true).size(), 2);
        const QString downloads = homePath(QStringLiteral("Mes téléchargements"));
        QVERIFY(QDir().mkpath(downloads));
        const QString archive = downloads + QStringLiteral("/paquet é 1.zip");
        const ToolAnswer made =
            run(QStringLiteral("python3"), {"-c",
                                            "import sys, zipfile\n"
                                            "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                            "    z.writestr('readme.txt', 'Read me.\\n')\n"
                                            "    z.writestr('données/a b.txt', 'accents')\n",
                                            archive});
        QCOMPARE(made.code, 0);
        const auto drive = [](const char *path) {
            return platform::toHostPath(QStringLiteral("C:\\") + QLatin1String(path));
        };
        QFile ini(drive("WINDOWS\\BRANWY.INI"));
        QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write("[Kestrova]\r\nModeForZIP=Decompress\r\nCopyZIP=true\r\n");
        ini.close();
        QVERIFY(QDir().mkpath(drive("BRANWY\\archives")));
        const QString copy = drive("downloads\\zip") + QStringLiteral("/paquet é 1.zip");
        const QString extracted = drive("BRANWY\\unzipped");
        // A file in the work folder of a Kestrova that has ended: the next start removes it.
        const QString endedId = QString::number(test_support::endedProcessId());
        const QString stale = drive("BRANWY\\temp") + QStringLiteral("/kestrova-") + endedId +
                              QStringLiteral("/stale.txt");
        // Starts the command of the entry for the archive; false when it cannot.
        const auto start = [&](QProcess &kestrova, const char *entry) {
            const QStringList command =
                commandOf(applicationsPath() + u'/' + QLatin1String(entry), archive);
            QDir(extracted).removeRecursively();
            QFile::remove(copy);
            test_support::otherWorkFolder(drive("BRANWY\\temp"),
                                          QStringLiteral("kestrova-") + endedId,
                                          ("kestrova " + endedId + "\n").toUtf8());
            QFile leftOver(stale);
            if (command.isEmpty() || !leftOver.open(QIODevice::WriteOnly)) {
                return false;
            }
            leftOver.close();
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("QT_QPA_PLATFORM", "offscreen");
            kestrova.setProcessEnvironment(env);
            kestrova.setWorkingDirectory(homePath());
            kestrova.setProcessChannelMode(QProcess::ForwardedChannels);
            kestrova.start(command.first(), command.mid(1));
            return kestrova.waitForStarted(10000);
        };

        // The download handler, for comparison: the same options and file, filed and extracted.
        QElapsedTimer clock;
        clock.start();
        QProcess handler;
        QVERIFY(start(handler, "kestrova.desktop"));
        if (!handler.waitForFinished(30000)) {
            handler.kill();
            handler.waitForFinished(10000);
            QFAIL("Kestrova did not end by itself");
        }
        const qint64 handlerTook = clock.elapsed();
        QCOMPARE(handler.exitStatus(), QProcess::NormalExit);
        QCOMPARE(handler.exitCode(), 0);
        QCOMPARE(QFileInfo(copy).size(), QFileInfo(archive).size());
        QCOMPARE(QFileInfo(extracted + QStringLiteral("/données/a b.txt")).size(), 7);
        QVERIFY(!QFile::exists(stale)); // work folders of ended programs go at every start

        // The assistant: the command line is taken (a malformed one, or a file of another
        // type, stops Kestrova with a box before it clears the temporary folder), nothing is
        // copied or extracted, and Kestrova stays for the user to press Install.
        QProcess assistant;
        QVERIFY(start(assistant, "brannoway-assistant.desktop"));
        const bool started = QTest::qWaitFor([&] { return !QFile::exists(stale); }, 20000);
        const bool ended = assistant.waitForFinished(int(qMax<qint64>(1500, 3 * handlerTook)));
        if (!ended) {
            assistant.kill();
            assistant.waitForFinished(10000);
        }
        QVERIFY2(started, "Kestrova did not take the command line");
        QVERIFY2(!ended, "Kestrova ended instead of waiting for Install");
        QVERIFY(!QFile::exists(copy));
        QVERIFY(QDir(extracted).isEmpty());
        QVERIFY(QFile::exists(archive));
        QFile::remove(ini.fileName());
    }
};

int main(int argc, char **argv) {
    sandbox();
    QApplication app(argc, argv);
    TestSetupOptional test;
    const int result = QTest::qExec(&test, argc, argv);
    delete home;
    return result;
}

#include "tst_setupoptional.moc"
