// The help file the program carries, put into the program folder; the help system installed.
#include "core/ZipDeclare.h"
#include "form_runtime/HelpService.h"
#include "form_runtime/HelpWindow.h"
#include "form_runtime/MsgBox.h"
#include "platform/RuntimeError.h"
#include "platform/Shell.h"
#include "platform/WinPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHelpEngine>
#include <QtTest>

using namespace core;

namespace {

const QString Folder = QStringLiteral("C:\\BRANWY\\");

QString host(const QString &name) {
    return platform::toHostPath(Folder + name);
}

QByteArray contentOf(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestHelp : public QObject {
    Q_OBJECT

private slots:
    void init() {
        form_runtime::HelpService::instance().unload();
        QDir(platform::toHostPath(Folder)).removeRecursively();
        QVERIFY(QDir().mkpath(platform::toHostPath(Folder)));
        ZipDeclare = {};
    }
    // The help file is closed after each test too, so that no search indexer still reads it
    // when the test program ends (a test program quits without the application's last steps).
    void cleanup() { form_runtime::HelpService::instance().unload(); }

    void installPutsBothFilesThere() {
        InstallHelpFile(QStringLiteral("C:\\BRANWY"));
        QCOMPARE(contentOf(host(QStringLiteral("BRANNOWAY.HLP"))),
                 contentOf(QStringLiteral(":/help/BRANNOWAY.HLP")));
        QCOMPARE(contentOf(host(QStringLiteral("BRANNOWAY.QCH"))),
                 contentOf(QStringLiteral(":/help/BRANNOWAY.QCH")));
        QVERIFY(!contentOf(host(QStringLiteral("BRANNOWAY.HLP"))).isEmpty());
    }

    void installLeavesTheSameFileAlone() {
        InstallHelpFile(Folder);
        const QString index = platform::toHostPath(Folder) + QStringLiteral("/.BRANNOWAY.HLP");
        QVERIFY(QDir().mkpath(index));
        const QDateTime written = QFileInfo(host(QStringLiteral("BRANNOWAY.HLP"))).lastModified();
        QTest::qWait(20);
        InstallHelpFile(Folder);
        QCOMPARE(QFileInfo(host(QStringLiteral("BRANNOWAY.HLP"))).lastModified(), written);
        QVERIFY(QFileInfo(index).isDir()); // the search index stays
    }

    void installReplacesAnOtherFile_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("help file") << "BRANNOWAY.HLP";
        QTest::newRow("documentation file") << "BRANNOWAY.QCH";
        QTest::newRow("help file in lower case") << "brannoway.hlp";
    }

    void installReplacesAnOtherFile() {
        QFETCH(QString, name);
        InstallHelpFile(Folder);
        const QString stale = platform::toHostPath(Folder) + QLatin1Char('/') + name;
        QFile::remove(host(name));
        QFile file(stale);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("an older help file");
        file.close();
        // The help system's search index, named after the help file as it is spelt.
        const QString index = platform::toHostPath(Folder) + QStringLiteral("/.") +
                              (name.endsWith(QLatin1String(".hlp"), Qt::CaseInsensitive)
                                   ? name
                                   : QStringLiteral("BRANNOWAY.HLP"));
        QVERIFY(QDir().mkpath(index));

        InstallHelpFile(Folder);
        QCOMPARE(contentOf(stale), contentOf(QStringLiteral(":/help/") + name.toUpper()));
        // One file of that name, in the spelling it had.
        const QStringList names = QDir(platform::toHostPath(Folder)).entryList(QDir::Files);
        QCOMPARE(names.filter(name, Qt::CaseInsensitive), QStringList{name});
        QVERIFY(!QFileInfo::exists(index));
    }

    void installIntoAMissingFolderRaises76() {
        try {
            InstallHelpFile(QStringLiteral("C:\\NO SUCH FOLDER\\"));
            QFAIL("no error");
        } catch (const platform::RuntimeError &error) {
            QCOMPARE(error.number(), platform::vberr::PathNotFound);
        }
    }

    // The help file the program carries loads, and the program's help-file path reaches it
    // by either spelling, through the shell as through the help system.
    void installedHelpFileServesTheProgram() {
        InstallHelpFile(Folder);
        ZipDeclare.HelpFile = Folder + QStringLiteral("BRANNOWAY.HLP");
        InstallHelpSystem();
        form_runtime::HelpService &help = form_runtime::HelpService::instance();
        QCOMPARE(help.helpFile(), ZipDeclare.HelpFile);
        QVERIFY2(help.load(ZipDeclare.HelpFile), qPrintable(help.errorText()));
        QVERIFY(help.topicUrl(12).isValid());
        const long result = platform::ShellExecuteA(0, QString(), QStringLiteral("brannoway.hlp"),
                                                    QString(), Folder, platform::SW_SHOWNORMAL);
        QVERIFY(result > 32);
        QVERIFY(help.window() && help.window()->isVisible());
    }
};

QTEST_MAIN(TestHelp)
#include "tst_help.moc"
