// Kestrova run as a browser starts it: one argument holding the saved download's host path,
// whose folder's name holds a blank. In mode "Decompress" it asks nothing: the download lands
// in the ZIP download folder and its entries are extracted, byte for byte, into the default
// extraction folder, and Kestrova ends by itself.
#include "ProgramTestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using program_test::readFile;
using program_test::writeFile;

namespace {

// The files below root, as relative paths, sorted.
QStringList filesBelow(const QString &root) {
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files << QDir(root).relativeFilePath(it.next());
    }
    files.sort();
    return files;
}

} // namespace

class KestrovaTest : public QObject {
    Q_OBJECT

private slots:
    void downloadFromABrowserIsFiledAndExtracted() {
        QTemporaryDir prefix;
        QTemporaryDir home;
        QVERIFY(prefix.isValid() && home.isValid());

        // The archive's contents: folders, the same name in two folders, an accented name with
        // blanks, an empty file and bytes of every value.
        const QString tree = home.filePath("tree");
        QByteArray binary;
        for (int i = 0; i < 70000; ++i) {
            binary.append(char((i * 7919) % 256));
        }
        writeFile(tree + "/readme.txt", "Read me first.\n");
        writeFile(tree + "/docs/same.txt", "docs\n");
        writeFile(tree + "/src/same.txt", "src\n");
        writeFile(tree + QString::fromUtf8("/docs/Spiel für Ä b.txt"), "umlauts\n");
        writeFile(tree + "/empty.dat", QByteArray());
        writeFile(tree + "/src/data.bin", binary);
        const QString downloads = home.filePath("My Downloads");
        QVERIFY(QDir().mkpath(downloads));
        const QString archive = downloads + "/x y.zip";
        QProcess zip;
        zip.setWorkingDirectory(tree);
        zip.start("zip", {"-q", "-r", archive, "."});
        QVERIFY(zip.waitForFinished(30000) && zip.exitCode() == 0);

        // Settings as the options dialog writes them, and the default archive folder there, so
        // that Kestrova has nothing to ask.
        writeFile(prefix.filePath("drive_c/WINDOWS/BRANWY.INI"),
                  "[Kestrova]\r\nModeForZIP=Decompress\r\nCopyZIP=true\r\n");
        QVERIFY(QDir().mkpath(prefix.filePath("drive_c/BRANWY/archives")));

        QProcess kestrova;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("BRANNOWAY_PREFIX", prefix.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("HOME", home.path());
        env.insert("XDG_CONFIG_HOME", home.filePath(".config"));
        env.insert("XDG_DATA_HOME", home.filePath(".local/share"));
        kestrova.setProcessEnvironment(env);
        kestrova.setWorkingDirectory(home.path());
        kestrova.setProcessChannelMode(QProcess::ForwardedChannels);
        kestrova.start(QString::fromLocal8Bit(KESTROVA_EXE), {archive});
        QVERIFY(kestrova.waitForStarted(10000));
        const bool finished = kestrova.waitForFinished(60000);
        if (!finished) {
            kestrova.kill();
            kestrova.waitForFinished(10000);
        }
        QVERIFY2(finished, "Kestrova did not end by itself");
        QCOMPARE(kestrova.exitStatus(), QProcess::NormalExit);
        QCOMPARE(kestrova.exitCode(), 0);

        const QString copy = prefix.filePath("drive_c/downloads/zip/x y.zip");
        QCOMPARE(readFile(copy), readFile(archive));
        QVERIFY(QFile::exists(archive)); // the download stays where the browser saved it

        const QString extracted = prefix.filePath("drive_c/BRANWY/unzipped");
        QCOMPARE(filesBelow(extracted), filesBelow(tree));
        for (const QString &file : filesBelow(tree)) {
            QCOMPARE(readFile(extracted + "/" + file), readFile(tree + "/" + file));
        }
    }
};

QTEST_GUILESS_MAIN(KestrovaTest)
#include "tst_kestrova.moc"
