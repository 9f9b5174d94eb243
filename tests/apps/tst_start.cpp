// Both programs started as a user starts them, from a folder of the user's: each makes the
// program folder C:\BRANWY\ with links to both executables and works there, so the folder it
// was started from gets nothing and loses nothing, and a relative path on the command line
// names the file in that folder.
#include "ProgramTestSupport.h"
#include "platform/WinPath.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <functional>
#include <unistd.h>

using program_test::waitFor;
using program_test::writeFile;

namespace {

QString iniValue(const QString &file, const QString &key) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QString text = QString::fromLocal8Bit(f.readAll());
    const QRegularExpression line(QStringLiteral("^") + QRegularExpression::escape(key) +
                                      QStringLiteral("=(.*)$"),
                                  QRegularExpression::MultilineOption);
    const auto match = line.match(text);
    return match.hasMatch() ? match.captured(1).trimmed() : QString();
}

} // namespace

class StartTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_prefix;
    QTemporaryDir m_user; // the user's files: src\rel.zip and the user's own src\temp\keep.txt

    QString programFolder() const { return m_prefix.path() + "/drive_c/BRANWY"; }

    // Starts program in the folder src of the user's files, as "cd src && program args".
    void start(QProcess &process, const QString &program, const QStringList &args) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("BRANNOWAY_PREFIX", m_prefix.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("HOME", m_user.path());
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(m_user.filePath("src"));
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(program, args);
        QVERIFY(process.waitForStarted(10000));
    }
    static void stop(QProcess &process) {
        process.kill();
        process.waitForFinished(10000);
    }

    void checkProgramFolderAndUserFolder() {
        for (const char *name : {"brannoway", "kestrova"}) {
            const QFileInfo link(programFolder() + "/" + name);
            QVERIFY2(link.isSymLink(), name);
            const char *exe = QByteArray(name) == "brannoway" ? BRANNOWAY_EXE : KESTROVA_EXE;
            QCOMPARE(link.canonicalFilePath(),
                     QFileInfo(QString::fromLocal8Bit(exe)).canonicalFilePath());
        }
        QVERIFY(QFile::exists(m_user.filePath("src/temp/keep.txt")));
        QCOMPARE(QDir(m_user.filePath("src")).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
                 QStringList{"temp"});
    }

private slots:
    void initTestCase() {
        QVERIFY(m_prefix.isValid() && m_user.isValid());
        QProcess zip;
        QDir().mkpath(m_user.filePath("src"));
        zip.start("python3", {"-c",
                              "import sys, zipfile\n"
                              "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                              "    z.writestr('inside.txt', 'hello')\n",
                              m_user.filePath("src/rel.zip")});
        QVERIFY(zip.waitForFinished(30000) && zip.exitCode() == 0);
        writeFile(m_user.filePath("src/temp/keep.txt"), "the user's own file\n");
    }

    void brannowayOpensTheRelativePathBesideTheShell() {
        if (m_user.path().toUpper().contains("TEMP")) {
            QSKIP("the temporary folder's path holds TEMP: the program would offer to copy");
        }
        QProcess brannoway;
        start(brannoway, QString::fromLocal8Bit(BRANNOWAY_EXE), {"rel.zip"});
        const QString ini = m_prefix.path() + "/drive_c/WINDOWS/BRANWY.INI";
        const QString before = iniValue(ini, "File1"); // an earlier test's archive, or nothing
        const bool opened = waitFor([&] { return iniValue(ini, "File1") != before; });
        stop(brannoway);
        QVERIFY(opened);
        QCOMPARE(iniValue(ini, "File1"), platform::toWindowsPath(m_user.filePath("src/rel.zip")));
        checkProgramFolderAndUserFolder();
        for (const char *sub : {"temp", "archives", "unzipped"}) {
            QVERIFY2(QFileInfo(programFolder() + "/" + sub).isDir(), sub);
        }
    }

    // The host's argument is bytes: one that is not UTF-8 ("bad" 0xFF ".zip") names that file,
    // never "bad\uFFFD.zip" beside it (which is what Qt's own reading of the argument names).
    void brannowayOpensANameThatIsNotUtf8() {
        if (m_user.path().toUpper().contains("TEMP")) {
            QSKIP("the temporary folder's path holds TEMP: the program would offer to copy");
        }
        const QByteArray src = platform::encodeHostPath(m_user.filePath("src"));
        QVERIFY(QFile::copy(m_user.filePath("src/rel.zip"), m_user.filePath("src/bad\uFFFD.zip")));
        QVERIFY(QFile::copy(m_user.filePath("src/rel.zip"), m_user.filePath("src/byte.zip")));
        QCOMPARE(::rename(src + "/byte.zip", src + "/bad\xff.zip"), 0);
        QProcess brannoway;
        // A program gets its arguments as bytes; QProcess would send the name as UTF-8 text.
        start(brannoway, "python3",
              {"-c",
               "import os, sys\nos.execv(sys.argv[1], [sys.argv[1], bytes.fromhex(sys.argv[2])])",
               QString::fromLocal8Bit(BRANNOWAY_EXE),
               QString::fromLatin1(QByteArray("bad\xff.zip").toHex())});
        const QString ini = m_prefix.path() + "/drive_c/WINDOWS/BRANWY.INI";
        const QString before = iniValue(ini, "File1"); // an earlier test's archive, or nothing
        const bool opened = waitFor([&] { return iniValue(ini, "File1") != before; });
        stop(brannoway);
        QVERIFY(opened);
        QCOMPARE(iniValue(ini, "File1"), platform::toWindowsPath(m_user.filePath("src")) + "\\bad" +
                                             QChar(0xF0FF) + ".zip");
        ::unlink(src + "/bad\xff.zip");
        QFile::remove(m_user.filePath("src/bad\uFFFD.zip"));
    }

    void kestrovaPreparesTheSameFolder() {
        QDir(programFolder()).removeRecursively();
        QProcess kestrova;
        start(kestrova, QString::fromLocal8Bit(KESTROVA_EXE), {});
        const bool linked = waitFor([&] {
            return QFileInfo(programFolder() + "/brannoway").isSymLink() &&
                   QFileInfo(programFolder() + "/kestrova").isSymLink();
        });
        stop(kestrova);
        QVERIFY(linked);
        checkProgramFolderAndUserFolder();
    }

    // Without BRANNOWAY_PREFIX and HOME there is no folder for the machine: each program says
    // which variable to set and makes nothing, neither in the folder it was started from (a
    // relative XDG_DATA_HOME does not count) nor below the root.
    void withoutHomeNeitherProgramStarts_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("title");
        QTest::newRow("Brannoway") << QString::fromLocal8Bit(BRANNOWAY_EXE) << "Brannoway";
        QTest::newRow("Kestrova") << QString::fromLocal8Bit(KESTROVA_EXE) << "Brannoway Drovanel";
    }
    void withoutHomeNeitherProgramStarts() {
        QFETCH(QString, program);
        QFETCH(QString, title);
        QTemporaryDir startedIn;
        const bool rootHadData = QFileInfo::exists("/.local/share/brannoway");
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("BRANNOWAY_PREFIX");
        env.remove("HOME");
        env.insert("XDG_DATA_HOME", "reldata");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(startedIn.path());
        process.start(program, {});
        QVERIFY(process.waitForStarted(10000));
        QByteArray said;
        const bool refused = waitFor([&] {
            said += process.readAllStandardError();
            return said.contains("start it again.");
        });
        stop(process); // its message box waits for a click
        QVERIFY2(refused, said.constData());
        QVERIFY2(said.contains(title.toUtf8() + " cannot start: neither BRANNOWAY_PREFIX nor HOME "
                                                "is set"),
                 said.constData());
        QCOMPARE(QDir(startedIn.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{});
        QCOMPARE(QFileInfo::exists("/.local/share/brannoway"), rootHadData);
    }
};

QTEST_GUILESS_MAIN(StartTest)
#include "tst_start.moc"
