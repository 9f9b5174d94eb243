// Several programs at once on one machine, as a user runs them: each works in a work folder of
// its own in the temporary folder, a start removes only the work folders of programs that have
// all ended, and the user's own files there survive every start.
#include "ProgramTestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <functional>
#include <memory>

using program_test::readFile;
using program_test::waitFor;
using program_test::writeFile;

namespace {

bool makeZip(const QString &path, const QStringList &entries) {
    QProcess p;
    p.start("python3", QStringList{"-c",
                                   "import sys, zipfile\n"
                                   "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                   "    for spec in sys.argv[2:]:\n"
                                   "        name, _, content = spec.partition('=')\n"
                                   "        z.writestr(name, content)\n",
                                   path} +
                           entries);
    return p.waitForFinished(30000) && p.exitCode() == 0;
}

} // namespace

class WorkFoldersTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_prefix;
    QTemporaryDir m_home;

    QString temp() const { return m_prefix.path() + "/drive_c/BRANWY/temp"; }
    QString workFolderOf(const char *program, qint64 pid) const {
        return temp() + "/" + program + "-" + QString::number(pid);
    }

    void start(QProcess &process, const char *exe, const QStringList &args,
               const QString &path = QString()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("BRANNOWAY_PREFIX", m_prefix.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("HOME", m_home.path());
        env.insert("XDG_CONFIG_HOME", m_home.filePath(".config"));
        env.insert("XDG_DATA_HOME", m_home.filePath(".local/share"));
        if (!path.isEmpty()) {
            env.insert("PATH", path);
        }
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(m_home.path());
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(QString::fromLocal8Bit(exe), args);
        QVERIFY(process.waitForStarted(10000));
    }
    static void stop(QProcess &process) {
        process.kill();
        process.waitForFinished(10000);
    }

    // The user's own files in the temporary folder, an install folder's name among them.
    void putUserFiles() {
        writeFile(temp() + "/notes.txt", "the user's notes\n");
        writeFile(temp() + "/install-1/keep.txt", "the user's own install-1\n");
    }
    void checkUserFiles() {
        QCOMPARE(readFile(temp() + "/notes.txt"), QByteArray("the user's notes\n"));
        QCOMPARE(readFile(temp() + "/install-1/keep.txt"),
                 QByteArray("the user's own install-1\n"));
    }

private slots:
    void initTestCase() {
        QVERIFY(m_prefix.isValid() && m_home.isValid());
        // The default folders, so that Kestrova has nothing to ask at its start.
        for (const char *sub : {"temp", "archives", "unzipped"}) {
            QVERIFY(QDir().mkpath(m_prefix.path() + "/drive_c/BRANWY/" + sub));
        }
        QVERIFY(QDir().mkpath(m_home.filePath("My Downloads")));
        QVERIFY(makeZip(m_home.filePath("My Downloads/pkg.zip"), {"readme.txt=Read me."}));
    }

    void eachProgramKeepsItsOwnWorkFolder() {
        putUserFiles();
        // A Brannoway that was killed leaves its work folder behind.
        QProcess killed;
        start(killed, BRANNOWAY_EXE, {});
        const QString leftBehind = workFolderOf("brannoway", killed.processId());
        QVERIFY(waitFor([&] { return QFile::exists(leftBehind + "/.work-folder"); }));
        stop(killed);

        // The next start removes it, and keeps working in a folder of its own.
        QProcess first;
        start(first, BRANNOWAY_EXE, {});
        const QString firstFolder = workFolderOf("brannoway", first.processId());
        QVERIFY(waitFor([&] { return !QFileInfo::exists(leftBehind); }));
        QVERIFY(waitFor([&] { return QFile::exists(firstFolder + "/.work-folder"); }));
        writeFile(firstFolder + "/README.TXT", "viewed in the first Brannoway\n");
        checkUserFiles();

        // A Kestrova started meanwhile leaves the running Brannoway's files alone.
        QProcess kestrova;
        start(kestrova, KESTROVA_EXE, {m_home.filePath("My Downloads/pkg.zip")});
        const QString kestrovaFolder = workFolderOf("kestrova", kestrova.processId());
        QVERIFY(waitFor([&] {
            return QFile::exists(m_prefix.path() + "/drive_c/downloads/zip/pkg.zip") &&
                   QFile::exists(kestrovaFolder + "/.work-folder");
        }));
        QCOMPARE(readFile(firstFolder + "/README.TXT"),
                 QByteArray("viewed in the first Brannoway\n"));
        checkUserFiles();

        // Once the first Brannoway has ended, the next start takes its folder; the running
        // Kestrova's stays.
        stop(first);
        QProcess second;
        start(second, BRANNOWAY_EXE, {});
        QVERIFY(waitFor([&] { return !QFileInfo::exists(firstFolder); }));
        QVERIFY(waitFor([&] {
            return QFile::exists(workFolderOf("brannoway", second.processId()) + "/.work-folder");
        }));
        QVERIFY(QFile::exists(kestrovaFolder + "/.work-folder"));
        checkUserFiles();
        stop(second);
        stop(kestrova);
    }

    // Kestrova installs automatically and ends; the setup program it started runs on from the
    // install folder, which no start removes meanwhile.
    void aRunningSetupProgramKeepsItsInstallFolder() {
        putUserFiles();
        const QString bin = m_home.filePath("bin");
        writeFile(bin + "/wine", "#!/bin/sh\nexec sleep 60\n");
        QVERIFY(QFile::setPermissions(bin + "/wine",
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        writeFile(m_prefix.path() + "/drive_c/WINDOWS/BRANWY.INI",
                  "[Kestrova]\r\nModeForZIP=Decompress\r\nCopyZIP=false\r\n");
        QVERIFY(makeZip(m_home.filePath("My Downloads/app.zip"),
                        {"SETUP.EXE=MZ a setup program", "data/app.dat=payload"}));

        QProcess kestrova;
        start(kestrova, KESTROVA_EXE, {m_home.filePath("My Downloads/app.zip")},
              bin + ":" + qEnvironmentVariable("PATH"));
        const qint64 kestrovaId = kestrova.processId();
        const bool ended = kestrova.waitForFinished(60000);
        if (!ended) {
            stop(kestrova);
        }
        QVERIFY2(ended, "Kestrova did not end by itself");
        const QString folder = workFolderOf("kestrova", kestrovaId);
        QCOMPARE(readFile(folder + "/install-1/data/app.dat"), QByteArray("payload"));
        const QList<QByteArray> marker = readFile(folder + "/.work-folder").split('\n');
        QVERIFY2(marker.size() >= 2 && marker[1].startsWith("started "), marker.join('|'));
        const qint64 setup = marker[1].mid(8).toLongLong();
        QVERIFY(setup > 0 && ::kill(pid_t(setup), 0) == 0);

        // A Brannoway that was killed left its folder too: the start below removes that one (the
        // sign that it has looked), not Kestrova's.
        QProcess gone;
        start(gone, BRANNOWAY_EXE, {});
        const QString goneFolder = workFolderOf("brannoway", gone.processId());
        QVERIFY(waitFor([&] { return QFile::exists(goneFolder + "/.work-folder"); }));
        stop(gone);

        QProcess brannoway;
        start(brannoway, BRANNOWAY_EXE, {});
        QVERIFY(waitFor([&] { return !QFileInfo::exists(goneFolder); }));
        QCOMPARE(readFile(folder + "/install-1/SETUP.EXE"), QByteArray("MZ a setup program"));
        QCOMPARE(readFile(folder + "/install-1/data/app.dat"), QByteArray("payload"));
        checkUserFiles();
        stop(brannoway);
        ::kill(pid_t(setup), SIGKILL);
    }
};

QTEST_GUILESS_MAIN(WorkFoldersTest)
#include "tst_workfolders.moc"
