// Registry on REGEDIT4 text hives: names, types and their text form, order, handles, damaged
// hives and two processes writing the user hive at once.

#include "platform/Registry.h"
#include "platform/WinPath.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <cstdio>
#include <sys/stat.h>

using namespace platform;

namespace {

// Every test in this file that writes a subkey uses this path under the user hive, and init()
// deletes both hive files first, so no test sees another's keys.
const QString TestKey = QStringLiteral("Software\\Brannoway\\Test");

// Returns the whole file, or the marker "<missing>" when it cannot be opened, so a test can check
// that a hive file is absent with QCOMPARE.
QByteArray readBytes(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Truncate makes shorter content fully replace a longer file. A failing QVERIFY here returns only
// from this helper, so the calling test goes on after recording the failure.
void writeBytes(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// REG_SZ data in these tests carries its terminating NUL, so sz("1") is the two bytes '1' and 0,
// and sz("") is a single NUL byte.
QByteArray sz(const char *text) {
    return QByteArray(text) + '\0';
}

// Little-endian byte order: step i stores bits 8*i to 8*i+7. So dword(0x2a) gives 2a 00 00 00, and
// dword(0xffffffff) gives four ff bytes.
QByteArray dword(quint32 n) {
    QByteArray d(4, '\0');
    for (int i = 0; i < 4; ++i) {
        d[i] = char(n >> (8 * i));
    }
    return d;
}

/// Names of the values of key, in enumeration order.
QStringList valueNames(HKEY key) {
    // The loop stops at the first result other than ERROR_SUCCESS. An enumeration error therefore
    // yields a shorter list rather than a failure, and a caller sees it only through the list it
    // compares against.
    QStringList names;
    QString name;
    for (int i = 0; RegEnumValue(key, i, &name, nullptr, nullptr) == ERROR_SUCCESS; ++i) {
        names.append(name);
    }
    return names;
}

/// Child process of concurrentWriterProcesses(): writes count values named <tag>-<i>.
int runWriter(const QString &tag, int count) {
    // Each value goes through its own create, set and close, so every one of the count values is a
    // separate write to the user hive. The other writer process does the same, and the two
    // interleave with each other.
    int failures = 0;
    for (int i = 0; i < count; ++i) {
        HKEY key = 0;
        // The root handle is not closed here, so only the created key's handle is closed after
        // each set.
        long rc =
            RegCreateKeyA(HKEY_CURRENT_USER, QStringLiteral("Software\\Brannoway\\Shared"), &key);
        if (rc == ERROR_SUCCESS) {
            rc = RegSetValueExA(key, tag + u'-' + QString::number(i), REG_SZ,
                                (tag + QString::number(i * 7)).toUtf8() + '\0');
            RegCloseKey(key);
        }
        if (rc != ERROR_SUCCESS) {
            // The failure goes to stderr, because this runs in the child process where the QTest
            // log is not set up.
            std::fprintf(stderr, "writer %s: value %d failed with %ld\n", qPrintable(tag), i, rc);
            ++failures;
        }
    }
    // The parent test checks this exit code: 0 only if every write succeeded.
    return failures == 0 ? 0 : 1;
}

} // namespace

// Each private slot is a QTest case, run in declaration order. Slots ending in _data supply the
// rows for the slot of the same name, and init() runs before every case and every row.
class TestRegistry : public QObject {
    Q_OBJECT

private slots:
    // Removing both hive files makes each case start with no hive at all. hiveFilesLiveInThePrefix
    // relies on this when it expects the user hive to be "<missing>" after writing only to the
    // classes root.
    void init() {
        QFile::remove(hiveFilePath(HKEY_CURRENT_USER));
        QFile::remove(hiveFilePath(HKEY_CLASSES_ROOT));
    }

    // Besides the two file names, checks the exact bytes of a fresh hive. Creating a three-level
    // key writes every ancestor as its own section, and writing to one root leaves the other
    // root's file uncreated.
    void hiveFilesLiveInThePrefix() {
        QCOMPARE(hiveFilePath(HKEY_CURRENT_USER), prefixPath() + QStringLiteral("/user.reg"));
        QCOMPARE(hiveFilePath(HKEY_CLASSES_ROOT), prefixPath() + QStringLiteral("/system.reg"));
        HKEY key = 0;
        QCOMPARE(RegCreateKeyA(HKEY_CLASSES_ROOT, QStringLiteral("brannoway\\shell\\open"), &key),
                 ERROR_SUCCESS);
        QCOMPARE(RegSetValueExA(key, QString(), REG_SZ, sz("Open")), ERROR_SUCCESS);
        QCOMPARE(RegCloseKey(key), ERROR_SUCCESS);
        // The expected layout is: the header line; a blank line before each section; sections in
        // parent-before-child order; the default value written as @; and CRLF after every line,
        // the last one included.
        QCOMPARE(readBytes(hiveFilePath(HKEY_CLASSES_ROOT)),
                 QByteArray("REGEDIT4\r\n"
                            "\r\n[HKEY_CLASSES_ROOT\\brannoway]\r\n"
                            "\r\n[HKEY_CLASSES_ROOT\\brannoway\\shell]\r\n"
                            "\r\n[HKEY_CLASSES_ROOT\\brannoway\\shell\\open]\r\n"
                            "@=\"Open\"\r\n"));
        QCOMPARE(readBytes(hiveFilePath(HKEY_CURRENT_USER)), QByteArray("<missing>"));
    }

    // Key paths are matched without regard to case, while the stored spelling is kept. The first
    // spelling that creates a component stays the one enumerated and written to the file.
    void keysIgnoreCaseAndKeepSpelling() {
        HKEY created = 0;
        HKEY opened = 0;
        HKEY missing = 0;
        QCOMPARE(RegCreateKeyA(HKEY_CURRENT_USER, TestKey, &created), ERROR_SUCCESS);
        // An upper-case path with a trailing backslash still opens the key created above. A child
        // that does not exist gives ERROR_FILE_NOT_FOUND and leaves the handle unused.
        QCOMPARE(RegOpenKey(HKEY_CURRENT_USER, TestKey.toUpper() + u'\\', &opened), ERROR_SUCCESS);
        QCOMPARE(RegOpenKey(HKEY_CURRENT_USER, TestKey + QStringLiteral("\\Nope"), &missing),
                 ERROR_FILE_NOT_FOUND);
        QCOMPARE(RegSetValueExA(opened, QStringLiteral("v"), REG_SZ, sz("1")), ERROR_SUCCESS);
        int type = 0;
        QByteArray data;
        // Value names also ignore case: the value was set as "v" through one handle and is read as
        // "V" through another handle to the same key.
        QCOMPARE(RegQueryValueExA(created, QStringLiteral("V"), &type, &data), ERROR_SUCCESS);
        QCOMPARE(data, sz("1"));
        // Creating a spelling variant adds no key; a new child takes its parent's spelling.
        HKEY child = 0;
        // Only the last component is new here. "SOFTWARE" and "brannoway" resolve to the existing
        // keys, whose stored spellings stay as they are. "NEW" is added with the caller's
        // spelling, as the later check of the file text confirms.
        QCOMPARE(
            RegCreateKeyA(HKEY_CURRENT_USER, QStringLiteral("SOFTWARE\\brannoway\\NEW"), &child),
            ERROR_SUCCESS);
        HKEY brannoway = 0;
        QCOMPARE(RegOpenKey(HKEY_CURRENT_USER, QStringLiteral("software\\BRANNOWAY"), &brannoway),
                 ERROR_SUCCESS);
        QString name;
        // Subkeys enumerate in creation order, "Test" before "NEW", and index 2 is one past the
        // end.
        QCOMPARE(RegEnumKey(brannoway, 0, &name), ERROR_SUCCESS);
        QCOMPARE(name, QStringLiteral("Test"));
        QCOMPARE(RegEnumKey(brannoway, 1, &name), ERROR_SUCCESS);
        QCOMPARE(name, QStringLiteral("NEW"));
        QCOMPARE(RegEnumKey(brannoway, 2, &name), ERROR_NO_MORE_ITEMS);
        QVERIFY(readBytes(hiveFilePath(HKEY_CURRENT_USER))
                    .contains("[HKEY_CURRENT_USER\\Software\\Brannoway\\NEW]"));
        // Every handle must close on its own, including two handles that refer to the same key.
        for (HKEY k : {created, opened, child, brannoway}) {
            QCOMPARE(RegCloseKey(k), ERROR_SUCCESS);
        }
    }

    // Each row holds a value name, a type, raw data bytes, and the exact text of the single hive
    // line the value must produce.
    void valueTypes_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("line"); // as it appears in the hive file

        QTest::newRow("string") << "Name" << REG_SZ << sz("Brannoway Archive")
                                << QByteArray("\"Name\"=\"Brannoway Archive\"");
        // An empty name is written as a bare @. A value actually named "@" is quoted, so the two
        // are told apart when the file is read back.
        QTest::newRow("default value") << "" << REG_SZ << sz("x") << QByteArray("@=\"x\"");
        QTest::newRow("value named @") << "@" << REG_SZ << sz("x") << QByteArray("\"@\"=\"x\"");
        // Backslashes and double quotes are escaped with a backslash, in names and in string data
        // alike.
        QTest::newRow("escapes") << "a\\\"b" << REG_SZ << sz("\"C:\\P\\K.EXE\" \"%1\"")
                                 << QByteArray("\"a\\\\\\\"b\"=\"\\\"C:\\\\P\\\\K.EXE\\\" "
                                               "\\\"%1\\\"\"");
        QTest::newRow("empty string") << "e" << REG_SZ << sz("") << QByteArray("\"e\"=\"\"");
        QTest::newRow("8-bit bytes kept")
            << "b" << REG_SZ << sz("caf\xe9 \xc3\xa9") << QByteArray("\"b\"=\"caf\xe9 \xc3\xa9\"");
        QTest::newRow("non-ASCII name") << QString::fromUtf8("n\xc3\xa4me") << REG_SZ << sz("1")
                                        << QByteArray("\"n\xc3\xa4me\"=\"1\"");
        // A REG_SZ that lacks the final NUL, or contains a line break, cannot be written as a
        // quoted string. It falls back to hex(1) with every byte written as given, including the
        // trailing 00 when there is one.
        QTest::newRow("string without NUL")
            << "raw" << REG_SZ << QByteArray("ab") << QByteArray("\"raw\"=hex(1):61,62");
        QTest::newRow("string with line break")
            << "nl" << REG_SZ << sz("a\nb") << QByteArray("\"nl\"=hex(1):61,0a,62,00");
        // A four-byte REG_DWORD is written as eight lower-case hex digits, zero-padded: 0x2a
        // becomes 0000002a.
        QTest::newRow("dword") << "n" << REG_DWORD << dword(0x2a)
                               << QByteArray("\"n\"=dword:0000002a");
        QTest::newRow("dword max")
            << "m" << REG_DWORD << dword(0xffffffffu) << QByteArray("\"m\"=dword:ffffffff");
        // A REG_DWORD whose data is not exactly four bytes is kept as raw hex(4) bytes, so reading
        // it back returns the single byte unchanged.
        QTest::newRow("short dword")
            << "s" << REG_DWORD << QByteArray("\x01", 1) << QByteArray("\"s\"=hex(4):01");
        QTest::newRow("binary") << "bin" << REG_BINARY << QByteArray("\x00\x01\xfe\xff", 4)
                                << QByteArray("\"bin\"=hex:00,01,fe,ff");
        // Empty binary data is written as "hex:" with nothing after the colon, and it reads back
        // as an empty array.
        QTest::newRow("empty binary")
            << "none" << REG_BINARY << QByteArray() << QByteArray("\"none\"=hex:");
        // Expand and multi strings are always written as hex with their type number, byte for
        // byte, NULs included.
        QTest::newRow("expand string")
            << "x" << REG_EXPAND_SZ << sz("%P%") << QByteArray("\"x\"=hex(2):25,50,25,00");
        QTest::newRow("multi string") << "ms" << REG_MULTI_SZ << QByteArray("a\0b\0\0", 5)
                                      << QByteArray("\"ms\"=hex(7):61,00,62,00,00");
    }
    // For each row, the value is written, its line is looked for in the file, and type and data
    // are read back. Both must match the row exactly.
    void valueTypes() {
        QFETCH(QString, name);
        QFETCH(int, type);
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, line);
        HKEY key = 0;
        QCOMPARE(RegCreateKeyA(HKEY_CURRENT_USER, TestKey, &key), ERROR_SUCCESS);
        QCOMPARE(RegSetValueExA(key, name, type, data), ERROR_SUCCESS);
        const QByteArray file = readBytes(hiveFilePath(HKEY_CURRENT_USER));
        // The CRLF on each side makes the line match as a whole line, not as part of a longer one.
        // On failure the whole file is printed.
        QVERIFY2(file.contains("\r\n" + line + "\r\n"), file.constData());
        int gotType = -1;
        // The preset type and data must be overwritten. This catches a query that leaves the
        // output alone, most visibly for the empty-binary row, whose expected data is empty.
        QByteArray gotData = "stale";
        QCOMPARE(RegQueryValueExA(key, name, &gotType, &gotData), ERROR_SUCCESS);
        QCOMPARE(gotType, type);
        QCOMPARE(gotData, data);
        QCOMPARE(RegCloseKey(key), ERROR_SUCCESS);
    }

    // Value names are unique without regard to case and enumerate in first-insertion order, not
    // sorted.
    void valuesIgnoreCaseAndKeepOrder() {
        HKEY key = 0;
        QCOMPARE(RegCreateKeyA(HKEY_CURRENT_USER, TestKey, &key), ERROR_SUCCESS);
        for (const char *name : {"c.zip", "a.zip", "B.EXE"}) {
            QCOMPARE(RegSetValueExA(key, QString::fromLatin1(name), REG_SZ, sz("Games")),
                     ERROR_SUCCESS);
        }
        // "A.ZIP" matches the existing "a.zip", so its data is replaced while the name keeps its
        // first spelling and its place at index 1.
        QCOMPARE(RegSetValueExA(key, QStringLiteral("A.ZIP"), REG_SZ, sz("Tools")), ERROR_SUCCESS);
        QCOMPARE(valueNames(key), QStringList({"c.zip", "a.zip", "B.EXE"}));
        QByteArray data;
        int type = 0;
        // A null name pointer is accepted. Index 1 is "a.zip", now holding "Tools".
        QCOMPARE(RegEnumValue(key, 1, nullptr, &type, &data), ERROR_SUCCESS);
        QCOMPARE(type, REG_SZ);
        QCOMPARE(data, sz("Tools"));
        // With three values, index 3 is past the end. A negative index is a parameter error, not
        // the end of the enumeration.
        QCOMPARE(RegEnumValue(key, 3, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
        QCOMPARE(RegEnumValue(key, -1, nullptr, nullptr, nullptr), ERROR_INVALID_PARAMETER);

        // Deletion ignores case. Once the value is gone, any spelling of it gives
        // ERROR_FILE_NOT_FOUND, for a delete and for a query alike.
        QCOMPARE(RegDeleteValue(key, QStringLiteral("b.exe")), ERROR_SUCCESS);
        QCOMPARE(RegDeleteValue(key, QStringLiteral("B.exe")), ERROR_FILE_NOT_FOUND);
        QCOMPARE(RegQueryValueExA(key, QStringLiteral("B.EXE"), nullptr, nullptr),
                 ERROR_FILE_NOT_FOUND);
        // Deleting closes the gap, and the remaining values keep their relative order.
        QCOMPARE(valueNames(key), QStringList({"c.zip", "a.zip"}));
        // All values at once: the same names, types and data, in the same order.
        QList<RegNamedValue> all;
        QCOMPARE(RegEnumAllValues(key, &all), ERROR_SUCCESS);
        QCOMPARE(all.size(), 2);
        QCOMPARE(all[0].name, QStringLiteral("c.zip"));
        QCOMPARE(all[1].name, QStringLiteral("a.zip"));
        QCOMPARE(all[1].type, REG_SZ);
        QCOMPARE(all[1].data, sz("Tools"));
        // Deleting the key by path leaves the open handle valid but stale. Calls through it give
        // ERROR_KEY_DELETED, which differs from the ERROR_INVALID_HANDLE given for a value that
        // was never a handle, and closing the stale handle still succeeds.
        QCOMPARE(RegDeleteKey(HKEY_CURRENT_USER, TestKey), ERROR_SUCCESS);
        QCOMPARE(RegEnumAllValues(key, &all), ERROR_KEY_DELETED);
        QCOMPARE(RegEnumAllValues(0x1234, &all), ERROR_INVALID_HANDLE);
        QCOMPARE(RegCloseKey(key), ERROR_SUCCESS);
    }

    // The size is in bytes and includes the terminating NUL: "C:\BRANNOWAY\" has 13 characters,
    // plus the NUL, for 14.
    void queryReportsSize() {
        HKEY key = 0;
        QCOMPARE(RegCreateKeyA(HKEY_CURRENT_USER, TestKey, &key), ERROR_SUCCESS);
        QCOMPARE(RegSetValueExA(key, QStringLiteral("p"), REG_SZ, sz("C:\\BRANNOWAY\\")),
                 ERROR_SUCCESS);
        int type = 0;
        quint32 size = 0;
        QCOMPARE(RegQueryValueExA(key, QStringLiteral("p"), &type, nullptr, &size), ERROR_SUCCESS);
        QCOMPARE(type, REG_SZ);
        QCOMPARE(size, 14u);
        QByteArray data = "untouched";
        // A buffer size of 5 is smaller than 14, so the call gives ERROR_MORE_DATA, sets size to
        // the 14 bytes needed, and leaves data untouched. The next call then passes size 14 and
        // succeeds.
        size = 5;
        QCOMPARE(RegQueryValueExA(key, QStringLiteral("p"), &type, &data, &size), ERROR_MORE_DATA);
        QCOMPARE(size, 14u);
        QCOMPARE(data, QByteArray("untouched"));
        QCOMPARE(RegQueryValueExA(key, QStringLiteral("p"), &type, &data, &size), ERROR_SUCCESS);
        QCOMPARE(data, sz("C:\\BRANNOWAY\\"));
        QCOMPARE(RegCloseKey(key), ERROR_SUCCESS);
    }

    // Each row is a key path and a value name, with the error expected from whichever of the two
    // calls rejects its argument first.
    void badArguments_data() {
        QTest::addColumn<QString>("subKey");
        QTest::addColumn<QString>("valueName");
        QTest::addColumn<long>("expected");
        // Path shape errors (a leading backslash, an empty component between two backslashes) give
        // ERROR_BAD_PATHNAME. Bad characters and a 256-character component give
        // ERROR_INVALID_PARAMETER.
        QTest::newRow("leading backslash") << "\\Software"
                                           << "v" << ERROR_BAD_PATHNAME;
        QTest::newRow("empty component") << "Software\\\\X"
                                         << "v" << ERROR_BAD_PATHNAME;
        QTest::newRow("line break in key") << "Soft\nware"
                                           << "v" << ERROR_INVALID_PARAMETER;
        QTest::newRow("key name too long") << QString(256, u'k') << "v" << ERROR_INVALID_PARAMETER;
        QTest::newRow("line break in value name") << "Software"
                                                  << "a\r\nb" << ERROR_INVALID_PARAMETER;
        QTest::newRow("NUL in value name")
            << "Software" << QStringLiteral("a%1b").arg(QChar(0)) << ERROR_INVALID_PARAMETER;
    }
    // rc holds the error from the key creation if that fails, otherwise the error from the value
    // write. Either way the hive must not contain the string data "x" afterwards, so a rejected
    // call writes nothing.
    void badArguments() {
        QFETCH(QString, subKey);
        QFETCH(QString, valueName);
        QFETCH(long, expected);
        HKEY key = 0;
        long rc = RegCreateKeyA(HKEY_CURRENT_USER, subKey, &key);
        if (rc == ERROR_SUCCESS) {
            rc = RegSetValueExA(key, valueName, REG_SZ, sz("x"));
            RegCloseKey(key);
        }
        QCOMPARE(rc, expected);
        const QByteArray file = readBytes(hiveFilePath(HKEY_CURRENT_USER));
        QVERIFY(!file.contains("\"x\""));
    }

    void handles() {
        HKEY key = 0;
        QCOMPARE(RegCreateKeyA(HKEY_CURRENT_USER, TestKey, &key), ERROR_SUCCESS);
        // A created key gets a handle of its own, distinct from 0 and from the root it was created
        // under.
        QVERIFY(key != 0 && key != HKEY_CURRENT_USER);
        // A null out-pointer is rejected before any key is created.
        QCOMPARE(RegCreateKeyA(HKEY_CURRENT_USER, TestKey, nullptr), ERROR_INVALID_PARAMETER);
        QCOMPARE(RegSetValueExA(HKEY(12345), QStringLiteral("v"), REG_SZ, sz("x")),
                 ERROR_INVALID_HANDLE);
        // Closing a root key succeeds and leaves it usable: HKEY_CURRENT_USER is used again
        // further down in this test.
        QCOMPARE(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
        QCOMPARE(RegCloseKey(key), ERROR_SUCCESS);
        // A handle that has already been closed is invalid for a second close and for every other
        // call.
        QCOMPARE(RegCloseKey(key), ERROR_INVALID_HANDLE);
        QCOMPARE(RegQueryValueExA(key, QStringLiteral("v"), nullptr, nullptr),
                 ERROR_INVALID_HANDLE);

        // A handle whose key another handle deleted.
        HKEY a = 0;
        QCOMPARE(RegCreateKeyA(HKEY_CURRENT_USER, TestKey, &a), ERROR_SUCCESS);
        // Deleting the parent tree through another path removes the key that handle a refers to.
        // Writes and reads through a then give ERROR_KEY_DELETED, and closing a still succeeds.
        QCOMPARE(RegDeleteTree(HKEY_CURRENT_USER, QStringLiteral("Software\\Brannoway")),
                 ERROR_SUCCESS);
        QCOMPARE(RegSetValueExA(a, QStringLiteral("v"), REG_SZ, sz("x")), ERROR_KEY_DELETED);
        QCOMPARE(RegQueryValueExA(a, QStringLiteral("v"), nullptr, nullptr), ERROR_KEY_DELETED);
        QCOMPARE(RegCloseKey(a), ERROR_SUCCESS);
    }

    // A root key holds values directly. They are written in a section named after the bare root,
    // and looked up without regard to case. The other hive does not see them.
    void rootKeyHoldsValues() {
        QCOMPARE(RegSetValueExA(HKEY_CURRENT_USER, QStringLiteral("top"), REG_DWORD, dword(1)),
                 ERROR_SUCCESS);
        QByteArray data;
        QCOMPARE(RegQueryValueExA(HKEY_CURRENT_USER, QStringLiteral("TOP"), nullptr, &data),
                 ERROR_SUCCESS);
        QCOMPARE(data, dword(1));
        QVERIFY(readBytes(hiveFilePath(HKEY_CURRENT_USER))
                    .contains("[HKEY_CURRENT_USER]\r\n\"top\"=dword:00000001\r\n"));
        QCOMPARE(RegQueryValueExA(HKEY_CLASSES_ROOT, QStringLiteral("top"), nullptr, nullptr),
                 ERROR_FILE_NOT_FOUND);
    }

    // RegDeleteKey removes only a key without subkeys, and refuses an empty subkey (the root
    // itself) with ERROR_ACCESS_DENIED. RegDeleteTree removes a whole subtree, with the path
    // matched without regard to case.
    void deleteKeys() {
        HKEY key = 0;
        QCOMPARE(RegCreateKeyA(HKEY_CURRENT_USER, TestKey + QStringLiteral("\\Sub"), &key),
                 ERROR_SUCCESS);
        QCOMPARE(RegSetValueExA(key, QStringLiteral("v"), REG_SZ, sz("x")), ERROR_SUCCESS);
        QCOMPARE(RegCloseKey(key), ERROR_SUCCESS);
        // The refusal is because TestKey still has the child "Sub"; its own value plays no part.
        QCOMPARE(RegDeleteKey(HKEY_CURRENT_USER, TestKey), ERROR_ACCESS_DENIED); // has subkeys
        QCOMPARE(RegDeleteKey(HKEY_CURRENT_USER, QString()), ERROR_ACCESS_DENIED);
        QCOMPARE(RegDeleteKey(HKEY_CURRENT_USER, TestKey + QStringLiteral("\\SUB")), ERROR_SUCCESS);
        QCOMPARE(RegDeleteKey(HKEY_CURRENT_USER, TestKey + QStringLiteral("\\Sub")),
                 ERROR_FILE_NOT_FOUND);
        QCOMPARE(RegCreateKeyA(HKEY_CURRENT_USER, TestKey + QStringLiteral("\\A\\B"), &key),
                 ERROR_SUCCESS);
        QCOMPARE(RegCloseKey(key), ERROR_SUCCESS);
        QCOMPARE(RegDeleteTree(HKEY_CURRENT_USER, QStringLiteral("software\\brannoway")),
                 ERROR_SUCCESS);
        // The subtree and its values are gone, but the parent "Software" is kept.
        QCOMPARE(RegOpenKey(HKEY_CURRENT_USER, TestKey, &key), ERROR_FILE_NOT_FOUND);
        QCOMPARE(RegOpenKey(HKEY_CURRENT_USER, QStringLiteral("Software"), &key), ERROR_SUCCESS);
        // Index 0 giving ERROR_NO_MORE_ITEMS shows that "Software" has no children left. A null
        // name pointer is accepted.
        QCOMPARE(RegEnumKey(key, 0, nullptr), ERROR_NO_MORE_ITEMS);
        QCOMPARE(RegCloseKey(key), ERROR_SUCCESS);
        // The tree no longer exists, so a second delete of it gives ERROR_FILE_NOT_FOUND.
        QCOMPARE(RegDeleteTree(HKEY_CURRENT_USER, QStringLiteral("Software\\Brannoway")),
                 ERROR_FILE_NOT_FOUND);
    }

    void readsHandWrittenHive() {
        // LF endings, blanks, comments, continuation lines, upper-case hex, keys listed without
        // their parents.
        writeBytes(hiveFilePath(HKEY_CURRENT_USER),
                   "\nREGEDIT4\n; written by hand\n\n"
                   "[HKEY_CURRENT_USER\\Software\\Netscape\\Viewers]\n"
                   "; kept\n"
                   "  \"TYPE0\" = \"application/zip\"  \n"
                   "\"bin\"=hex:01,02,\\\n  0A,FF\n"
                   "@=dword:7\n");
        // "Netscape" never appears as a section of its own, yet it opens and enumerates "Viewers".
        // A section therefore implies all of its ancestors.
        HKEY key = 0;
        QCOMPARE(RegOpenKey(HKEY_CURRENT_USER, QStringLiteral("Software\\Netscape"), &key),
                 ERROR_SUCCESS);
        QString name;
        QCOMPARE(RegEnumKey(key, 0, &name), ERROR_SUCCESS);
        QCOMPARE(name, QStringLiteral("Viewers"));
        QCOMPARE(RegCloseKey(key), ERROR_SUCCESS);
        QCOMPARE(RegOpenKey(HKEY_CURRENT_USER, QStringLiteral("Software\\Netscape\\Viewers"), &key),
                 ERROR_SUCCESS);
        // Values keep file order and the spelling in the file. The default value enumerates as an
        // empty name.
        QCOMPARE(valueNames(key), QStringList({"TYPE0", "bin", ""}));
        QByteArray data;
        // The quoted value was read with the spaces around "=" and at line end dropped. The
        // continued hex line joins into one value, with upper-case digits accepted. "dword:7" is
        // accepted with a single digit.
        QCOMPARE(RegQueryValueExA(key, QStringLiteral("type0"), nullptr, &data), ERROR_SUCCESS);
        QCOMPARE(data, sz("application/zip"));
        QCOMPARE(RegQueryValueExA(key, QStringLiteral("bin"), nullptr, &data), ERROR_SUCCESS);
        QCOMPARE(data, QByteArray("\x01\x02\x0a\xff"));
        QCOMPARE(RegQueryValueExA(key, QString(), nullptr, &data), ERROR_SUCCESS);
        QCOMPARE(data, dword(7));
        // A write keeps the comments and every value.
        QCOMPARE(RegSetValueExA(key, QStringLiteral("TYPE1"), REG_SZ, sz("x")), ERROR_SUCCESS);
        const QByteArray file = readBytes(hiveFilePath(HKEY_CURRENT_USER));
        QVERIFY(file.startsWith("REGEDIT4\r\n; written by hand\r\n"));
        QVERIFY(file.contains("Viewers]\r\n; kept\r\n\"TYPE0\"=\"application/zip\"\r\n"
                              "\"bin\"=hex:01,02,0a,ff\r\n@=dword:00000007\r\n\"TYPE1\"=\"x\""));
        QCOMPARE(RegCloseKey(key), ERROR_SUCCESS);
    }

    void readsHiveWithByteOrderMark() {
        // Saved by an editor as "UTF-8 with BOM"; a write leaves the plain form.
        writeBytes(hiveFilePath(HKEY_CURRENT_USER),
                   "\xEF\xBB\xBFREGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\B]\r\n"
                   "\"caf\xC3\xA9.zip\"=\"Games\"\r\n");
        HKEY key = 0;
        // A UTF-8 byte-order mark before the header is accepted on reading. The key and value
        // under it are found as usual.
        QCOMPARE(RegOpenKey(HKEY_CURRENT_USER, QStringLiteral("Software\\B"), &key), ERROR_SUCCESS);
        QByteArray data;
        // The value is found through a differently cased UTF-8 spelling of the name stored in the
        // file.
        QCOMPARE(RegQueryValueExA(key, QString::fromUtf8("CAF\xC3\x89.ZIP"), nullptr, &data),
                 ERROR_SUCCESS);
        QCOMPARE(data, sz("Games"));
        QCOMPARE(RegSetValueExA(key, QStringLiteral("x"), REG_SZ, sz("1")), ERROR_SUCCESS);
        QCOMPARE(RegCloseKey(key), ERROR_SUCCESS);
        // After the write, the file starts directly with the header: the byte-order mark is not
        // written back.
        QVERIFY(readBytes(hiveFilePath(HKEY_CURRENT_USER)).startsWith("REGEDIT4\r\n"));
    }

    // Each row is hive content that must be rejected as a whole, not read in part. Rows include a
    // damaged line after good ones and a section for another root.
    void damagedHiveIsReportedAndKept_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not REGEDIT4") << QByteArray("Windows Registry Editor Version 5.00\r\n");
        QTest::newRow("byte-order mark of UTF-16") << QByteArray("\xFF\xFER\0E\0G\0", 8);
        QTest::newRow("byte-order mark twice")
            << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBFREGEDIT4\r\n");
        QTest::newRow("garbage line")
            << QByteArray("REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software]\r\n\"a\"=\"1\"\r\n"
                          "this is not a value\r\n");
        QTest::newRow("value before any key") << QByteArray("REGEDIT4\r\n\"a\"=\"1\"\r\n");
        QTest::newRow("key of another hive")
            << QByteArray("REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\Software]\r\n");
        QTest::newRow("unterminated string")
            << QByteArray("REGEDIT4\r\n[HKEY_CURRENT_USER\\S]\r\n\"a\"=\"1\r\n");
        QTest::newRow("bad dword") << QByteArray("REGEDIT4\r\n[HKEY_CURRENT_USER\\S]\r\n"
                                                 "\"a\"=dword:xyz\r\n");
        QTest::newRow("bad hex") << QByteArray("REGEDIT4\r\n[HKEY_CURRENT_USER\\S]\r\n"
                                               "\"a\"=hex:1,2,345\r\n");
        QTest::newRow("unclosed key") << QByteArray("REGEDIT4\r\n[HKEY_CURRENT_USER\\S\r\n");
        QTest::newRow("binary garbage") << QByteArray("\x7f"
                                                      "ELF\x02\x01\x01\0\0\0\xff\xfe",
                                                      12);
    }
    // For every row, each call on the user hive gives ERROR_BADDB: reads, key creation, value
    // writes, and a tree delete with an empty path. The file bytes stay exactly as written. The
    // classes-root hive is a separate file and still accepts a write.
    void damagedHiveIsReportedAndKept() {
        QFETCH(QByteArray, content);
        const QString path = hiveFilePath(HKEY_CURRENT_USER);
        writeBytes(path, content);
        HKEY key = 0;
        QCOMPARE(RegOpenKey(HKEY_CURRENT_USER, QStringLiteral("Software"), &key), ERROR_BADDB);
        QCOMPARE(RegCreateKeyA(HKEY_CURRENT_USER, QStringLiteral("Software\\X"), &key),
                 ERROR_BADDB);
        QCOMPARE(RegSetValueExA(HKEY_CURRENT_USER, QStringLiteral("v"), REG_SZ, sz("x")),
                 ERROR_BADDB);
        QCOMPARE(RegQueryValueExA(HKEY_CURRENT_USER, QStringLiteral("v"), nullptr, nullptr),
                 ERROR_BADDB);
        QCOMPARE(RegDeleteTree(HKEY_CURRENT_USER, QString()), ERROR_BADDB);
        QCOMPARE(readBytes(path), content);
        // The other hive is not affected.
        QCOMPARE(RegSetValueExA(HKEY_CLASSES_ROOT, QStringLiteral("v"), REG_SZ, sz("x")),
                 ERROR_SUCCESS);
    }

    // A read-only hive (0444, also for root) is read but never replaced: every change fails and
    // the file keeps its content and its mode; a change that changes nothing still succeeds.
    void readOnlyHiveIsKept() {
        // This write creates the hive file, so there is something to make read-only.
        QCOMPARE(RegSetValueExA(HKEY_CURRENT_USER, QStringLiteral("Default"), REG_SZ, sz("None")),
                 ERROR_SUCCESS);
        const QString path = hiveFilePath(HKEY_CURRENT_USER);
        const QByteArray content = readBytes(path);
        // Read permission only, for owner, group and others (mode 0444).
        QVERIFY(
            QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        HKEY key = 0;
        // Every call that would change the hive gives ERROR_ACCESS_DENIED, whether it creates a
        // key, changes a value or deletes one.
        QCOMPARE(RegCreateKeyA(HKEY_CURRENT_USER, QStringLiteral("Software\\X"), &key),
                 ERROR_ACCESS_DENIED);
        QCOMPARE(RegSetValueExA(HKEY_CURRENT_USER, QStringLiteral("Default"), REG_SZ, sz("Other")),
                 ERROR_ACCESS_DENIED);
        QCOMPARE(RegDeleteValue(HKEY_CURRENT_USER, QStringLiteral("Default")), ERROR_ACCESS_DENIED);
        // The value name differs only in case and the data is the same, so nothing changes. The
        // call succeeds without writing.
        QCOMPARE(RegSetValueExA(HKEY_CURRENT_USER, QStringLiteral("default"), REG_SZ, sz("None")),
                 ERROR_SUCCESS);
        QByteArray data;
        QCOMPARE(RegQueryValueExA(HKEY_CURRENT_USER, QStringLiteral("Default"), nullptr, &data),
                 ERROR_SUCCESS);
        QCOMPARE(data, sz("None"));
        // The file keeps its bytes and still has no write bit for anyone.
        QCOMPARE(readBytes(path), content);
        QVERIFY(!(QFile::permissions(path) &
                  (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther)));
        // Owner write is given back, so the file leaves this test in a writable mode.
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    }

    // A zero-byte hive file counts as an empty hive, not a damaged one. It has no keys, and
    // creating one succeeds.
    void emptyHiveFileIsEmptyHive() {
        writeBytes(hiveFilePath(HKEY_CURRENT_USER), "");
        HKEY key = 0;
        QCOMPARE(RegOpenKey(HKEY_CURRENT_USER, QStringLiteral("Software"), &key),
                 ERROR_FILE_NOT_FOUND);
        QCOMPARE(RegCreateKeyA(HKEY_CURRENT_USER, QStringLiteral("Software"), &key), ERROR_SUCCESS);
        QCOMPARE(RegCloseKey(key), ERROR_SUCCESS);
    }

    // The file's inode number shows whether the hive file was replaced. It stays the same after a
    // write of the same value, and changes after a write of different data.
    void unchangedWriteDoesNotRewrite() {
        QCOMPARE(RegSetValueExA(HKEY_CURRENT_USER, QStringLiteral("Default"), REG_SZ, sz("None")),
                 ERROR_SUCCESS);
        // stat needs the path in the file system's encoding, hence QFile::encodeName.
        const QByteArray path = QFile::encodeName(hiveFilePath(HKEY_CURRENT_USER));
        struct stat before {};
        QVERIFY(::stat(path.constData(), &before) == 0);
        // Every reader writes this value before reading; the same value needs no new file.
        QCOMPARE(RegSetValueExA(HKEY_CURRENT_USER, QStringLiteral("default"), REG_SZ, sz("None")),
                 ERROR_SUCCESS);
        struct stat after {};
        QVERIFY(::stat(path.constData(), &after) == 0);
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(RegSetValueExA(HKEY_CURRENT_USER, QStringLiteral("default"), REG_SZ, sz("Other")),
                 ERROR_SUCCESS);
        QVERIFY(::stat(path.constData(), &after) == 0);
        QVERIFY(after.st_ino != before.st_ino); // replaced, not rewritten in place
    }

    // Two copies of this test binary run in writer mode at the same time, with tags "one" and
    // "two", each writing 200 values to the same key. Afterwards every value of both must be
    // present with its data, so neither writer's save may drop the other's values.
    void concurrentWriterProcesses() {
        constexpr int PerWriter = 200;
        QProcess first;
        QProcess second;
        const QString self = QCoreApplication::applicationFilePath();
        first.start(
            self, {QStringLiteral("--writer"), QStringLiteral("one"), QString::number(PerWriter)});
        second.start(
            self, {QStringLiteral("--writer"), QStringLiteral("two"), QString::number(PerWriter)});
        // Each child has up to 120 seconds to finish; a timeout fails the test.
        QVERIFY(first.waitForFinished(120000));
        QVERIFY(second.waitForFinished(120000));
        QCOMPARE(first.exitCode(), 0);
        QCOMPARE(second.exitCode(), 0);

        HKEY key = 0;
        QCOMPARE(RegOpenKey(HKEY_CURRENT_USER, QStringLiteral("Software\\Brannoway\\Shared"), &key),
                 ERROR_SUCCESS);
        const QStringList names = valueNames(key);
        // 2 * 200 = 400 names: every value from both processes, and nothing else.
        QCOMPARE(names.size(), 2 * PerWriter);
        for (const QString &tag : {QStringLiteral("one"), QStringLiteral("two")}) {
            for (int i = 0; i < PerWriter; ++i) {
                QByteArray data;
                QCOMPARE(RegQueryValueExA(key, tag + u'-' + QString::number(i), nullptr, &data),
                         ERROR_SUCCESS);
                QCOMPARE(data, (tag + QString::number(i * 7)).toUtf8() + '\0');
            }
        }
        QCOMPARE(RegCloseKey(key), ERROR_SUCCESS);
    }
};

// Called as "<program> --writer <tag> <count>" (argc 4), the binary runs only runWriter and
// returns its exit code, without creating an application object or running any test. Any other
// command line runs the test cases.
int main(int argc, char **argv) {
    if (argc == 4 && qstrcmp(argv[1], "--writer") == 0) {
        return runWriter(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt());
    }
    QCoreApplication app(argc, argv);
    TestRegistry test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_registry.moc"
