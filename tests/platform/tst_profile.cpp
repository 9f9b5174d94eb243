// Private-profile functions: Windows reading rules, byte-exact preservation on write, file
// placement, damaged files and concurrent writers.

#include "platform/Profile.h"
#include "platform/WinPath.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

namespace {

// In the data tables this text stands for a null QString (the "delete" form of the API).
const QString Null = QStringLiteral("<null>");

// Maps only the Null marker to a null QString; every other text, the empty one included, passes
// unchanged, so the tables can tell the API's null form from an empty string.
QString arg(const QString &s) {
    return s == Null ? QString() : s;
}

// Truncates first, so the file holds exactly the given bytes and nothing left from an earlier row.
void writeBytes(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Gives "<missing>" when the file cannot be opened, the same marker write_data uses for no file,
// so a missing file compares equal to that marker.
QByteArray readBytes(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return "<missing>";
    }
    return f.readAll();
}

// The buffer starts as "stale" so a call that leaves it untouched shows up. When the returned
// count differs from the buffer's length, a text naming both numbers is returned instead; it
// matches no expected value, so QCOMPARE fails and prints it, e.g. "<count 3 for 4 characters>".
QString readValue(const QString &section, const QString &key, const QString &def,
                  const QString &file, int size = 255, int *count = nullptr) {
    QString buffer = QStringLiteral("stale");
    const int n = GetPrivateProfileStringA(section, key, def, buffer, size, file);
    if (count) {
        *count = n;
    }
    if (n != buffer.size()) {
        return QStringLiteral("<count %1 for %2 characters>").arg(n).arg(buffer.size());
    }
    return buffer;
}

} // namespace

// hostFile gives the host path of a file in m_dir; winFile turns it into the Windows path that the
// profile functions take, so each test writes or checks bytes on the host side and calls the API
// with the Windows side.
class TestProfile : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString hostFile(const QString &name) const { return m_dir.filePath(name); }
    QString winFile(const QString &name) const { return toWindowsPath(hostFile(name)); }

private slots:
    // Every other test depends on winFile, so an m_dir that has no Windows path stops the run
    // here.
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        QVERIFY(!winFile(QStringLiteral("x.ini")).isEmpty());
    }

    // content is written byte for byte as the file; expected is the text the call must give, and
    // the returned count must equal its length.
    void read_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("def");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("expected");

        const QByteArray opts = "[Options]\r\nPath=C:\\DL\\\r\n";
        QTest::newRow("plain") << opts << "Options"
                               << "Path"
                               << "d" << 255 << "C:\\DL\\";
        QTest::newRow("section and key ignore case") << opts << "oPTIONS"
                                                     << "PATH"
                                                     << "d" << 255 << "C:\\DL\\";
        // Blanks and tabs around the brackets, the section name, the key, the equals sign and the
        // value are trimmed, while blanks inside the value stay ("two  words").
        QTest::newRow("blanks and tabs trimmed")
            << QByteArray("  [ Options ]  \r\n \t Key \t =  two  words \t \r\n") << "Options"
            << "key"
            << "d" << 255 << "two  words";
        // After trimming, one matching pair of quotes around the value is removed and the blanks
        // inside it are kept.
        QTest::newRow("double quotes removed") << QByteArray("[S]\r\nk= \"  quoted  \" \r\n") << "S"
                                               << "k"
                                               << "d" << 255 << "  quoted  ";
        QTest::newRow("single quotes removed") << QByteArray("[S]\r\nk='x y'\r\n") << "S"
                                               << "k"
                                               << "d" << 255 << "x y";
        // Quotes are removed only when both ends carry the same quote character and there are two
        // of them, so a mismatched pair or a lone quote stays.
        QTest::newRow("mismatched quotes kept") << QByteArray("[S]\r\nk=\"x'\r\n") << "S"
                                                << "k"
                                                << "d" << 255 << "\"x'";
        QTest::newRow("lone quote kept") << QByteArray("[S]\r\nk=\"\r\n") << "S"
                                         << "k"
                                         << "d" << 255 << "\"";
        QTest::newRow("inner quotes kept") << QByteArray("[S]\r\nk=a \"b\" c\r\n") << "S"
                                           << "k"
                                           << "d" << 255 << "a \"b\" c";
        QTest::newRow("equals sign in value") << QByteArray("[S]\r\nk=a=b\r\n") << "S"
                                              << "k"
                                              << "d" << 255 << "a=b";
        // A key that exists with an empty value gives the empty text, not the default.
        QTest::newRow("empty value ignores default") << QByteArray("[S]\r\nk=\r\n") << "S"
                                                     << "k"
                                                     << "dflt" << 255 << "";
        QTest::newRow("missing key gives default") << opts << "Options"
                                                   << "Other"
                                                   << "dflt" << 255 << "dflt";
        // Only trailing blanks are removed from the default; the leading ones stay.
        QTest::newRow("default loses trailing blanks") << opts << "Options"
                                                       << "Other"
                                                       << "  dflt   " << 255 << "  dflt";
        QTest::newRow("null default is empty") << opts << "Options"
                                               << "Other" << Null << 255 << "";
        QTest::newRow("missing section") << opts << "Kestrova"
                                         << "Path"
                                         << "d" << 255 << "d";
        QTest::newRow("key of another section") << QByteArray("[A]\r\nk=1\r\n[B]\r\nj=2\r\n") << "B"
                                                << "k"
                                                << "d" << 255 << "d";
        // Keys match ignoring case and the search stops at the first match, so "K=2" is never
        // seen.
        QTest::newRow("first key wins") << QByteArray("[S]\r\nk=1\r\nK=2\r\n") << "S"
                                        << "k"
                                        << "d" << 255 << "1";
        // Only the first section whose name matches ignoring case is searched, so k in the later
        // "[s]" is not found and the default comes back.
        QTest::newRow("first section wins") << QByteArray("[S]\r\nj=1\r\n[s]\r\nk=2\r\n") << "S"
                                            << "k"
                                            << "d" << 255 << "d";
        QTest::newRow("comment is no key") << QByteArray("[S]\r\n;k=1\r\n") << "S"
                                           << ";k"
                                           << "d" << 255 << "d";
        QTest::newRow("line before any section is no key") << QByteArray("k=1\r\n[S]\r\n") << "S"
                                                           << "k"
                                                           << "d" << 255 << "d";
        // A line without an equals sign counts as a key with an empty value, so the default is not
        // used.
        QTest::newRow("line without equals is an empty key") << QByteArray("[S]\r\nflag\r\n") << "S"
                                                             << "flag"
                                                             << "d" << 255 << "";
        QTest::newRow("LF line endings") << QByteArray("[S]\nk=v\n") << "S"
                                         << "k"
                                         << "d" << 255 << "v";
        QTest::newRow("CR line endings")
            << QByteArray("[Options]\rPath=C:\\DL\\\r[Kestrova]\rk=v\r") << "Kestrova"
            << "k"
            << "d" << 255 << "v";
        QTest::newRow("CR line endings, first section")
            << QByteArray("[Options]\rPath=C:\\DL\\\r[Kestrova]\rk=v\r") << "Options"
            << "Path"
            << "d" << 255 << "C:\\DL\\";
        QTest::newRow("mixed line endings") << QByteArray("[A]\r\nx=1\ry=2\nz=3") << "A"
                                            << "y"
                                            << "d" << 255 << "2";
        QTest::newRow("no final line ending") << QByteArray("[S]\r\nk=v") << "S"
                                              << "k"
                                              << "d" << 255 << "v";
        // A size of 255 leaves room for 254 characters plus the terminator, so a 300-character
        // value comes back as 254 characters with a count of 254.
        QTest::newRow("300 characters cut at 254")
            << QByteArray("[S]\r\nk=" + QByteArray(300, 'x') + "\r\n") << "S"
            << "k"
            << "d" << 255 << QString(254, u'x');
        QTest::newRow("254 characters whole")
            << QByteArray("[S]\r\nk=" + QByteArray(254, 'y') + "\r\n") << "S"
            << "k"
            << "d" << 255 << QString(254, u'y');
        // The default is cut the same way: size 4 keeps 3 characters of "abcdef", giving "abc".
        QTest::newRow("default cut too") << opts << "Options"
                                         << "none"
                                         << "abcdef" << 4 << "abc";
        // A size of one leaves room only for the terminator; zero gives the empty text too.
        QTest::newRow("buffer of one") << opts << "Options"
                                       << "Path"
                                       << "d" << 1 << "";
        QTest::newRow("buffer of zero") << opts << "Options"
                                        << "Path"
                                        << "d" << 0 << "";
        QTest::newRow("UTF-8 text") << QByteArray("[S]\r\nk=caf\xc3\xa9 \xe2\x82\xac\r\n") << "S"
                                    << "k"
                                    << "d" << 255 << QString::fromUtf8("caf\xc3\xa9 \xe2\x82\xac");
        QTest::newRow("UTF-8 byte-order mark") << QByteArray("\xef\xbb\xbf[S]\r\nk=v\r\n") << "S"
                                               << "k"
                                               << "d" << 255 << "v";
        // These bytes must read as the same text the UTF-8 row expects.
        QTest::newRow("Windows-1252 text")
            << QByteArray("[S]\r\nk=caf\xe9 \x80\r\n") << "S"
            << "k"
            << "d" << 255 << QString::fromUtf8("caf\xc3\xa9 \xe2\x82\xac");
        // A null key lists the keys of the section, each followed by a NUL: "s" matches "[S]"
        // ignoring case, the comment line is skipped, keys keep their spelling and keys of "[T]"
        // are left out, so the count is 4.
        QTest::newRow("key list (null key)")
            << QByteArray("[S]\r\na=1\r\n;c\r\nB=2\r\n[T]\r\nc=3\r\n") << "s" << Null << "d" << 255
            << QStringLiteral("a%1B%1").arg(QChar(0));
        // With size 7 the list holds at most 7 - 2 = 5 characters, so "abc", its NUL and only the
        // "d" of "def" fit.
        QTest::newRow("key list cut to size-2")
            << QByteArray("[S]\r\nabc=1\r\ndef=2\r\n") << "S" << Null << "d" << 7
            << QStringLiteral("abc%1d").arg(QChar(0));
        // A null section lists the section names in the same NUL-separated form, trimmed, so "[ T
        // ]" gives "T".
        QTest::newRow("section list (null section)")
            << QByteArray("[S]\r\na=1\r\n[ T ]\r\n") << Null << Null << "d" << 255
            << QStringLiteral("S%1T%1").arg(QChar(0));
    }
    void read() {
        QFETCH(QByteArray, content);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, def);
        QFETCH(int, size);
        QFETCH(QString, expected);
        writeBytes(hostFile(QStringLiteral("read.ini")), content);
        // Starts at -1 so a count that was never written cannot match an expected length.
        int count = -1;
        QCOMPARE(readValue(arg(section), arg(key), arg(def), winFile(QStringLiteral("read.ini")),
                           size, &count),
                 expected);
        // The expected text includes the NULs of the list rows, so they count toward the number
        // returned.
        QCOMPARE(count, int(expected.size()));
    }

    // A name with a backslash is a Windows path passed as it stands; any other name is a file in
    // m_dir.
    void unreadableFilesGiveDefault_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("missing file") << "missing.ini" << QByteArray();
        // The length is given because the literal holds NULs, where the plain constructor would
        // stop at the first one.
        QTest::newRow("binary garbage with NULs")
            << "binary.ini" << QByteArray("[S]\r\nk=v\r\n\0\0\x01\xff\xfe", 14);
        // The length is given for the same reason: the literal holds NULs.
        QTest::newRow("UTF-16 file") << "utf16.ini" << QByteArray("\xff\xfe[\0S\0]\0", 8);
        // The empty content is ignored for this name; the test makes a folder with this name
        // instead.
        QTest::newRow("a folder") << "folder.ini" << QByteArray();
        QTest::newRow("unmapped drive") << "Q:\\X.INI" << QByteArray();
        QTest::newRow("invalid name") << "C:\\A|B.INI" << QByteArray();
    }
    void unreadableFilesGiveDefault() {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QString file = name;
        // Only names without a backslash get host setup; the backslash names are used as given.
        if (!name.contains(u'\\')) {
            QFile::remove(hostFile(name));
            if (name == QLatin1String("folder.ini")) {
                QVERIFY(QDir(m_dir.path()).mkpath(name));
            } else if (!content.isEmpty()) {
                writeBytes(hostFile(name), content);
            }
            file = winFile(name);
        }
        // Every unusable source must give the default.
        QCOMPARE(readValue(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("dflt"), file),
                 QStringLiteral("dflt"));
        if (name == QLatin1String("missing.ini")) {
            return; // writing creates it (see write())
        }
        // A write must not replace what is there (nor create a file for an unusable name).
        const QByteArray before = readBytes(hostFile(name));
        // The write must report failure and leave the bytes as they were.
        QVERIFY(!WritePrivateProfileStringA(QStringLiteral("S"), QStringLiteral("k"),
                                            QStringLiteral("new"), file));
        QCOMPARE(readBytes(hostFile(name)), before);
    }

    // after is the exact file content once the write is done; ok is what the write must return.
    void write_data() {
        QTest::addColumn<QByteArray>("before"); // "<missing>" = no file
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QByteArray>("after");

        const QByteArray missing = "<missing>";
        QTest::newRow("creates the file with CR LF")
            << missing << "Options"
            << "Path"
            << "C:\\DL\\" << true << QByteArray("[Options]\r\nPath=C:\\DL\\\r\n");
        // Section and key match ignoring case; the rewritten line loses its blanks and keeps the
        // stored spelling "Key", while the comment before the section and the line after stay as
        // they were.
        QTest::newRow("replaces in place, key keeps its spelling")
            << QByteArray("; top\r\n[opts]\r\n  Key = old \r\nz=1\r\n") << "OPTS"
            << "KEY"
            << "new" << true << QByteArray("; top\r\n[opts]\r\nKey=new\r\nz=1\r\n");
        // A new key goes right after the section's last key, before the blank line and comment
        // that lead into the next section.
        QTest::newRow("new key after the section's last key")
            << QByteArray("[A]\r\nx=1\r\n\r\n; about B\r\n[B]\r\ny=2\r\n") << "a"
            << "Zed"
            << "3" << true << QByteArray("[A]\r\nx=1\r\nZed=3\r\n\r\n; about B\r\n[B]\r\ny=2\r\n");
        QTest::newRow("new key in an empty section")
            << QByteArray("[A]\r\n\r\n[B]\r\n") << "A"
            << "k"
            << "v" << true << QByteArray("[A]\r\nk=v\r\n\r\n[B]\r\n");
        QTest::newRow("new section at the end after a blank line")
            << QByteArray("[A]\r\nx=1\r\n") << "New"
            << "k"
            << "v" << true << QByteArray("[A]\r\nx=1\r\n\r\n[New]\r\nk=v\r\n");
        // The last line gets an ending before the new one, and the new line ends in CR LF.
        QTest::newRow("last line without ending")
            << QByteArray("[A]\r\nx=1") << "A"
            << "y"
            << "2" << true << QByteArray("[A]\r\nx=1\r\ny=2\r\n");
        // New lines use the line ending the file already has: LF here, CR in the next two rows.
        QTest::newRow("LF file stays LF") << QByteArray("[A]\nx=1\n") << "B"
                                          << "y"
                                          << "2" << true << QByteArray("[A]\nx=1\n\n[B]\ny=2\n");
        QTest::newRow("CR file stays CR") << QByteArray("[A]\rx=1\r[B]\ry=2\r") << "A"
                                          << "z"
                                          << "3" << true << QByteArray("[A]\rx=1\rz=3\r[B]\ry=2\r");
        QTest::newRow("CR file, value replaced in place")
            << QByteArray("[A]\rx=1\ry=2\r") << "A"
            << "x"
            << "9" << true << QByteArray("[A]\rx=9\ry=2\r");
        // Lines the write does not touch are kept byte for byte, also when they are not valid
        // text.
        QTest::newRow("other lines kept byte for byte")
            << QByteArray("junk \xe9\xff line\r\n[A]\r\n;c \x80\r\n\tx = \"q\" \r\nflag\r\n") << "A"
            << "n"
            << "1" << true
            << QByteArray(
                   "junk \xe9\xff line\r\n[A]\r\n;c \x80\r\n\tx = \"q\" \r\nflag\r\nn=1\r\n");
        QTest::newRow("byte-order mark kept")
            << QByteArray("\xef\xbb\xbf[A]\r\nx=1\r\n") << "a"
            << "y"
            << "2" << true << QByteArray("\xef\xbb\xbf[A]\r\nx=1\r\ny=2\r\n");
        // Writing the value a key already has leaves the file exactly as it was.
        QTest::newRow("same value leaves the line alone")
            << QByteArray("[A]\r\nx=1\r\n") << "A"
            << "x"
            << "1" << true << QByteArray("[A]\r\nx=1\r\n");
        QTest::newRow("Unicode value as UTF-8")
            << QByteArray("[A]\r\n") << "A"
            << "p" << QString::fromUtf8("C:\\\xc3\xa9t\xc3\xa9") << true
            << QByteArray("[A]\r\np=C:\\\xc3\xa9t\xc3\xa9\r\n");
        // A null value removes x and X from "[A]" and x from "[a]", every section matching
        // ignoring case, leaving both headers in place.
        QTest::newRow("null value deletes every such key")
            << QByteArray("[A]\r\nx=1\r\ny=2\r\nX=3\r\n[a]\r\nx=4\r\n") << "A"
            << "x" << Null << true << QByteArray("[A]\r\ny=2\r\n[a]\r\n");
        // A null key removes the section matched ignoring case together with its comment and the
        // blank line before "[C]".
        QTest::newRow("null key deletes the section with its comments")
            << QByteArray("[A]\r\nx=1\r\n[B]\r\n; b\r\ny=2\r\n\r\n[C]\r\nz=3\r\n") << "b" << Null
            << Null << true << QByteArray("[A]\r\nx=1\r\n[C]\r\nz=3\r\n");
        QTest::newRow("deleting a missing key changes nothing")
            << QByteArray("[A]\r\nx=1\r\n") << "A"
            << "nope" << Null << true << QByteArray("[A]\r\nx=1\r\n");
        QTest::newRow("deleting from a missing file creates none")
            << missing << "A" << Null << Null << true << missing;
        // This row and the three after it must return false and leave the file as it was, or
        // absent.
        QTest::newRow("value with a line break refused")
            << QByteArray("[A]\r\n") << "A"
            << "k"
            << "1\r\n[Evil]" << false << QByteArray("[A]\r\n");
        QTest::newRow("key with equals refused") << QByteArray("[A]\r\n") << "A"
                                                 << "k=1"
                                                 << "2" << false << QByteArray("[A]\r\n");
        QTest::newRow("section with bracket refused") << missing << "A]x"
                                                      << "k"
                                                      << "2" << false << missing;
        QTest::newRow("null section refused") << missing << Null << "k"
                                              << "v" << false << missing;
    }
    void write() {
        QFETCH(QByteArray, before);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(bool, ok);
        QFETCH(QByteArray, after);
        const QString path = hostFile(QStringLiteral("write.ini"));
        // Each row starts without write.ini, then gets the exact before bytes unless the row has
        // none.
        QFile::remove(path);
        if (before != "<missing>") {
            writeBytes(path, before);
        }
        QCOMPARE(WritePrivateProfileStringA(arg(section), arg(key), arg(value),
                                            winFile(QStringLiteral("write.ini"))),
                 ok);
        QCOMPARE(readBytes(path), after);
        // The filter matches any name containing "write.ini", so a leftover temporary file with
        // that name in it would raise the count above one.
        QCOMPARE(
            QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).filter("write.ini").size(),
            after == "<missing>" ? 0 : 1); // no temporary file left behind
    }

    // Writes into two sections of a new file and reads both back with the case of section and key
    // changed.
    void writeThenReadRoundTrip() {
        const QString file = winFile(QStringLiteral("round.ini"));
        const QString value = QString::fromUtf8("\xe4\xb8\xad\xe6\x96\x87 \xf0\x9f\x93\xa6 'x'");
        QVERIFY(WritePrivateProfileStringA(QStringLiteral("Kestrova"), QStringLiteral("Folder"),
                                           value, file));
        QVERIFY(WritePrivateProfileStringA(QStringLiteral("Options"), QStringLiteral("Flag"),
                                           QStringLiteral("true"), file));
        QCOMPARE(readValue(QStringLiteral("KESTROVA"), QStringLiteral("folder"), {}, file), value);
        QCOMPARE(readValue(QStringLiteral("options"), QStringLiteral("FLAG"), {}, file),
                 QStringLiteral("true"));
        // A cut never splits a character made of two UTF-16 units.
        const QString pair = QString::fromUtf8("\xf0\x9f\x93\xa6");
        // "ab" plus the pair is four UTF-16 units; size 4 leaves room for three, which would split
        // the pair, so only "ab" comes back with a count of 2.
        QVERIFY(WritePrivateProfileStringA(QStringLiteral("S"), QStringLiteral("k"),
                                           QStringLiteral("ab") + pair, file));
        QCOMPARE(readValue(QStringLiteral("S"), QStringLiteral("k"), {}, file, 4),
                 QStringLiteral("ab"));
    }

    // A bare name, blanks trimmed, is placed in C:\WINDOWS of the emulated machine, inside
    // prefixPath(), and can be read back through a lower-case Windows path.
    void bareNameLivesInWindowsFolder() {
        QVERIFY(WritePrivateProfileStringA(QStringLiteral("Options"), QStringLiteral("A"),
                                           QStringLiteral("1"), QStringLiteral(" BRANWY.INI ")));
        const QString host = toHostPath(QStringLiteral("C:\\WINDOWS\\BRANWY.INI"));
        QCOMPARE(profileHostPath(QStringLiteral("BRANWY.INI")), host);
        QVERIFY(host.startsWith(prefixPath() + u'/'));
        QCOMPARE(readBytes(host), QByteArray("[Options]\r\nA=1\r\n"));
        QCOMPARE(readValue(QStringLiteral("Options"), QStringLiteral("A"), {},
                           QStringLiteral("C:\\windows\\branwy.ini")),
                 QStringLiteral("1"));
    }

    // After a write that adds a key, the file must still have mode 0640.
    void writeKeepsPermissions() {
        const QString path = hostFile(QStringLiteral("mode.ini"));
        writeBytes(path, "[A]\r\n");
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0640) == 0);
        QVERIFY(WritePrivateProfileStringA(QStringLiteral("A"), QStringLiteral("k"),
                                           QStringLiteral("v"), winFile("mode.ini")));
        struct stat st {};
        QVERIFY(::stat(QFile::encodeName(path).constData(), &st) == 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0640));
    }

    // A settings file made read-only by its user is never replaced, also not by root, whom
    // the host lets write anything.
    void readOnlyFileIsNotRewritten_data() {
        // Mode 0464 lets the group write but not the owner, so the owner's bits alone must stop
        // the write.
        QTest::addColumn<int>("mode");
        QTest::newRow("read-only for all") << 0444;
        QTest::newRow("owner may not write") << 0464;
    }
    // A replacement, an added key and a deletion must all fail; content, mode and reading stay as
    // they were, and the mode is set to 0644 again at the end.
    void readOnlyFileIsNotRewritten() {
        QFETCH(int, mode);
        const QString path = hostFile(QStringLiteral("readonly.ini"));
        QFile::remove(path);
        writeBytes(path, "[Options]\r\nPath=C:\\DL\\\r\n");
        QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0);
        const QString file = winFile(QStringLiteral("readonly.ini"));
        QVERIFY(!WritePrivateProfileStringA(QStringLiteral("Options"), QStringLiteral("Path"),
                                            QStringLiteral("C:\\X\\"), file));
        QVERIFY(!WritePrivateProfileStringA(QStringLiteral("Options"), QStringLiteral("New"),
                                            QStringLiteral("1"), file));
        QVERIFY(!WritePrivateProfileStringA(QStringLiteral("Options"), QStringLiteral("Path"), {},
                                            file));
        QCOMPARE(readBytes(path), QByteArray("[Options]\r\nPath=C:\\DL\\\r\n"));
        struct stat st {};
        QVERIFY(::stat(QFile::encodeName(path).constData(), &st) == 0);
        QCOMPARE(int(st.st_mode & 0777), mode);
        // It still reads.
        QCOMPARE(readValue(QStringLiteral("Options"), QStringLiteral("Path"), {}, file),
                 QStringLiteral("C:\\DL\\"));
        ::chmod(QFile::encodeName(path).constData(), 0644);
    }

    // The file holds host names: a path spelled with the stand-ins of names Windows cannot
    // spell is written with the host's characters and reads back as it was written.
    void storesHostNames() {
        const QString file = winFile(QStringLiteral("names.ini"));
        const QString path = "Z:\\home\\u\\backup 12" + QString(QChar(0xF03A)) + "00.zip";
        QVERIFY(WritePrivateProfileStringA(QStringLiteral("FileHistory"), QStringLiteral("File1"),
                                           path, file));
        QVERIFY(WritePrivateProfileStringA(QStringLiteral("Kestrova"), QStringLiteral("Mode"),
                                           QStringLiteral("a: b*"), file));
        QCOMPARE(readBytes(hostFile(QStringLiteral("names.ini"))),
                 QByteArray("[FileHistory]\r\nFile1=Z:\\home\\u\\backup 12:00.zip\r\n\r\n"
                            "[Kestrova]\r\nMode=a: b*\r\n"));
        QCOMPARE(readValue(QStringLiteral("FileHistory"), QStringLiteral("File1"), {}, file), path);
        QCOMPARE(readValue(QStringLiteral("Kestrova"), QStringLiteral("Mode"), {}, file),
                 QStringLiteral("a: b*"));
    }

    void writeIntoMissingFolderFails() {
        // "nofolder" does not exist, so this names a file inside a missing folder.
        const QString file = winFile(QStringLiteral("nofolder")) + QStringLiteral("\\x.ini");
        QVERIFY(!WritePrivateProfileStringA(QStringLiteral("A"), QStringLiteral("k"),
                                            QStringLiteral("v"), file));
        // A failed write must not create the missing folder.
        QVERIFY(!QFileInfo::exists(hostFile(QStringLiteral("nofolder"))));
    }

    // The file stays writable while its folder gets mode 0555; the write must still fail and the
    // bytes stay unchanged. The folder's mode is restored before the checks so QTemporaryDir can
    // remove it even if a check fails.
    void unwritableFolderKeepsFile() {
        if (::geteuid() == 0) {
            QSKIP("root ignores folder permissions");
        }
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("ro.ini"));
        writeBytes(path, "[A]\r\nk=1\r\n");
        QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0555) == 0);
        const bool ok = WritePrivateProfileStringA(QStringLiteral("A"), QStringLiteral("k"),
                                                   QStringLiteral("2"), toWindowsPath(path));
        ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
        QVERIFY(!ok);
        QCOMPARE(readBytes(path), QByteArray("[A]\r\nk=1\r\n"));
    }

    void concurrentWritersLoseNothing() {
        // Two writers (as the two programs would be) add keys to one file at the same time.
        const QString file = winFile(QStringLiteral("both.ini"));
        // Each writer adds keys "a0" to "a59" or "b0" to "b59", so a complete file holds 120 keys.
        constexpr int PerWriter = 60;
        auto writer = [&](const QString &prefix) {
            for (int i = 0; i < PerWriter; ++i) {
                // The results are not checked here; only the final key count decides the test.
                WritePrivateProfileStringA(QStringLiteral("S"), prefix + QString::number(i),
                                           QString::number(i), file);
            }
        };
        QThread *a = QThread::create(writer, QStringLiteral("a"));
        QThread *b = QThread::create(writer, QStringLiteral("b"));
        a->start();
        b->start();
        // Waits at most 60 seconds per thread, so a writer that never finishes fails the test
        // instead of hanging it.
        QVERIFY(a->wait(60000));
        QVERIFY(b->wait(60000));
        delete a;
        delete b;
        QString keys;
        // A null key lists the keys of "[S]"; a size of 100000 leaves ample room for all 120
        // names, so nothing is cut.
        const int n = GetPrivateProfileStringA(QStringLiteral("S"), {}, {}, keys, 100000, file);
        // Splitting on NUL and skipping empty parts counts the names; anything below 120 means one
        // writer's key was lost.
        QCOMPARE(keys.split(QChar(0), Qt::SkipEmptyParts).size(), 2 * PerWriter);
        QVERIFY(n > 0);
    }
};

QTEST_GUILESS_MAIN(TestProfile)
#include "tst_profile.moc"
