#include "platform/FileSystem.h"
#include "platform/RuntimeError.h"
#include "platform/WinPath.h"
#include "support/RefusingFolder.h"

#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;
using test_support::mountCommand;
using test_support::RefusingFolder;
using test_support::unmount;

namespace {

// Returns 0 when the call throws nothing, so a row that expects an error fails visibly. Exceptions
// other than RuntimeError are not caught here.
int errorOf(const std::function<void()> &call) {
    try {
        call();
    } catch (const RuntimeError &error) {
        return error.number();
    }
    return 0;
}

// Parent folders are created first, so nested fixture paths such as Sub/inner.zip can be written
// in one call.
void writeFile(const QString &path, const QByteArray &data = "data") {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(data), data.size());
}

// The "<missing>" marker makes a vanished file show up in a QCOMPARE instead of reading as empty
// content.
QByteArray readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QStringList dirAll(const QString &pathname, int attributes) {
    QStringList names;
    // The first Dir() with arguments starts a search, and each Dir() without arguments continues
    // it. An empty name ends the loop, so names come back in the order Dir() produces them.
    for (QString name = Dir(pathname, attributes); !name.isEmpty(); name = Dir()) {
        names.append(name);
    }
    return names;
}

} // namespace

class TestFileSystem : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_d; // host root of D:

private slots:
    // init() runs before every test function, so destructive tests like Kill and Name always start
    // from the same untouched tree.
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_d = m_dir->path() + "/d";
        writeFile(m_d + "/Archive.ZIP", "zip data");
        writeFile(m_d + "/readme.txt", "hello");
        writeFile(m_d + "/noext");
        writeFile(m_d + "/.hidden");
        writeFile(m_d + "/Sub/inner.zip");
        writeFile(m_d + "/.hiddendir/x.zip");
        // This mixed-case ".Zip" name with non-ASCII letters checks that matching is
        // case-insensitive beyond ASCII.
        writeFile(m_d + "/Ünïcode file.Zip");
        QDir().mkpath(m_d + "/Empty");
        mapDrive(u'D', m_d);
        ChDrive("D");
        ChDir("D:\\");
    }
    // The current drive returns to C before D: is unmapped. ro.txt gets owner write permission
    // back, undoing killRefusesReadOnlyFiles, before the tree is removed.
    void cleanup() {
        ChDrive("C");
        unmapDrive(u'D');
        unmapDrive(u'A');
        if (m_dir) {
            QFile::setPermissions(m_d + "/ro.txt", QFile::ReadOwner | QFile::WriteOwner);
        }
        m_dir.reset();
    }

    void wildcards_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("matches");
        // "*.*" matches names without a dot too, and an empty pattern matches everything, as the
        // rows below require.
        QTest::newRow("*.* with dot") << "a.zip"
                                      << "*.*" << true;
        QTest::newRow("*.* without dot") << "README"
                                         << "*.*" << true;
        QTest::newRow("* everything") << ".hidden"
                                      << "*" << true;
        QTest::newRow("empty pattern") << "x"
                                       << "" << true;
        QTest::newRow("extension") << "A.ZIP"
                                   << "*.zip" << true;
        QTest::newRow("extension, no match") << "a.zipx"
                                             << "*.zip" << false;
        QTest::newRow("extension of two dots") << "a.tar.zip"
                                               << "*.zip" << true;
        QTest::newRow("case-insensitive non-ASCII") << "ÜBER.ZIP"
                                                    << "über*" << true;
        QTest::newRow("? one character") << "disk1.z01"
                                         << "disk?.z0?" << true;
        QTest::newRow("? not zero characters") << "disk.z01"
                                               << "disk?.z01" << false;
        QTest::newRow("? not two characters") << "disk12"
                                              << "disk?" << false;
        QTest::newRow("name.* also matches name") << "readme"
                                                  << "readme.*" << true;
        QTest::newRow("name.* matches extension") << "readme.txt"
                                                  << "README.*" << true;
        // A pattern ending in "." selects only names with no dot at all.
        QTest::newRow("*. names without a dot") << "makefile"
                                                << "*." << true;
        QTest::newRow("*. not names with a dot") << "make.file"
                                                 << "*." << false;
        // ";" separates alternatives, and blanks around each one are ignored, as the "list with
        // blanks" row shows.
        QTest::newRow("list first") << "a.zip"
                                    << "*.zip;*.exe" << true;
        QTest::newRow("list second") << "setup.EXE"
                                     << "*.zip;*.exe" << true;
        QTest::newRow("list with blanks") << "setup.exe"
                                          << " *.zip ; *.exe " << true;
        QTest::newRow("list none") << "x.txt"
                                   << "*.zip;*.exe" << false;
        QTest::newRow("literal") << "Brannoway.ini"
                                 << "BRANNOWAY.INI" << true;
        QTest::newRow("literal differs") << "Brannoway.ini"
                                         << "BRANNOWAY.IN" << false;
        QTest::newRow("star in middle") << "backup-2024.zip"
                                        << "b*4.zip" << true;
        QTest::newRow("backtracking") << "aXbXc"
                                      << "*X*c" << true;
        QTest::newRow("blank in name") << "with blank.zip"
                                       << "with *.zip" << true;
    }
    void wildcards() {
        QFETCH(QString, name);
        QFETCH(QString, pattern);
        QFETCH(bool, matches);
        QCOMPARE(matchesPattern(name, pattern), matches);
    }

    // The lists are compared in order, so each row also fixes the order Dir() yields:
    // case-insensitive, with dot-names first and "Ünïcode" after the ASCII names.
    void dir_data() {
        QTest::addColumn<QString>("pathname");
        QTest::addColumn<int>("attributes");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("pattern") << "D:\\*.zip" << 0
                                 << QStringList{"Archive.ZIP", "Ünïcode file.Zip"};
        QTest::newRow("every file")
            << "D:\\*.*" << 0
            << QStringList{"Archive.ZIP", "noext", "readme.txt", "Ünïcode file.Zip"};
        // Without vbHidden, dot-names are skipped; with it, ".hidden" appears.
        QTest::newRow("hidden too")
            << "d:\\*" << int(vbHidden)
            << QStringList{".hidden", "Archive.ZIP", "noext", "readme.txt", "Ünïcode file.Zip"};
        // vbDirectory adds folders to the files. The drive root lists no "." or "..", but a
        // sub-folder does, unless the pattern (as "*.zip") excludes them.
        QTest::newRow("folders too, root has no dots")
            << "D:\\*.*" << int(vbDirectory)
            << QStringList{"Archive.ZIP", "Empty", "noext",
                           "readme.txt",  "Sub",   "Ünïcode file.Zip"};
        QTest::newRow("folders and hidden")
            << "D:\\.h*" << int(vbDirectory | vbHidden) << QStringList{".hidden", ".hiddendir"};
        QTest::newRow("sub-folder lists . and ..")
            << "D:\\Sub\\*.*" << int(vbDirectory) << QStringList{".", "..", "inner.zip"};
        QTest::newRow("sub-folder pattern without dots")
            << "D:\\Sub\\*.zip" << int(vbDirectory) << QStringList{"inner.zip"};
        // A trailing backslash lists the folder's contents. The relative row resolves against D:\,
        // which init() made the current folder.
        QTest::newRow("trailing backslash") << "D:\\SUB\\" << 0 << QStringList{"inner.zip"};
        QTest::newRow("relative") << "sub\\*.ZIP" << 0 << QStringList{"inner.zip"};
        // A folder named without a wildcard is returned only when vbDirectory is asked for, and
        // with its real spelling.
        QTest::newRow("a folder by name") << "D:\\sub" << int(vbDirectory) << QStringList{"Sub"};
        QTest::newRow("a folder is not a file") << "D:\\sub" << 0 << QStringList{};
        QTest::newRow("exact file, real spelling")
            << "D:\\ARCHIVE.zip" << 0 << QStringList{"Archive.ZIP"};
        QTest::newRow("missing file") << "D:\\nothing.zip" << 0 << QStringList{};
        QTest::newRow("missing folder") << "D:\\No Folder\\*.*" << 0 << QStringList{};
        QTest::newRow("empty folder") << "D:\\Empty\\*.*" << 0 << QStringList{};
        // Asking for the volume label yields nothing.
        QTest::newRow("volume label") << "D:\\" << int(vbVolume) << QStringList{};
    }
    void dir() {
        QFETCH(QString, pathname);
        QFETCH(int, attributes);
        QFETCH(QStringList, names);
        QCOMPARE(dirAll(pathname, attributes), names);
    }

    // Starting a new search discards the old one. Continuing after a search has run out, including
    // one that found nothing, raises error 5.
    void dirContinuation() {
        QCOMPARE(Dir("D:\\*.zip"), QStringLiteral("Archive.ZIP"));
        // A new search replaces the old one.
        QCOMPARE(Dir("D:\\*.txt"), QStringLiteral("readme.txt"));
        QCOMPARE(Dir(), QString());
        QCOMPARE(errorOf([] { Dir(); }), 5);
        QCOMPARE(Dir("D:\\none.*"), QString());
        QCOMPARE(errorOf([] { Dir(); }), 5);
        QCOMPARE(Dir("D:\\*.zip"), QStringLiteral("Archive.ZIP"));
        // The search works on the listing taken at its start.
        QVERIFY(QFile::remove(m_d + "/Ünïcode file.Zip"));
        QCOMPARE(Dir(), QStringLiteral("Ünïcode file.Zip"));
        QCOMPARE(Dir(), QString());
    }

    void errors_data() {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<int>("error");
        const QString none;
        // missing file: 53
        QTest::newRow("FileLen missing") << "FileLen"
                                         << "D:\\none.zip" << none << 53;
        // A folder given where a file is expected counts as a missing file (53), not as a
        // wrong-kind error.
        QTest::newRow("FileLen of a folder") << "FileLen"
                                             << "D:\\Sub" << none << 53;
        QTest::newRow("FileDateTime missing") << "FileDateTime"
                                              << "D:\\none.zip" << none << 53;
        QTest::newRow("GetAttr missing") << "GetAttr"
                                         << "none.zip" << none << 53;
        QTest::newRow("Kill missing") << "Kill"
                                      << "D:\\none.zip" << none << 53;
        QTest::newRow("Kill pattern matches nothing") << "Kill"
                                                      << "D:\\*.xyz" << none << 53;
        // Kill skips hidden files, so naming one exactly still gives 53.
        QTest::newRow("Kill hidden file") << "Kill"
                                          << "D:\\.hidden" << none << 53;
        QTest::newRow("Kill a folder") << "Kill"
                                       << "D:\\Sub" << none << 53;
        QTest::newRow("FileCopy missing source") << "FileCopy"
                                                 << "D:\\none"
                                                 << "D:\\x" << 53;
        QTest::newRow("FileCopy a folder") << "FileCopy"
                                           << "D:\\Sub"
                                           << "D:\\x" << 53;
        QTest::newRow("Name missing") << "Name"
                                      << "D:\\none"
                                      << "D:\\x" << 53;
        // missing folder: 76
        QTest::newRow("FileLen, folder missing") << "FileLen"
                                                 << "D:\\No\\x.zip" << none << 76;
        QTest::newRow("GetAttr, folder missing") << "GetAttr"
                                                 << "D:\\No\\x" << none << 76;
        QTest::newRow("Kill, folder missing") << "Kill"
                                              << "D:\\No\\*.*" << none << 76;
        QTest::newRow("MkDir, parent missing") << "MkDir"
                                               << "D:\\No\\New" << none << 76;
        QTest::newRow("RmDir missing") << "RmDir"
                                       << "D:\\No" << none << 76;
        QTest::newRow("FileCopy to missing folder") << "FileCopy"
                                                    << "D:\\noext"
                                                    << "D:\\No\\x" << 76;
        QTest::newRow("Name to missing folder") << "Name"
                                                << "D:\\noext"
                                                << "D:\\No\\x" << 76;
        // A path that passes through a regular file counts as a missing folder.
        QTest::newRow("through a file") << "FileLen"
                                        << "D:\\noext\\x" << none << 76;
        // A 300-character name also yields the missing-folder error 76.
        QTest::newRow("path too long") << "FileLen"
                                       << "D:\\" + QString(300, u'x') << none << 76;
        // wrong kind: 75, exists: 58, across drives: 74, same file: 70
        QTest::newRow("MkDir existing folder") << "MkDir"
                                               << "D:\\sub" << none << 75;
        QTest::newRow("MkDir existing file") << "MkDir"
                                             << "D:\\noext" << none << 75;
        QTest::newRow("MkDir root") << "MkDir"
                                    << "D:\\" << none << 75;
        QTest::newRow("RmDir not empty") << "RmDir"
                                         << "D:\\Sub" << none << 75;
        QTest::newRow("RmDir a file") << "RmDir"
                                      << "D:\\noext" << none << 75;
        QTest::newRow("RmDir root") << "RmDir"
                                    << "D:\\" << none << 75;
        QTest::newRow("FileCopy onto a folder") << "FileCopy"
                                                << "D:\\noext"
                                                << "D:\\Sub" << 75;
        // The target differs from the source only in case, so it is the same file, and the copy is
        // refused with 70.
        QTest::newRow("FileCopy onto itself") << "FileCopy"
                                              << "D:\\noext"
                                              << "d:\\NOEXT" << 70;
        QTest::newRow("Name onto existing") << "Name"
                                            << "D:\\noext"
                                            << "D:\\readme.txt" << 58;
        QTest::newRow("Name onto existing, other case") << "Name"
                                                        << "D:\\noext"
                                                        << "D:\\README.TXT" << 58;
        QTest::newRow("Name across drives") << "Name"
                                            << "D:\\noext"
                                            << "C:\\noext" << 74;
        // Moving a folder into its own sub-folder is refused as the wrong kind (75).
        QTest::newRow("Name folder into itself") << "Name"
                                                 << "D:\\Sub"
                                                 << "D:\\Sub\\Deeper" << 75;
        // drives: 68, 71
        for (const QString &call :
             QStringList{"FileLen", "GetAttr", "Kill", "MkDir", "RmDir", "FileDateTime"}) {
            QTest::newRow(qPrintable(call + " unmapped")) << call << "Q:\\x" << none << 68;
            QTest::newRow(qPrintable(call + " floppy")) << call << "A:\\x" << none << 71;
            QTest::newRow(qPrintable(call + " bad name")) << call << "D:\\x|y" << none << 52;
            QTest::newRow(qPrintable(call + " device name"))
                << call << "D:\\Sub\\CON" << none << 52;
        }
        QTest::newRow("Dir unmapped") << "Dir"
                                      << "Q:\\*.*" << none << 68;
        QTest::newRow("Dir floppy") << "Dir"
                                    << "A:\\*.*" << none << 71;
        QTest::newRow("Dir bad folder name") << "Dir"
                                             << "D:\\a?b\\*.*" << none << 52;
        QTest::newRow("FileCopy to unmapped") << "FileCopy"
                                              << "D:\\noext"
                                              << "Q:\\x" << 68;
        QTest::newRow("FileCopy to floppy") << "FileCopy"
                                            << "D:\\noext"
                                            << "A:\\x" << 71;
        QTest::newRow("FileCopy bad target") << "FileCopy"
                                             << "D:\\noext"
                                             << "D:\\a<b" << 52;
        QTest::newRow("Name bad target") << "Name"
                                         << "D:\\noext"
                                         << "D:\\a*b" << 52;
    }
    void errors() {
        QFETCH(QString, call);
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(int, error);
        // The name in the row selects which function is called; first and second are its
        // arguments.
        const int got = errorOf([&] {
            if (call == "FileLen") {
                FileLen(first);
            } else if (call == "FileDateTime") {
                FileDateTime(first);
            } else if (call == "GetAttr") {
                GetAttr(first);
            } else if (call == "Kill") {
                Kill(first);
            } else if (call == "MkDir") {
                MkDir(first);
            } else if (call == "RmDir") {
                RmDir(first);
            } else if (call == "FileCopy") {
                FileCopy(first, second);
            } else if (call == "Name") {
                Name(first, second);
            } else if (call == "Dir") {
                Dir(first);
            } else {
                QFAIL("unknown call");
            }
        });
        QCOMPARE(got, error);
        // Nothing was lost on the way.
        QCOMPARE(readFile(m_d + "/noext"), QByteArray("data"));
        QCOMPARE(readFile(m_d + "/readme.txt"), QByteArray("hello"));
        QVERIFY(QFileInfo(m_d + "/Sub/inner.zip").isFile());
    }

    void makeAndRemoveFolders() {
        MkDir("D:\\New Folder");
        QVERIFY(QFileInfo(m_d + "/New Folder").isDir());
        // The relative path resolves under D:\. The checks that follow find the folder with other
        // letter case, including the non-ASCII "ä ö" against "Ä Ö".
        MkDir("new folder\\Ä Ö");
        QVERIFY(QFileInfo(m_d + "/New Folder/Ä Ö").isDir());
        QVERIFY(FolderExists("D:\\NEW FOLDER\\ä ö"));
        RmDir("D:\\new folder\\ä ö");
        RmDir("D:\\NEW FOLDER");
        QVERIFY(!QFileInfo::exists(m_d + "/New Folder"));
    }

    void killDeletesMatchingFilesOnly() {
        writeFile(m_d + "/Sub/a.zip");
        writeFile(m_d + "/Sub/b.ZIP");
        writeFile(m_d + "/Sub/keep.txt");
        writeFile(m_d + "/Sub/.hidden.zip");
        QDir().mkpath(m_d + "/Sub/folder.zip");
        // A pattern Kill removes only visible regular files: ".hidden.zip" and the folder
        // "folder.zip" survive, while both a.zip and b.ZIP go.
        Kill("D:\\SUB\\*.zip");
        QCOMPARE(QDir(m_d + "/Sub")
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
                 (QStringList{".hidden.zip", "folder.zip", "keep.txt"}));
        Kill("sub\\KEEP.TXT");
        QVERIFY(!QFileInfo::exists(m_d + "/Sub/keep.txt"));
    }

    // The host is case-sensitive, so both spellings can exist at once. A plain name deletes only
    // the file spelled exactly that way.
    void killOfAPlainNameSparesItsCaseVariants() {
        writeFile(m_d + "/notes.txt", "lower");
        writeFile(m_d + "/NOTES.TXT", "upper");
        Kill("D:\\NOTES.TXT");
        QVERIFY(!QFileInfo::exists(m_d + "/NOTES.TXT"));
        QCOMPARE(readFile(m_d + "/notes.txt"), QByteArray("lower"));
        writeFile(m_d + "/NOTES.TXT", "upper");
        Kill("D:\\notes.txt");
        QVERIFY(!QFileInfo::exists(m_d + "/notes.txt"));
        QCOMPARE(readFile(m_d + "/NOTES.TXT"), QByteArray("upper"));
    }

    // A name without "*" or "?" names exactly one file, whatever else it holds; host names
    // Windows cannot spell are reached only through their stand-ins. Each row kills one name in
    // a folder holding all of these and checks that exactly the one file went.
    void killActsOnExactlyOneFile_data() {
        QTest::addColumn<QString>("kill"); // Windows name below D:\Names
        QTest::addColumn<QString>("gone"); // the host file it deletes
        // These private-use characters reach host names that contain the character each variable
        // is named after.
        const QChar colon(0xF03A), dot(0xF02E), blank(0xF020), star(0xF02A), backslash(0xF05C);
        QTest::newRow("semicolon is part of the name") << "abc;keep.txt"
                                                       << "abc;keep.txt";
        QTest::newRow("leading blank is part of the name") << " abc"
                                                           << " abc";
        QTest::newRow("plain name") << "abc"
                                    << "abc";
        // Trailing dots and blanks are dropped before the lookup, so "abc." and "abc . " both
        // delete host "abc", not "abc." or "abc. ".
        QTest::newRow("trailing dot dropped as on Windows") << "abc."
                                                            << "abc";
        QTest::newRow("trailing blanks and dots dropped") << "abc . "
                                                          << "abc";
        QTest::newRow("stand-in for a trailing dot") << QString("abc") + dot << "abc.";
        QTest::newRow("stand-ins for a trailing blank and dot")
            << QString("abc") + dot + blank << "abc. ";
        QTest::newRow("stand-in for a star") << QString(star) << "*";
        QTest::newRow("stand-in for a colon") << QString("a") + colon + "b"
                                              << "a:b";
        // In this row the backslash is part of one host name, not a separator. The WINDOWS/x file
        // outside the folder must survive.
        QTest::newRow("backslash inside a host name")
            << QString("x") + backslash + ".." + backslash + ".." + backslash + "WINDOWS" +
                   backslash + "x"
            << "x\\..\\..\\WINDOWS\\x";
        QTest::newRow("pattern") << "k*.txt"
                                 << "keep.txt";
    }
    void killActsOnExactlyOneFile() {
        QFETCH(QString, kill);
        QFETCH(QString, gone);
        const QStringList names = {
            "abc",      "abc;keep.txt",          " abc",          "abc.", "abc. ", "*", "a:b",
            "keep.txt", "x\\..\\..\\WINDOWS\\x", "b\xEF\x80\xBAx"};
        for (const QString &name : names) {
            writeFile(m_d + "/Names/" + name, name.toUtf8());
        }
        writeFile(m_d + "/WINDOWS/x", "outside");
        Kill("D:\\Names\\" + kill);
        QStringList left = names;
        // Exactly one name is removed from the expected list, and both sides are sorted because
        // entryList order is not that of the list.
        left.removeOne(gone);
        QStringList onDisk = QDir(m_d + "/Names").entryList(QDir::Files | QDir::Hidden);
        onDisk.sort();
        left.sort();
        QCOMPARE(onDisk, left);
        QCOMPARE(readFile(m_d + "/WINDOWS/x"), QByteArray("outside"));
    }

    void namesWindowsCannotSpell() {
        const QChar colon(0xF03A), dot(0xF02E), star(0xF02A), question(0xF03F);
        writeFile(m_d + "/Names/a:b", "colon");
        writeFile(m_d + "/Names/trail.", "dot");
        writeFile(m_d + "/Names/*", "star");
        writeFile(m_d + "/Names/what?", "question");
        writeFile(m_d + "/Names/abc;keep.txt", "semicolon");
        writeFile(m_d + "/Names/ abc", "blank");
        // A host name that holds a stand-in itself is spelled by its bytes, never read as the
        // character the stand-in stands for.
        writeFile(m_d + QString("/Names/x") + colon, "its own");
        // The host name "x" + U+F03A is listed with one private-use character per UTF-8 byte (EF
        // 80 BA), not as "x:".
        const QString xColon = QString("x") + QChar(0xF0EF) + QChar(0xF080) + QChar(0xF0BA);
        const QStringList listed = dirAll("D:\\Names\\*", 0);
        QCOMPARE(listed, (QStringList{" abc", "abc;keep.txt", QString("a") + colon + "b",
                                      QString("trail") + dot, QString("what") + question, xColon,
                                      QString(star)}));
        QCOMPARE(listFolder("D:\\Names", "*", vbNormal), listed);
        // Dir of a plain name finds that one file; ";" is no list there.
        QCOMPARE(dirAll("D:\\Names\\abc;keep.txt", 0), QStringList{"abc;keep.txt"});
        QCOMPARE(dirAll("D:\\Names\\ abc", 0), QStringList{" abc"});
        // "abc" is matched literally, so neither " abc" nor "abc;keep.txt" is found.
        QCOMPARE(dirAll("D:\\Names\\abc", 0), QStringList{});
        QCOMPARE(dirAll(QString("D:\\Names\\trail") + dot, 0), QStringList{QString("trail") + dot});
        // A real trailing dot is dropped, which leaves "trail", and no such file exists.
        QCOMPARE(dirAll("D:\\Names\\trail.", 0), QStringList{});
        // The file functions reach the host files through the stand-ins.
        QCOMPARE(FileLen(QString("D:\\Names\\trail") + dot), qint64(3));
        QCOMPARE(FileLen("D:\\Names\\" + QString(star)), qint64(4));
        FileCopy(QString("D:\\Names\\a") + colon + "b", QString("D:\\Names\\copy") + colon);
        QCOMPARE(readFile(m_d + "/Names/copy:"), QByteArray("colon"));
        Name(QString("D:\\Names\\copy") + colon, QString("D:\\Names\\moved") + question);
        QCOMPARE(readFile(m_d + "/Names/moved?"), QByteArray("colon"));
        QVERIFY(FileExists(QString("D:\\Names\\what") + question));
        // Here U+F03A stands for a real colon, so the target is host "x:", which does not exist:
        // 53.
        QCOMPARE(errorOf([&] { FileLen(QString("D:\\Names\\x") + colon); }), 53); // "x:"
        // A host name that reads like a way out of the folder stays one name in it.
        writeFile(m_d + "/Names/..\\..\\x", "inside");
        writeFile(m_d + "/x", "outside");
        // U+F05C stands for a backslash inside one host name, so the name cannot climb out of
        // Names.
        const QString climb = QString("D:\\Names\\..%1..%1x").arg(QChar(0xF05C));
        QCOMPARE(toWindowsPath(m_d + "/Names/..\\..\\x"), climb);
        QCOMPARE(FileLen(climb), qint64(6));
        // mid(9) drops "D:\Names\". The name starts with ".", so it is listed only with vbHidden.
        QCOMPARE(dirAll("D:\\Names\\.*", vbHidden), QStringList{climb.mid(9)});
        QCOMPARE(toWindowsPath(m_d + QString("/Names/x") + colon), "D:\\Names\\" + xColon);
        QCOMPARE(FileLen("D:\\Names\\" + xColon), qint64(7));
        // A literal ":" in a name is a bad name (52), unlike its private-use form.
        QCOMPARE(errorOf([&] { FileLen("D:\\Names\\x:"); }), 52);
    }

    // A host name that is not UTF-8 ("bad" 0xFF ".zip") and its twin really named with U+FFFD
    // are two names: each is listed, read, copied, renamed and deleted as itself.
    void namesThatAreNotUtf8_data() {
        QTest::addColumn<QString>("acted");    // Windows name of the file acted on
        QTest::addColumn<QByteArray>("bytes"); // its name on the disk
        QTest::addColumn<QByteArray>("other"); // the twin's
        const QByteArray byte = "bad\xff.zip";
        const QByteArray replacement = "bad\xef\xbf\xbd.zip";
        // A byte that is not UTF-8 shows as U+F000 plus the byte (0xFF becomes U+F0FF), so it
        // never collides with a real U+FFFD.
        QTest::newRow("the byte") << "bad" + QString(QChar(0xF0FF)) + ".zip" << byte << replacement;
        QTest::newRow("U+FFFD") << QStringLiteral("bad\uFFFD.zip") << replacement << byte;
    }
    void namesThatAreNotUtf8() {
        QFETCH(QString, acted);
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, other);
        // The raw byte path is built with encodeHostPath(). The lambdas reach such names through
        // decodeHostPath() and openHostFile().
        const QByteArray folder = encodeHostPath(m_d) + "/Bytes/";
        QVERIFY(QDir().mkpath(m_d + "/Bytes"));
        auto write = [](const QByteArray &path, const QByteArray &data) {
            QFile file;
            QVERIFY(openHostFile(file, decodeHostPath(path), QIODevice::WriteOnly));
            QCOMPARE(file.write(data), data.size());
        };
        auto read = [](const QByteArray &path) {
            QFile file;
            return openHostFile(file, decodeHostPath(path), QIODevice::ReadOnly)
                       ? file.readAll()
                       : QByteArray("<missing>");
        };
        write(folder + bytes, "acted on");
        write(folder + other, "the twin");
        // The folder "in" followed by byte 0xFE is made with mkdir() on the raw bytes; it is
        // listed as "in" plus U+F0FE.
        QVERIFY(::mkdir((folder + "in\xfe").constData(), 0755) == 0);
        write(folder + "in\xfe/x.txt", "inside");
        const QString in = "in" + QString(QChar(0xF0FE));
        const QStringList files{"bad" + QString(QChar(0xF0FF)) + ".zip", "bad\uFFFD.zip"};
        QCOMPARE(dirAll("D:\\Bytes\\*", 0), files);
        QCOMPARE(listFolder("D:\\Bytes", "*.zip", vbNormal), files);
        QCOMPARE(listFolder("D:\\Bytes", "*", vbDirectory), QStringList{in});
        QCOMPARE(dirAll("D:\\Bytes\\" + acted, 0), QStringList{acted});
        QCOMPARE(FileLen("D:\\Bytes\\" + acted), qint64(8));
        QCOMPARE(FileLen("D:\\Bytes\\" + in + "\\x.txt"), qint64(6));
        QCOMPARE(GetAttr("D:\\Bytes\\" + in), int(vbDirectory));
        QVERIFY(FileExists("D:\\Bytes\\" + acted));
        QCOMPARE(pathKind("D:\\Bytes\\" + in), PathKind::Folder);
        // The copy keeps the name's bytes, so it lands as the same raw name inside the byte-named
        // folder.
        FileCopy("D:\\Bytes\\" + acted, "D:\\Bytes\\" + in + "\\" + acted);
        QCOMPARE(read(folder + "in\xfe/" + bytes), QByteArray("acted on"));
        // U+F0E9 in the target becomes the single byte 0xE9 on disk.
        Name("D:\\Bytes\\" + acted, "D:\\Bytes\\renamed" + QString(QChar(0xF0E9)) + ".zip");
        QCOMPARE(read(folder + "renamed\xe9.zip"), QByteArray("acted on"));
        QCOMPARE(read(folder + other), QByteArray("the twin"));
        QCOMPARE(errorOf([&] { FileLen("D:\\Bytes\\" + acted); }), 53);
        Kill("D:\\Bytes\\" + in + "\\" + acted);
        QCOMPARE(read(folder + "in\xfe/" + bytes), QByteArray("<missing>"));
        QCOMPARE(read(folder + "in\xfe/x.txt"), QByteArray("inside"));
        Kill("D:\\Bytes\\renamed" + QString(QChar(0xF0E9)) + ".zip");
        QCOMPARE(read(folder + "renamed\xe9.zip"), QByteArray("<missing>"));
        QCOMPARE(read(folder + other), QByteArray("the twin"));
        // Only the twin is left.
        QCOMPARE(dirAll("D:\\Bytes\\*", 0).size(), 1);
    }

    void killRefusesReadOnlyFiles() {
        writeFile(m_d + "/ro.txt", "keep me");
        // Owner and group may read but nobody may write, which GetAttr reports as read-only
        // together with archive.
        QVERIFY(QFile::setPermissions(m_d + "/ro.txt", QFile::ReadOwner | QFile::ReadGroup));
        QCOMPARE(GetAttr("D:\\ro.txt"), int(vbReadOnly | vbArchive));
        QCOMPARE(errorOf([] { Kill("D:\\ro.txt"); }), 75);
        QCOMPARE(readFile(m_d + "/ro.txt"), QByteArray("keep me"));
        // Copying onto a read-only file is refused like deleting it (75), and the content stays.
        QCOMPARE(errorOf([] { FileCopy("D:\\noext", "D:\\ro.txt"); }), 75);
        QCOMPARE(readFile(m_d + "/ro.txt"), QByteArray("keep me"));
    }

    void fileCopy() {
        const QDateTime old = QDateTime::currentDateTime().addDays(-3);
        {
            QFile file(m_d + "/readme.txt");
            QVERIFY(file.open(QIODevice::ReadWrite));
            // The modification time is set three days back, and the check below compares it in
            // whole seconds to show FileCopy keeps it.
            QVERIFY(file.setFileTime(old, QFileDevice::FileModificationTime));
        }
        FileCopy("D:\\README.TXT", "D:\\Sub\\Copy Ü.txt");
        QCOMPARE(readFile(m_d + "/Sub/Copy Ü.txt"), QByteArray("hello"));
        QCOMPARE(FileDateTime("D:\\Sub\\copy ü.txt").toSecsSinceEpoch(), old.toSecsSinceEpoch());
        // Replaces an existing destination, keeping its spelling.
        FileCopy("D:\\Archive.zip", "D:\\SUB\\COPY Ü.TXT");
        QCOMPARE(readFile(m_d + "/Sub/Copy Ü.txt"), QByteArray("zip data"));
        // Relative to the current folder of another drive.
        ChDir("C:\\WINDOWS");
        // "D:noext" resolves against D:'s current folder (the root) and "C:copied" against
        // C:\WINDOWS, each drive keeping its own current folder.
        FileCopy("D:noext", "C:copied");
        QVERIFY(QFileInfo(toHostPath("C:\\WINDOWS\\copied")).isFile());
        Kill("C:\\WINDOWS\\copied");
        // No temporary file is left behind.
        QCOMPARE(QDir(m_d + "/Sub").entryList(QDir::Files | QDir::Hidden).size(), 2);
    }

    void fileCopyOntoAFullFloppy() {
        const QString floppy = m_dir->path() + "/floppy";
        writeFile(floppy + "/DISK1.ZIP", "old volume");
        // With this limit a 1200-byte copy fails with 61 and leaves DISK1.ZIP unchanged. A
        // 900-byte copy fits because it replaces the old 10-byte volume.
        mapDrive(u'A', floppy, true, 1000);
        writeFile(m_d + "/big.bin", QByteArray(1200, 'x'));
        QCOMPARE(errorOf([] { FileCopy("D:\\big.bin", "A:\\DISK1.ZIP"); }), 61);
        QCOMPARE(readFile(floppy + "/DISK1.ZIP"), QByteArray("old volume"));
        QCOMPARE(QDir(floppy).entryList(QDir::Files | QDir::Hidden).size(), 1);
        writeFile(m_d + "/small.bin", QByteArray(900, 'x'));
        FileCopy("D:\\small.bin", "A:\\DISK1.ZIP"); // replaces the old volume: fits
        QCOMPARE(FileLen("A:\\disk1.zip"), 900);
    }

    void diskFull() {
        if (::geteuid() != 0) {
            QSKIP("a full file system needs a small tmpfs, which only root can mount");
        }
        const QString small = m_dir->path() + "/small";
        QDir().mkpath(small);
        if (!mountCommand({"-t", "tmpfs", "-o", "size=64k", "tmpfs", small})) {
            QSKIP("tmpfs mount refused");
        }
        writeFile(small + "/keep.zip", "old");
        mapDrive(u'F', small);
        writeFile(m_d + "/big.bin", QByteArray(512 * 1024, 'x'));
        // The results are captured before unmapping and unmounting, so the tmpfs is removed even
        // when a comparison fails.
        const int got = errorOf([] { FileCopy("D:\\big.bin", "F:\\keep.zip"); });
        const QByteArray kept = readFile(small + "/keep.zip");
        const QStringList left = QDir(small).entryList(QDir::Files | QDir::Hidden);
        unmapDrive(u'F');
        unmount(small);
        QCOMPARE(got, 61);
        QCOMPARE(kept, QByteArray("old"));
        QCOMPARE(left, QStringList{"keep.zip"});
    }

    void name() {
        Name("D:\\readme.txt", "D:\\Sub\\Read Me.txt");
        QVERIFY(!QFileInfo::exists(m_d + "/readme.txt"));
        QCOMPARE(readFile(m_d + "/Sub/Read Me.txt"), QByteArray("hello"));
        // A change of case only renames.
        Name("D:\\archive.zip", "D:\\ARCHIVE.zip");
        QCOMPARE(Dir("D:\\archive.zip"), QStringLiteral("ARCHIVE.zip"));
        Name("D:\\ARCHIVE.zip", "D:\\ARCHIVE.zip");
        QCOMPARE(Dir("D:\\*.zip"), QStringLiteral("ARCHIVE.zip"));
        // Folders move too.
        Name("D:\\Sub", "D:\\Empty\\Moved");
        QVERIFY(QFileInfo(m_d + "/Empty/Moved/inner.zip").isFile());
    }

    void fileInformation() {
        // The lengths are those of the fixture contents: "zip data" is 8 bytes and "data" is 4.
        QCOMPARE(FileLen("D:\\ARCHIVE.ZIP"), 8);
        QCOMPARE(FileLen("d:\\Ünïcode File.zip"), 4);
        // Files carry vbArchive, dot-names add vbHidden, and folders, the root included, report
        // vbDirectory alone.
        QCOMPARE(GetAttr("D:\\noext"), int(vbArchive));
        QCOMPARE(GetAttr("D:\\.hidden"), int(vbArchive | vbHidden));
        QCOMPARE(GetAttr("D:\\sub"), int(vbDirectory));
        QCOMPARE(GetAttr("D:\\.HIDDENDIR"), int(vbDirectory | vbHidden));
        QCOMPARE(GetAttr("D:\\"), int(vbDirectory));
        QVERIFY(FileDateTime("D:\\Sub").isValid());
        QVERIFY(qAbs(FileDateTime("D:\\noext").secsTo(QDateTime::currentDateTime())) < 600);
    }

    void existence_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("file");
        QTest::addColumn<bool>("folder");
        QTest::addColumn<PathKind>("kind");
        QTest::newRow("file") << "D:\\README.TXT" << true << false << PathKind::File;
        QTest::newRow("folder") << "D:\\sub" << false << true << PathKind::Folder;
        QTest::newRow("root") << "D:\\" << false << true << PathKind::Folder;
        QTest::newRow("relative") << "sub\\inner.zip" << true << false << PathKind::File;
        QTest::newRow("missing") << "D:\\none" << false << false << PathKind::Missing;
        QTest::newRow("bad name") << "D:\\a|b" << false << false << PathKind::Missing;
        QTest::newRow("unmapped") << "Q:\\x" << false << false << PathKind::Missing;
        QTest::newRow("floppy") << "A:\\" << false << false << PathKind::Missing;
        // An empty path, a bad name, an unmapped drive and A: all count as missing rather than
        // raising errors.
        QTest::newRow("empty") << "" << false << false << PathKind::Missing;
        // Looked at without being opened: a pipe nobody writes to would block a reader.
        QTest::newRow("named pipe") << "D:\\pipe.zip" << false << false << PathKind::Other;
        QTest::newRow("link to a named pipe")
            << "D:\\to-pipe.zip" << false << false << PathKind::Other;
        QTest::newRow("link to a folder") << "D:\\to-sub" << false << true << PathKind::Folder;
        QTest::newRow("broken link") << "D:\\nowhere.zip" << false << false << PathKind::Missing;
        QTest::newRow("device") << "Z:\\dev\\null" << false << false << PathKind::Other;
    }
    void existence() {
        QFETCH(QString, path);
        QFETCH(bool, file);
        QFETCH(bool, folder);
        QFETCH(PathKind, kind);
        // The pipe and links are made in every row, since init() rebuilds the tree each time;
        // "nowhere.zip" points at a file that never exists.
        QCOMPARE(::mkfifo(QFile::encodeName(m_d + "/pipe.zip").constData(), 0600), 0);
        QVERIFY(QFile::link(m_d + "/pipe.zip", m_d + "/to-pipe.zip"));
        QVERIFY(QFile::link(m_d + "/Sub", m_d + "/to-sub"));
        QVERIFY(QFile::link(m_d + "/gone.zip", m_d + "/nowhere.zip"));
        QCOMPARE(FileExists(path), file);
        QCOMPARE(FolderExists(path), folder);
        QCOMPARE(pathKind(path), kind);
    }

    // The limit fitsHostNameLength tells is the one the host's file system keeps: a name at it
    // can be made, one byte more cannot (counted in UTF-8 bytes, not characters).
    void nameLengthLimitIsTheHosts_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("fits");
        // The limit is 255 UTF-8 bytes: 251 + 4 fits, 252 + 4 does not, 127 two-byte letters plus
        // a dot is 255 bytes, and 128 such letters is 256.
        QTest::newRow("255 bytes") << QString(251, u'x') + ".zip" << true;
        QTest::newRow("256 bytes") << QString(252, u'x') + ".zip" << false;
        QTest::newRow("255 bytes of two-byte letters and a dot")
            << QString(127, QChar(0xe9)) + "." << true;
        QTest::newRow("128 two-byte letters") << QString(128, QChar(0xe9)) << false;
    }
    void nameLengthLimitIsTheHosts() {
        QFETCH(QString, name);
        QFETCH(bool, fits);
        QCOMPARE(fitsHostNameLength(name), fits);
        QFile file(m_d + u'/' + name);
        // The host's own open() must agree with fitsHostNameLength().
        QCOMPARE(file.open(QIODevice::WriteOnly), fits);
    }

    void listFolderForLists() {
        QCOMPARE(listFolder("D:\\", "*.zip;*.txt", vbNormal),
                 (QStringList{"Archive.ZIP", "readme.txt", "Ünïcode file.Zip"}));
        QCOMPARE(
            listFolder("D:\\", "*.*", vbNormal | vbHidden),
            (QStringList{".hidden", "Archive.ZIP", "noext", "readme.txt", "Ünïcode file.Zip"}));
        // Unlike Dir(), listFolder() with vbDirectory returns folders only, and never "." or "..".
        QCOMPARE(listFolder("D:\\", "*", vbDirectory), (QStringList{"Empty", "Sub"}));
        QCOMPARE(listFolder("D:\\", "*", vbDirectory | vbHidden),
                 (QStringList{".hiddendir", "Empty", "Sub"}));
        QCOMPARE(listFolder("D:\\Sub", "*.*", vbDirectory), QStringList{});
        QCOMPARE(errorOf([] { listFolder("D:\\No", "*.*", vbNormal); }), 76);
        QCOMPARE(errorOf([] { listFolder("A:\\", "*.*", vbNormal); }), 71);
        QVERIFY(isValidPattern("*.zip;*.exe"));
        QVERIFY(!isValidPattern("*.zip|*.exe"));
        // A pattern for listFolder() may not contain "|" or a folder part.
        QVERIFY(!isValidPattern("sub\\*.zip"));
    }

    void refusedByTheHost() {
        const QString locked = m_d + "/Locked";
        writeFile(locked + "/file.zip", "locked");
        QDir().mkpath(locked + "/Folder");
        // RefusingFolder makes the host refuse changes inside Locked. When that cannot be set up,
        // the test is skipped with the reason make() gives.
        RefusingFolder refusing(locked);
        QString why;
        if (!refusing.make(&why)) {
            QSKIP(qPrintable(why));
        }
        QCOMPARE(errorOf([] { MkDir("D:\\Locked\\New"); }), 70);
        QCOMPARE(errorOf([] { RmDir("D:\\Locked\\Folder"); }), 70);
        QCOMPARE(errorOf([] { Kill("D:\\Locked\\*.zip"); }), 70);
        QCOMPARE(errorOf([] { FileCopy("D:\\noext", "D:\\Locked\\copy"); }), 70);
        QCOMPARE(errorOf([] { Name("D:\\Locked\\file.zip", "D:\\Locked\\renamed.zip"); }), 70);
        QCOMPARE(errorOf([] { Name("D:\\noext", "D:\\Locked\\noext"); }), 70);
        // After undo(), nothing inside Locked or at the source may have changed.
        refusing.undo();
        QCOMPARE(readFile(locked + "/file.zip"), QByteArray("locked"));
        QVERIFY(QFileInfo(locked + "/Folder").isDir());
        QCOMPARE(readFile(m_d + "/noext"), QByteArray("data"));
    }
};

// QTEST_GUILESS_MAIN supplies main() with a QCoreApplication, as the other test programs build by
// hand.
QTEST_GUILESS_MAIN(TestFileSystem)
#include "tst_filesystem.moc"
