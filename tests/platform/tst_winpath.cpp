/*
 * Tests the mapping between Windows-style paths and host paths: drive letters mapped onto host
 * folders under a prefix, lookup of each path part without regard to case, the current drive with
 * one current folder per drive, error numbers carried by RuntimeError, and a private-use spelling
 * for host names that Windows cannot write or that are not UTF-8. The slots share process-wide
 * state in the platform layer (drive map, current drive and folders) and run in declaration order.
 * initTestCase reads the prefix, and prefixIsCreatedWithTheWindowsFolders stores the C: host
 * folder in m_c and creates the files later rows look up. Slots that map extra drives unmap them
 * again. errorOf turns a thrown RuntimeError into its number, and touch creates empty files
 * together with their folders.
 */
#include "platform/RuntimeError.h"
#include "platform/WinPath.h"

#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

using namespace platform;

namespace {

// Returns 0 when the call throws nothing, so an expected 0 means success; only RuntimeError is
// caught, so any other exception reaches QtTest and fails the test.
int errorOf(const std::function<void()> &call) {
    try {
        call();
    } catch (const RuntimeError &error) {
        return error.number();
    }
    return 0;
}

// Makes missing parent folders first, then creates or truncates the file, which is closed when
// QFile goes out of scope. A failing QVERIFY here only returns from touch, so the calling slot
// goes on after the failure is recorded.
void touch(const QString &path) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

} // namespace

class TestWinPath : public QObject {
    Q_OBJECT

    QString m_prefix;
    // Empty until prefixIsCreatedWithTheWindowsFolders sets it, so every slot that builds expected
    // paths from it depends on that slot running earlier.
    QString m_c; // host folder of C:
    // Host folder outside the prefix, used for extra drive mappings, a symbolic link and a
    // removable medium; QTemporaryDir removes it when the test object is destroyed.
    QTemporaryDir m_elsewhere;

private slots:
    void initTestCase() {
        QVERIFY(m_elsewhere.isValid());
        // cleanPath drops a trailing slash and repeated separators so the later comparison with
        // prefixPath() is exact; an unset variable gives an empty string and fails the next check.
        m_prefix = QDir::cleanPath(qEnvironmentVariable("BRANNOWAY_PREFIX"));
        QVERIFY2(!m_prefix.isEmpty(), "BRANNOWAY_PREFIX is set by the test runner");
    }

    // Must run first: the current folder starts as the working folder of the process.
    void startsInTheWorkingFolder() {
        // Any ChDir or ChDrive in an earlier slot would break this, which is why the slot has to
        // come first.
        QCOMPARE(CurDir(), platform::toWindowsPath(QDir::currentPath()));
        QCOMPARE(QString(CurDir()[0]), QString(platform::toWindowsPath(QDir::currentPath())[0]));
    }

    // Expects the platform layer to have created the prefix layout (a system folder tree under
    // drive_c and a drives.ini) before any slot runs. It then seeds C: with mixed-case, non-ASCII
    // and blank-containing names that the conversion rows resolve.
    void prefixIsCreatedWithTheWindowsFolders() {
        QCOMPARE(prefixPath(), m_prefix);
        QVERIFY(QFileInfo(m_prefix + "/drive_c/WINDOWS/SYSTEM").isDir());
        QVERIFY(QFileInfo::exists(m_prefix + "/drives.ini"));
        m_c = m_prefix + "/drive_c";
        touch(m_c + "/Program Files/Brannoway/ReadMe.TXT");
        touch(m_c + "/Über/straße.zip");
        touch(m_c + "/DL/readme");
        touch(m_c + "/My Archives/with blank.zip");
        // Two folders whose names differ only in case, so resolution has to choose between them,
        // as the "exact match first" and "first in name order" rows check.
        QDir().mkpath(m_c + "/Mixed");
        QDir().mkpath(m_c + "/mixed");
    }

    // With no extra mappings drives() lists only C: (the prefix's drive_c) and Z: (the host root).
    // A and B are not listed, but driveInfo still knows them as unready removable drives with
    // FloppyCapacity.
    void defaultDrives() {
        const QList<DriveInfo> list = drives();
        QStringList letters;
        for (const DriveInfo &d : list) {
            letters.append(QString(d.letter));
        }
        QCOMPARE(letters, (QStringList{"C", "Z"}));
        QCOMPARE(list[0].hostRoot, m_c);
        QCOMPARE(list[1].hostRoot, QStringLiteral("/"));
        QVERIFY(list[0].ready && !list[0].removable);
        // The lower-case letter checks that driveInfo accepts either case.
        for (QChar letter : {u'A', u'b'}) {
            const std::optional<DriveInfo> floppy = driveInfo(letter);
            QVERIFY(floppy);
            QVERIFY(floppy->removable);
            QVERIFY(!floppy->ready);
            QCOMPARE(floppy->capacity, FloppyCapacity);
        }
        // An unmapped letter gives an empty optional rather than an error.
        QVERIFY(!driveInfo(u'Q'));
        // volumeCapacity takes any path on the drive, not only its root; C: reports 0, while the
        // unready A: still reports a fixed capacity.
        QCOMPARE(volumeCapacity("C:\\x"), 0);
        QCOMPARE(volumeCapacity("A:\\x"), 1457664);
    }

    // Each part is looked up without regard to case: an existing entry takes the host's spelling,
    // and a missing part and all parts after it keep the spelling given. "." and ".." are
    // resolved, "/" counts as a separator, repeated separators collapse, and trailing dots and
    // blanks of a part are dropped.
    void toHostPath_data() {
        QTest::addColumn<QString>("winPath");
        QTest::addColumn<QString>("host"); // relative to the host root of C:, or absolute
        QTest::newRow("drive root") << "C:\\"
                                    << "";
        // toHostPath resets the current folder of C: to its root, so "C:" resolves to the same
        // host folder as "C:\\".
        QTest::newRow("root without backslash is the current folder of C:") << "C:"
                                                                            << "";
        QTest::newRow("exact") << "C:\\Program Files\\Brannoway\\ReadMe.TXT"
                               << "Program Files/Brannoway/ReadMe.TXT";
        QTest::newRow("other case") << "c:\\PROGRAM FILES\\brannoway\\readme.txt"
                                    << "Program Files/Brannoway/ReadMe.TXT";
        // Program Files exists and takes the host spelling, while New Folder is missing, so it and
        // X.Zip stay as written.
        QTest::newRow("missing keeps spelling") << "C:\\PROGRAM FILES\\New Folder\\X.Zip"
                                                << "Program Files/New Folder/X.Zip";
        QTest::newRow("non-ASCII other case") << "C:\\ÜBER\\STRAßE.ZIP"
                                              << "Über/straße.zip";
        QTest::newRow("blanks") << "C:\\my archives\\WITH BLANK.ZIP"
                                << "My Archives/with blank.zip";
        // Trace: C:\DL, "." stays, ".." returns to C:\, then Program Files; the final ".\" and
        // separator add nothing, so no trailing slash remains.
        QTest::newRow("dots") << "C:\\DL\\.\\..\\Program Files\\.\\"
                              << "Program Files";
        QTest::newRow("dot-dot at root") << "C:\\..\\..\\DL"
                                         << "DL";
        QTest::newRow("forward slashes") << "C:/program files/BRANNOWAY"
                                         << "Program Files/Brannoway";
        QTest::newRow("repeated separators") << "C:\\\\DL\\\\\\readme"
                                             << "DL/readme";
        // "README. " loses its trailing dot and blank, and the remaining README then matches the
        // existing file readme.
        QTest::newRow("trailing dot and blank dropped") << "C:\\DL\\README. "
                                                        << "DL/readme";
        QTest::newRow("exact match first (Mixed)") << "C:\\Mixed"
                                                   << "Mixed";
        QTest::newRow("exact match first (mixed)") << "C:\\mixed"
                                                   << "mixed";
        // Neither folder matches "MIXED" exactly, so the first of them in name order is chosen,
        // here Mixed.
        QTest::newRow("first in name order") << "C:\\MIXED"
                                             << "Mixed";
        // These names only begin like device names, so unlike the device rows of badPaths_data
        // they are accepted.
        QTest::newRow("name like a device") << "C:\\CONSOLE\\COM10.txt"
                                            << "CONSOLE/COM10.txt";
        QTest::newRow("Z: root") << "Z:\\"
                                 << "/";
        // Z: maps to the host root, and "TMP" finds the existing /tmp without regard to case.
        QTest::newRow("Z: host folder") << "z:\\TMP"
                                        << "/tmp";
        // "C:\\" plus 256 characters is 259 in all; badPaths_data shows that one more character is
        // refused.
        QTest::newRow("259 characters") << "C:\\" + QString(256, u'a') << QString(256, u'a');
    }
    void toHostPath() {
        QFETCH(QString, winPath);
        QFETCH(QString, host);
        // Resolution of "C:" depends on the current folder of C:, so each row starts from its
        // root.
        ChDir("C:\\");
        // An absolute host expectation is used as it stands, an empty one means the C: host folder
        // itself, and anything else is appended to it.
        const QString expected =
            host.startsWith(u'/') ? host : (host.isEmpty() ? m_c : m_c + "/" + host);
        QCOMPARE(platform::toHostPath(winPath), expected);
    }

    // Rows fall into groups by the number expected: unmapped letter, unready removable drive,
    // characters, device names or forms a name may not hold, and a result that is too long.
    void badPaths_data() {
        QTest::addColumn<QString>("winPath");
        QTest::addColumn<int>("error");
        QTest::newRow("unmapped drive") << "Q:\\x.zip" << 68;
        QTest::newRow("unmapped drive, relative") << "Q:x.zip" << 68;
        QTest::newRow("floppy not configured") << "A:\\x.zip" << 71;
        QTest::newRow("floppy root") << "B:\\" << 71;
        QTest::newRow("<") << "C:\\a<b" << 52;
        QTest::newRow(">") << "C:\\a>b\\c" << 52;
        QTest::newRow("|") << "C:\\a|b" << 52;
        QTest::newRow("quote") << "C:\\\"a\"" << 52;
        QTest::newRow("?") << "C:\\a?" << 52;
        QTest::newRow("*") << "C:\\*.zip" << 52;
        QTest::newRow("colon") << "C:\\a:b" << 52;
        QTest::newRow("control character") << QString("C:\\a") + QChar(9) + "b" << 52;
        QTest::newRow("CON") << "C:\\CON" << 52;
        // Device names are refused in any case, with an extension, as a folder part, and with a
        // blank before the dot.
        QTest::newRow("nul with extension") << "C:\\DL\\nul.txt" << 52;
        QTest::newRow("COM1") << "C:\\com1\\x" << 52;
        QTest::newRow("LPT9") << "C:\\LPT9.zip" << 52;
        QTest::newRow("AUX with blank") << "C:\\AUX .txt" << 52;
        QTest::newRow("UNC") << "\\\\server\\share\\x" << 52;
        QTest::newRow("drive not a letter") << "1:\\x" << 52;
        // 3 + 257 = 260 characters, one more than the longest row accepted in toHostPath_data.
        QTest::newRow("260 characters") << "C:\\" + QString(257, u'a') << 76;
        // 3 + 200 + 1 + 60 = 264 characters; neither part is long alone, so the limit applies to
        // the whole path.
        QTest::newRow("long after normalising")
            << "C:\\" + QString(200, u'a') + "\\" + QString(60, u'b') << 76;
    }
    void badPaths() {
        QFETCH(QString, winPath);
        QFETCH(int, error);
        // Success gives 0 here, so a path that converts without error also fails the row.
        QCOMPARE(errorOf([&] { platform::toHostPath(winPath); }), error);
    }

    // Host paths inside the C: host folder become C: paths with the host spelling; anything else
    // falls under Z:, whose root is the host root, with "." and ".." resolved.
    void toWindowsPath_data() {
        QTest::addColumn<QString>("host"); // "@" stands for the host root of C:
        QTest::addColumn<QString>("winPath");
        QTest::newRow("C: root") << "@"
                                 << "C:\\";
        QTest::newRow("inside C:") << "@/Program Files/Brannoway/ReadMe.TXT"
                                   << "C:\\Program Files\\Brannoway\\ReadMe.TXT";
        QTest::newRow("non-ASCII") << "@/Über/straße.zip"
                                   << "C:\\Über\\straße.zip";
        QTest::newRow("not normalised") << "@/DL/../DL/./readme"
                                        << "C:\\DL\\readme";
        // "@x" becomes the prefix's drive_cx, a folder whose name merely begins with drive_c; it
        // is not inside C:, so it maps under Z: with its full host path, the leading "/" dropped
        // and slashes turned into backslashes.
        QTest::newRow("similar name outside C:")
            << "@x/file"
            << "Z:\\" + QString(m_prefix).mid(1).replace('/', '\\') + "\\drive_cx\\file";
        QTest::newRow("host root") << "/"
                                   << "Z:\\";
        QTest::newRow("elsewhere") << "/usr/share/doc"
                                   << "Z:\\usr\\share\\doc";
        QTest::newRow("blank") << "/tmp/a b/c d.zip"
                               << "Z:\\tmp\\a b\\c d.zip";
    }
    void toWindowsPath() {
        QFETCH(QString, host);
        QFETCH(QString, winPath);
        // Puts the C: host folder, known only at run time, in place of the data's "@".
        host.replace(u'@', m_c);
        QCOMPARE(platform::toWindowsPath(host), winPath);
    }

    // N: is mapped to a folder inside the C: host folder, so a host path under it fits both roots
    // and goes to the drive with the longer one. Once N: is unmapped the same paths fall back to
    // C:, and the letter itself becomes unmapped.
    void longestRootWins() {
        const QString nested = m_c + "/Nested Drive";
        QDir().mkpath(nested + "/Sub");
        mapDrive(u'N', nested);
        QCOMPARE(platform::toWindowsPath(nested + "/Sub/x.zip"), QStringLiteral("N:\\Sub\\x.zip"));
        QCOMPARE(platform::toWindowsPath(nested), QStringLiteral("N:\\"));
        // Sub exists and takes the host spelling, while the missing file keeps the spelling X.ZIP.
        QCOMPARE(platform::toHostPath("n:\\sub\\X.ZIP"), nested + "/Sub/X.ZIP");
        // Through a symbolic link to the drive's folder the same drive is found.
        const QString link = m_elsewhere.path() + "/link";
        // QFile::link makes a symbolic link; finding N: through it means the link is resolved
        // before roots are compared.
        QVERIFY(QFile::link(nested, link));
        QCOMPARE(platform::toWindowsPath(link + "/Sub"), QStringLiteral("N:\\Sub"));
        unmapDrive(u'N');
        QCOMPARE(platform::toWindowsPath(nested + "/Sub"), QStringLiteral("C:\\Nested Drive\\Sub"));
        QCOMPARE(errorOf([] { platform::toHostPath("N:\\"); }), 68);
    }

    // Every path must come back unchanged, so rows use the exact host spelling with no dots or
    // repeated separators.
    void roundTrip_data() {
        QTest::addColumn<QString>("winPath");
        QTest::newRow("C:") << "C:\\Program Files\\Brannoway\\ReadMe.TXT";
        QTest::newRow("non-ASCII") << "C:\\Über\\straße.zip";
        QTest::newRow("blanks") << "C:\\My Archives\\with blank.zip";
        QTest::newRow("Z:") << "Z:\\tmp";
    }
    void roundTrip() {
        QFETCH(QString, winPath);
        QCOMPARE(platform::toWindowsPath(platform::toHostPath(winPath)), winPath);
    }

    // Mapping A: onto a folder makes it ready while keeping it removable with FloppyCapacity;
    // mapDrive accepts the letter in lower case.
    void removableDrives() {
        const QString medium = m_elsewhere.path() + "/floppy";
        QDir().mkpath(medium);
        mapDrive(u'a', medium);
        std::optional<DriveInfo> info = driveInfo(u'A');
        QVERIFY(info && info->ready && info->removable);
        QCOMPARE(info->capacity, FloppyCapacity);
        QCOMPARE(platform::toHostPath("A:\\DISK1.ZIP"), medium + "/DISK1.ZIP");
        QCOMPARE(platform::toWindowsPath(medium + "/x"), QStringLiteral("A:\\x"));

        // The map survives a restart (read back from drives.ini).
        mapDrive(u'D', m_elsewhere.path(), false, 5000);
        // Reloading the same prefix means D: and A: can only be found again if mapDrive wrote them
        // to the prefix.
        setPrefixPath(m_prefix);
        info = driveInfo(u'D');
        QVERIFY(info && info->ready && !info->removable);
        QCOMPARE(info->capacity, 5000);
        QCOMPARE(volumeCapacity("d:\\x"), 5000);
        QVERIFY(driveInfo(u'A')->ready);
        QStringList letters;
        for (const DriveInfo &d : drives()) {
            letters.append(QString(d.letter));
        }
        // drives() lists in letter order and now includes A: because it is mapped.
        QCOMPARE(letters, (QStringList{"A", "C", "D", "Z"}));

        // Medium taken out: not ready.
        QVERIFY(QDir(medium).removeRecursively());
        QVERIFY(!driveInfo(u'A')->ready);
        QCOMPARE(errorOf([] { platform::toHostPath("A:\\x"); }), 71);
        QCOMPARE(errorOf([] { ChDrive("A"); }), 71);
        unmapDrive(u'A');
        unmapDrive(u'D');
        // An unmapped A: still gives the unready number, like the default floppy, while an
        // unmapped D: gives the unmapped number.
        QCOMPARE(errorOf([] { platform::toHostPath("A:\\x"); }), 71);
        QCOMPARE(errorOf([] { platform::toHostPath("D:\\x"); }), 68);
    }

    // Rows resolve with C:\DL current on C: and E:\Deep current on E:, so a relative form takes
    // the current folder of its own drive. Results get an upper-case letter and lose repeated
    // separators and a trailing backslash, except that a drive root keeps its three characters.
    void fullWindowsPath_data() {
        QTest::addColumn<QString>("winPath");
        QTest::addColumn<QString>("full");
        QTest::newRow("bare name") << "x.zip"
                                   << "C:\\DL\\x.zip";
        QTest::newRow("relative folder") << "sub\\x"
                                         << "C:\\DL\\sub\\x";
        QTest::newRow("root of current drive") << "\\x"
                                               << "C:\\x";
        QTest::newRow("drive-relative") << "C:x"
                                        << "C:\\DL\\x";
        QTest::newRow("other drive, relative") << "e:x"
                                               << "E:\\Deep\\x";
        QTest::newRow("other drive root") << "E:"
                                          << "E:\\Deep";
        QTest::newRow("parent") << "..\\x"
                                << "C:\\x";
        QTest::newRow("absolute, lower case") << "c:\\a\\\\b\\"
                                              << "C:\\a\\b";
        QTest::newRow("empty") << ""
                               << "C:\\DL";
        QTest::newRow("root stays three characters") << "C:\\DL\\.."
                                                     << "C:\\";
    }
    void fullWindowsPath() {
        QFETCH(QString, winPath);
        QFETCH(QString, full);
        // Sets E:'s folder first, then makes C: current and sets C:\DL; ChDir on E: does not
        // switch drives, so C: stays current.
        QDir().mkpath(m_elsewhere.path() + "/e/Deep");
        mapDrive(u'E', m_elsewhere.path() + "/e");
        ChDir("E:\\Deep");
        ChDrive("C");
        ChDir("C:\\DL");
        QCOMPARE(platform::fullWindowsPath(winPath), full);
        // Unmapped after each row so the next row starts with E: mapped afresh.
        unmapDrive(u'E');
    }

    // Each drive keeps its own current folder, and ChDrive chooses which one CurDir() and relative
    // paths use.
    void currentDriveAndFolder() {
        QDir().mkpath(m_elsewhere.path() + "/e/Sub Folder");
        mapDrive(u'E', m_elsewhere.path() + "/e");
        // Only the first character is taken as the letter, so the rest of the argument is ignored.
        ChDrive("c:\\ignored");
        ChDir("C:\\DL");
        QCOMPARE(CurDir(), QStringLiteral("C:\\DL"));
        // A drive whose folder was never set starts at its root.
        QCOMPARE(CurDir("E"), QStringLiteral("E:\\"));
        // ChDir to another drive changes that drive's folder, not the current drive.
        ChDir("e:\\sub folder");
        QCOMPARE(CurDir(), QStringLiteral("C:\\DL"));
        QCOMPARE(CurDir("e"), QStringLiteral("E:\\sub folder"));
        ChDrive("E");
        QCOMPARE(CurDir(), QStringLiteral("E:\\sub folder"));
        // A relative path resolves against the current folder of the current drive, and the host
        // spelling "Sub Folder" replaces the given "sub folder".
        QCOMPARE(platform::toHostPath("x.zip"), m_elsewhere.path() + "/e/Sub Folder/x.zip");
        ChDir("..");
        QCOMPARE(CurDir(), QStringLiteral("E:\\"));
        // An empty argument leaves the current drive as it was.
        ChDrive("");
        QCOMPARE(CurDir(), QStringLiteral("E:\\"));
        QCOMPARE(CurDir("C"), QStringLiteral("C:\\DL"));
        // C: is made current again before E: is unmapped, so later slots do not start on an
        // unmapped drive.
        ChDrive("C");
        unmapDrive(u'E');
    }

    // An empty ChDir and a ChDrive whose first character is not a letter give 5, whereas
    // currentDriveAndFolder shows that an empty ChDrive is accepted.
    void currentFolderErrors_data() {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<int>("error");
        QTest::newRow("ChDir missing") << "ChDir"
                                       << "C:\\No Such Folder" << 76;
        QTest::newRow("ChDir to a file") << "ChDir"
                                         << "C:\\DL\\readme" << 76;
        QTest::newRow("ChDir empty") << "ChDir"
                                     << "" << 5;
        QTest::newRow("ChDir bad name") << "ChDir"
                                        << "C:\\a|b" << 52;
        QTest::newRow("ChDir unmapped") << "ChDir"
                                        << "Q:\\" << 68;
        QTest::newRow("ChDrive unmapped") << "ChDrive"
                                          << "Q" << 68;
        QTest::newRow("ChDrive floppy") << "ChDrive"
                                        << "A:" << 71;
        QTest::newRow("ChDrive not a letter") << "ChDrive"
                                              << "1" << 5;
        QTest::newRow("CurDir unmapped") << "CurDir"
                                         << "Q" << 68;
    }
    void currentFolderErrors() {
        QFETCH(QString, call);
        QFETCH(QString, argument);
        QFETCH(int, error);
        // Taken before the call so the check after it can show that a failing call changes
        // nothing.
        const QString before = CurDir();
        QCOMPARE(errorOf([&] {
                     if (call == "ChDir") {
                         ChDir(argument);
                     } else if (call == "ChDrive") {
                         ChDrive(argument);
                     } else {
                         CurDir(argument);
                     }
                 }),
                 error);
        QCOMPARE(CurDir(), before);
    }

    // Host names that Windows cannot spell, or that are not UTF-8: each gets a spelling that
    // maps back to it alone, and to the same bytes on the disk.
    void standIns_data() {
        // A character Windows cannot hold becomes U+F000 plus its code, e.g. '.' 0x2E gives
        // U+F02E; only trailing dots and blanks are changed. A byte that is not valid UTF-8
        // becomes U+F000 plus the byte, e.g. 0xFF gives U+F0FF, in the host form as well. Valid
        // UTF-8 for U+F03A or U+F0FF, values this scheme itself produces, is taken apart byte by
        // byte, while U+F041 and U+E000 stay as they are.
        QTest::addColumn<QByteArray>("bytes"); // the name on the disk
        QTest::addColumn<QString>("host");     // as the program holds it
        QTest::addColumn<QString>("spelled");  // its Windows spelling
        // Builds a QString from UTF-16 code units, so private-use values can be written as
        // numbers.
        auto s = [](std::initializer_list<char16_t> units) {
            return QString(reinterpret_cast<const QChar *>(std::data(units)),
                           qsizetype(units.size()));
        };
        auto row = [](const char *name, const QByteArray &bytes, const QString &host,
                      const QString &spelled) { QTest::newRow(name) << bytes << host << spelled; };
        row("plain", "Read Me.txt", "Read Me.txt", "Read Me.txt");
        row("leading blank and semicolon", " a;b", " a;b", " a;b");
        row("inner dots and blanks", "a. b.c", "a. b.c", "a. b.c");
        row("trailing dot", "abc.", "abc.", s({'a', 'b', 'c', 0xF02E}));
        row("trailing blanks and dots", "a . ", "a . ", s({'a', 0xF020, 0xF02E, 0xF020}));
        row("only dots", "...", "...", s({0xF02E, 0xF02E, 0xF02E}));
        row("forbidden characters", "<a>:\"b\"|c?*", "<a>:\"b\"|c?*",
            s({0xF03C, 'a', 0xF03E, 0xF03A, 0xF022, 'b', 0xF022, 0xF07C, 'c', 0xF03F, 0xF02A}));
        row("control character", "a\tb", "a\tb", s({'a', 0xF009, 'b'}));
        row("backslash", "..\\x", "..\\x", s({'.', '.', 0xF05C, 'x'}));
        row("UTF-8 text", "Gr\xc3\xbcn \xf0\x9f\x98\x80", "Gr\u00fcn \U0001F600",
            "Gr\u00fcn \U0001F600");
        row("a byte that is not UTF-8", "bad\xff.zip",
            s({'b', 'a', 'd', 0xF0FF, '.', 'z', 'i', 'p'}),
            s({'b', 'a', 'd', 0xF0FF, '.', 'z', 'i', 'p'}));
        // A real U+FFFD is valid UTF-8 and stays a character; only bytes that fail to decode get
        // the U+F0xx form.
        row("U+FFFD itself", "bad\xef\xbf\xbd.zip", "bad\uFFFD.zip", "bad\uFFFD.zip");
        // The invalid byte 0xE9 already changes in the host form, while the trailing blank changes
        // only in the Windows spelling.
        row("Latin-1 text", "caf\xe9 ", s({'c', 'a', 'f', 0xF0E9, ' '}),
            s({'c', 'a', 'f', 0xF0E9, 0xF020}));
        row("a sequence cut short", "a\xe2\x82", s({'a', 0xF0E2, 0xF082}),
            s({'a', 0xF0E2, 0xF082}));
        row("an overlong slash", "a\xc0\xaf", s({'a', 0xF0C0, 0xF0AF}), s({'a', 0xF0C0, 0xF0AF}));
        row("an encoded surrogate", "\xed\xa0\x80", s({0xF0ED, 0xF0A0, 0xF080}),
            s({0xF0ED, 0xF0A0, 0xF080}));
        row("a character's stand-in itself", "a\xef\x80\xba", s({'a', 0xF0EF, 0xF080, 0xF0BA}),
            s({'a', 0xF0EF, 0xF080, 0xF0BA}));
        row("a byte's stand-in itself", "a\xef\x83\xbf", s({'a', 0xF0EF, 0xF083, 0xF0BF}),
            s({'a', 0xF0EF, 0xF083, 0xF0BF}));
        row("other private-use characters", "a\xef\x81\x81\xee\x80\x80", s({'a', 0xF041, 0xE000}),
            s({'a', 0xF041, 0xE000}));
    }
    void standIns() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, host);
        QFETCH(QString, spelled);
        // The four conversions must be exact inverses for every row; hasStandIns is true exactly
        // when the spelling differs from the plain UTF-8 reading of the bytes.
        QCOMPARE(decodeHostPath(bytes), host);
        QCOMPARE(encodeHostPath(host), bytes);
        QCOMPARE(windowsSpelling(host), spelled);
        QCOMPARE(hostSpelling(spelled), host);
        QCOMPARE(hasStandIns(spelled), spelled != QString::fromUtf8(bytes));
        // Through the drive mapping, both ways, to the file of those bytes.
        const QByteArray folder = encodeHostPath(m_c) + "/Odd/";
        QVERIFY(QDir().mkpath(m_c + "/Odd"));
        const int fd = ::open((folder + bytes).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
        const QString winPath = "C:\\Odd\\" + spelled;
        QCOMPARE(platform::toWindowsPath(m_c + "/Odd/" + host), winPath);
        QCOMPARE(platform::toHostPath(winPath), m_c + "/Odd/" + host);
        QCOMPARE(encodeHostPath(platform::toHostPath(winPath)), folder + bytes);
        // Without regard to case, as every name.
        QCOMPARE(platform::toHostPath("c:\\ODD\\" + spelled.toUpper()), m_c + "/Odd/" + host);
        // Stored with host names, read back with the spelling (a backslash in a name cannot
        // be told from the separator in a stored path).
        if (!host.contains(u'\\')) {
            // hostSpelling of a whole path turns each U+F0xx character back into the host
            // character, as stored text holds it, and windowsSpellingOfPath must restore the same
            // path.
            QCOMPARE(windowsSpellingOfPath(hostSpelling(winPath)), winPath);
        }
        ::unlink((folder + bytes).constData());
    }

    // Text that did not come from the host and holds the stand-in of a character spells no
    // Windows name (it would name the character); its host name is its UTF-8 bytes.
    void textWithAStandInHasNoSpelling() {
        // U+F03A is how ':' is spelled, so text that merely contains it cannot be spelled and
        // windowsSpelling returns an empty string.
        const QString text = QStringLiteral("a") + QChar(0xF03A);
        QCOMPARE(windowsSpelling(text), QString());
        // hostNameOfText takes the text's UTF-8 bytes, EF 80 BA for U+F03A, as the host name,
        // which then spells with one U+F0xx per byte.
        QCOMPARE(encodeHostPath(hostNameOfText(text)), QByteArray("a\xef\x80\xba"));
        QCOMPARE(windowsSpelling(hostNameOfText(text)),
                 QStringLiteral("a") + QChar(0xF0EF) + QChar(0xF080) + QChar(0xF0BA));
        // A host path given with that character (as Qt reads the file) is that file.
        touch(m_c + "/Odd/" + text);
        // Qt writes the file name as UTF-8, so the same text path must reach that file through the
        // per-byte spelling.
        QCOMPARE(platform::toWindowsPath(m_c + "/Odd/" + text),
                 "C:\\Odd\\a" + QString(QChar(0xF0EF)) + QChar(0xF080) + QChar(0xF0BA));
    }

    // Qt lists no name that is not UTF-8 and gives the others as text: taken as text, a path
    // from Qt names its own file, never the file of the bytes a stand-in in it would stand for.
    void pathsAsQtGivesThem() {
        // Two names here are not UTF-8 and two are the UTF-8 of what such names could read as in
        // text. Each text name, passed through hostNameOfText and both conversions, must reach the
        // file whose bytes are its own UTF-8.
        const QString folder = m_c + "/Qt";
        QVERIFY(QDir().mkpath(folder));
        const QByteArray native = encodeHostPath(folder);
        for (const QByteArray name :
             {"bad\xff.zip", "bad\xef\xbf\xbd.zip", "x\xff", "x\xef\x83\xbf"}) {
            const int fd = ::open((native + "/" + name).constData(), O_WRONLY | O_CREAT, 0644);
            QVERIFY(fd >= 0);
            ::close(fd);
        }
        for (const QString &qtName :
             {QStringLiteral("bad\uFFFD.zip"), "x" + QString(QChar(0xF0FF))}) {
            const QString win = platform::toWindowsPath(hostNameOfText(folder + "/" + qtName));
            QCOMPARE(encodeHostPath(platform::toHostPath(win)), native + "/" + qtName.toUtf8());
        }
    }

    // Stored text is respelled: a ':' inside a name and a trailing dot of a folder get their
    // U+F0xx form, while the drive's colon and text that is not an absolute drive path stay as
    // stored.
    void storedPaths_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("read");
        QTest::newRow("plain path") << "C:\\DOWNLOADS\\ZIP\\"
                                    << "C:\\DOWNLOADS\\ZIP\\";
        QTest::newRow("drive root") << "C:\\"
                                    << "C:\\";
        QTest::newRow("not a path") << "Prompt: a*b"
                                    << "Prompt: a*b";
        QTest::newRow("relative") << "a:b\\c"
                                  << "a:b\\c";
        QTest::newRow("colon in a name") << "Z:\\home\\u\\12:00.zip"
                                         << "Z:\\home\\u\\12" + QString(QChar(0xF03A)) + "00.zip";
        QTest::newRow("trailing dot of a folder")
            << "C:\\a.\\b" << QString("C:\\a%1\\b").arg(QChar(0xF02E));
        // A byte stand-in is kept in stored text (which holds no bytes that are not UTF-8).
        QTest::newRow("name that is not UTF-8") << "Z:\\dl\\bad" + QString(QChar(0xF0FF)) + ".zip"
                                                << "Z:\\dl\\bad" + QString(QChar(0xF0FF)) + ".zip";
        // Text that already holds a U+F0xx form comes back unchanged, even the ':' after b that
        // the colon row would convert.
        QTest::newRow("name with a stand-in stays") << QString("C:\\a%1\\b:").arg(QChar(0xF03A))
                                                    << QString("C:\\a%1\\b:").arg(QChar(0xF03A));
    }
    // Dots spelled with stand-ins are names, never the way to a parent folder.
    void standInDotsDoNotClimb() {
        // Two U+F02E characters spell a name made of two dots, which toHostPath refuses like any
        // bad name instead of going to the parent; real "." and ".." parts are left alone by
        // windowsSpellingOfPath.
        const QString dots(2, QChar(0xF02E));
        QCOMPARE(errorOf([&] { platform::toHostPath("C:\\Odd\\" + dots + "\\x"); }), 52);
        QCOMPARE(errorOf([&] { platform::toHostPath("C:\\" + QString(QChar(0xF02E))); }), 52);
        QCOMPARE(windowsSpellingOfPath("C:\\a\\..\\.\\b"), QStringLiteral("C:\\a\\..\\.\\b"));
    }

    void storedPaths() {
        QFETCH(QString, stored);
        QFETCH(QString, read);
        QCOMPARE(windowsSpellingOfPath(stored), read);
    }

    // isDriveRoot needs the backslash, and driveLetterOf upper-cases the letter or gives a null
    // QChar when there is none. isValidFileName judges a single name, so a backslash, an empty
    // name or a device name with an extension fails. fullWindowsPattern refuses a wildcard in a
    // folder part.
    void helpers() {
        QVERIFY(isDriveRoot("C:\\"));
        QVERIFY(!isDriveRoot("C:\\X"));
        QVERIFY(!isDriveRoot("C:"));
        QCOMPARE(driveLetterOf("d:\\x"), QChar(u'D'));
        QVERIFY(driveLetterOf("x").isNull());
        QVERIFY(isValidFileName("Straße 1.zip"));
        QVERIFY(!isValidFileName("prn.txt"));
        QVERIFY(!isValidFileName("a\\b"));
        QVERIFY(!isValidFileName(""));
        QCOMPARE(fullWindowsPattern("C:\\DL\\*.zip"), QStringLiteral("C:\\DL\\*.zip"));
        QCOMPARE(errorOf([] { fullWindowsPattern("C:\\D?\\*.zip"); }), 52);
    }
};

// The macro builds a main that runs the slots in declaration order under a QCoreApplication; the
// moc include is needed because the Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestWinPath)
#include "tst_winpath.moc"
