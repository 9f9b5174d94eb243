// Settings file access: sections and files, flags, read limits, writes, use before selection.
#include "core/Win32ini.h"
#include "form_runtime/MsgBox.h"
#include "platform/Profile.h"

#include <QFile>
#include <QTest>

using namespace core;

// Each test starts with the settings state reset and no TEST.INI, and it inspects the file through
// its host path, apart from the code under test.
class TestWin32ini : public QObject {
    Q_OBJECT

    QString m_hostFile;

    // Replaces the whole file with content; a failed open is recorded as a test failure and
    // returns from this helper only.
    void writeFile(const QByteArray &content) {
        QFile file(m_hostFile);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }
    // An empty array stands for a missing or unreadable file.
    QByteArray readFile() {
        QFile file(m_hostFile);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    void init() {
        // Clears the section, the file name and the set flag, so every test starts as if
        // SetIniSection had never been called.
        Win32ini = {};
        m_hostFile = platform::profileHostPath(QStringLiteral("TEST.INI"));
        QVERIFY(!m_hostFile.isEmpty());
        // Each test starts without a settings file, so any write must create it.
        QFile::remove(m_hostFile);
    }

    void blanksAroundSectionAndFileAreRemoved() {
        writeFile("[Options]\r\nKey=value\r\n");
        // Leading and trailing blanks are trimmed from both the section and the file name before
        // they are stored.
        SetIniSection(QStringLiteral("  Options "), QStringLiteral(" TEST.INI  "));
        QCOMPARE(Win32ini.IniSection, QStringLiteral("Options"));
        QCOMPARE(Win32ini.IniFileName, QStringLiteral("TEST.INI"));
        QVERIFY(Win32ini.IniSectionSet);
        QCOMPARE(GetIniString(QStringLiteral("Key"), QStringLiteral("dflt")),
                 QStringLiteral("value"));
    }

    // The true words are matched regardless of case and of surrounding blanks: yes, on, -1, 1, y,
    // t and true. Anything else reads as false, including other numbers such as 2, an empty value
    // and a longer word such as truee.
    void flagWords_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<bool>("expected");
        QTest::newRow("yes with blanks") << QByteArray("Flag=  yes  ") << true;
        QTest::newRow("On") << QByteArray("Flag=On") << true;
        QTest::newRow("-1") << QByteArray("Flag=-1") << true;
        QTest::newRow("1") << QByteArray("Flag=1") << true;
        QTest::newRow("Y") << QByteArray("Flag=y") << true;
        QTest::newRow("T") << QByteArray("Flag=T") << true;
        QTest::newRow("TRUE") << QByteArray("Flag=TRUE") << true;
        QTest::newRow("no") << QByteArray("Flag=no") << false;
        QTest::newRow("2") << QByteArray("Flag=2") << false;
        QTest::newRow("empty") << QByteArray("Flag=") << false;
        QTest::newRow("truee") << QByteArray("Flag=truee") << false;
        QTest::newRow("false") << QByteArray("Flag=false") << false;
    }
    void flagWords() {
        QFETCH(QByteArray, stored);
        QFETCH(bool, expected);
        // Builds a one-key section with CRLF line ends, the same ends the writes produce.
        writeFile("[S]\r\n" + stored + "\r\n");
        SetIniSection(QStringLiteral("S"), QStringLiteral("TEST.INI"));
        // Both defaults: a stored value never depends on the default.
        QCOMPARE(GetIniFlag(QStringLiteral("Flag"), true), expected);
        QCOMPARE(GetIniFlag(QStringLiteral("Flag"), false), expected);
    }

    // At first TEST.INI does not exist. The later write adds the file with the section but not the
    // key, and the defaults must still come back.
    void missingKeyOrFileGivesDefault() {
        SetIniSection(QStringLiteral("S"), QStringLiteral("TEST.INI"));
        QCOMPARE(GetIniFlag(QStringLiteral("Nope"), true), true);
        QCOMPARE(GetIniFlag(QStringLiteral("Nope"), false), false);
        QCOMPARE(GetIniString(QStringLiteral("Nope"), QStringLiteral("dflt")),
                 QStringLiteral("dflt"));
        writeFile("[S]\r\nOther=1\r\n");
        QCOMPARE(GetIniFlag(QStringLiteral("Nope"), true), true);
        // A null default comes back unchanged.
        QCOMPARE(GetIniString(QStringLiteral("Nope"), QString()), QString());
    }

    // A key that exists with an empty value is not treated as missing: the string is empty and the
    // flag is false, even with a default of true.
    void keyStoredEmptyReadsEmptyWhateverTheDefault() {
        writeFile("[S]\r\nEmpty=\r\n");
        SetIniSection(QStringLiteral("S"), QStringLiteral("TEST.INI"));
        QCOMPARE(GetIniString(QStringLiteral("Empty"), QStringLiteral("dflt")), QString());
        QCOMPARE(GetIniFlag(QStringLiteral("Empty"), true), false);
    }

    // Builds 300 letters repeating a to z, longer than the read limit.
    void longValueReadsBackAsItsFirst254Characters() {
        QString value;
        for (int i = 0; i < 300; ++i) {
            value += QChar(u'a' + i % 26);
        }
        SetIniSection(QStringLiteral("S"), QStringLiteral("TEST.INI"));
        // A nonzero result means the write succeeded.
        QVERIFY(WriteIniString(QStringLiteral("Long"), value) != 0);
        // The file holds all 300 characters; only the read is cut to 254.
        QVERIFY(readFile().contains(value.toLatin1())); // stored whole
        QCOMPARE(GetIniString(QStringLiteral("Long"), QString()), value.left(254));

        // A value of exactly 254 characters reads back whole, so the limit is 254 and not 253.
        const QString exact = value.left(254);
        QVERIFY(WriteIniString(QStringLiteral("Exact"), exact) != 0);
        QCOMPARE(GetIniString(QStringLiteral("Exact"), QString()), exact);
    }

    // Writing to a missing file creates the file, the section and each key.
    void writesCreateFileSectionAndKey() {
        SetIniSection(QStringLiteral("Options"), QStringLiteral("TEST.INI"));
        QVERIFY(WriteIniString(QStringLiteral("TempDir"), QStringLiteral("C:\\T\\")) != 0);
        QVERIFY(WriteIniFlag(QStringLiteral("One"), 1) != 0);
        QVERIFY(WriteIniFlag(QStringLiteral("MinusOne"), -1) != 0);
        QVERIFY(WriteIniFlag(QStringLiteral("Zero"), 0) != 0);
        const QByteArray content = readFile();
        QVERIFY(content.contains("[Options]"));
        QVERIFY(content.contains("TempDir=C:\\T\\"));
        // WriteIniFlag stores the words true and false; both 1 and -1 count as true, and 0 as
        // false.
        QVERIFY(content.contains("One=true"));
        QVERIFY(content.contains("MinusOne=true"));
        QVERIFY(content.contains("Zero=false"));

        // A second SetIniSection switches section; the first section keeps its keys.
        SetIniSection(QStringLiteral("Kestrova"), QStringLiteral("TEST.INI"));
        QVERIFY(WriteIniString(QStringLiteral("ModeForZIP"), QStringLiteral("Prompt")) != 0);
        // TempDir was written to Options, so it is missing from Kestrova and the default comes
        // back.
        QCOMPARE(GetIniString(QStringLiteral("TempDir"), QStringLiteral("none")),
                 QStringLiteral("none"));
        SetIniSection(QStringLiteral("Options"), QStringLiteral("TEST.INI"));
        QCOMPARE(GetIniString(QStringLiteral("TempDir"), QString()), QStringLiteral("C:\\T\\"));
        QCOMPARE(GetIniFlag(QStringLiteral("MinusOne"), false), true);
    }

    // Writing a null or an empty string keeps the key with an empty value instead of removing it.
    void emptyValueIsStoredNotDeleted() {
        writeFile("[Options]\r\nPassword=secret\r\n");
        SetIniSection(QStringLiteral("Options"), QStringLiteral("TEST.INI"));
        QVERIFY(WriteIniString(QStringLiteral("Password"), QString()) != 0);
        QVERIFY(readFile().contains("Password=\r\n"));
        QVERIFY(WriteIniString(QStringLiteral("Other"), QStringLiteral("")) != 0);
        QVERIFY(readFile().contains("Other=\r\n"));
    }

    void failingWriteReturnsZeroAndReportsNothing() {
        form_runtime::MsgBoxHook hook;
        // The folder in this path does not exist, so the write cannot create the file.
        SetIniSection(QStringLiteral("S"), QStringLiteral("C:\\NO SUCH FOLDER\\TEST.INI"));
        QCOMPARE(WriteIniString(QStringLiteral("Key"), QStringLiteral("v")), qint16(0));
        QCOMPARE(GetIniString(QStringLiteral("Key"), QStringLiteral("d")), QStringLiteral("d"));
        // A failed write is reported only through its zero result, never through a message box.
        QVERIFY(hook.boxes().isEmpty());
    }

    void useBeforeSetIniSectionIsReportedAndChangesNothing() {
        // The hook records message boxes instead of showing them; four OK answers are queued, one
        // for each call below.
        form_runtime::MsgBoxHook hook;
        for (int i = 0; i < 4; ++i) {
            hook.answer(vb::vbOK);
        }
        // Without a registered section and file, every read ignores its default: strings come back
        // empty and flags false.
        QCOMPARE(GetIniString(QStringLiteral("Key"), QStringLiteral("dflt")), QString());
        QCOMPARE(GetIniFlag(QStringLiteral("Key"), true), false);
        QCOMPARE(WriteIniString(QStringLiteral("Key"), QStringLiteral("v")), qint16(0));
        QCOMPARE(WriteIniFlag(QStringLiteral("Key"), 1), qint16(0));
        // Each of the four calls shows exactly one box, and all of them have the same text, title,
        // critical icon and OK button.
        QCOMPARE(hook.boxes().size(), 4);
        for (const form_runtime::MsgBoxRecord &box : hook.boxes()) {
            QCOMPARE(box.text,
                     QStringLiteral("[Section] and FileName Not Registered in Private.Ini!"));
            QCOMPARE(box.title, QStringLiteral("IniFile Logic Error"));
            QCOMPARE(box.icon(), vb::vbCritical);
            QCOMPARE(box.buttonSet(), vb::vbOKOnly);
        }
        // None of the writes reached the disk.
        QVERIFY(!QFile::exists(m_hostFile));
    }
};

// Builds the application object and runs every private slot; the moc include is needed for the
// Q_OBJECT class declared here.
QTEST_MAIN(TestWin32ini)
#include "tst_win32ini.moc"
