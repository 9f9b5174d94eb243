// The one wildcard rule as the file functions apply it: Dir on a folder holding the names of the
// shared table (which the engine's test runs against an archive of the same names), and the
// matcher's two ways (one pattern, a set of patterns) giving the same answers.

#include "support/WildcardCases.h"

#include "platform/FileSystem.h"
#include "platform/NameMatch.h"
#include "platform/WinPath.h"

#include <QtTest>

using namespace platform;

class TestWildcard : public QObject {
    Q_OBJECT

    QTemporaryDir m_tmp;
    QString m_folder; ///< Windows path of the folder that holds the table's names, with "\"

private slots:
    void initTestCase() {
        QVERIFY(m_tmp.isValid());
        for (const QString &name : wildcard_cases::names()) {
            QFile file(m_tmp.filePath(name));
            QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(name));
        }
        m_folder = toWindowsPath(m_tmp.path()) + QLatin1Char('\\');
    }

    void sharedTable_data() { wildcard_cases::addRows(); }
    void sharedTable() {
        QFETCH(QString, pattern);
        QFETCH(QStringList, matched);
        QStringList found;
        for (QString name = Dir(m_folder + pattern); !name.isEmpty(); name = Dir()) {
            found.append(name);
        }
        found.sort();
        QCOMPARE(found, matched);

        const WildcardSet set({pattern});
        QStringList byMatcher;
        QStringList bySet;
        for (const QString &name : wildcard_cases::names()) {
            if (matchesWildcard(name, pattern)) {
                byMatcher.append(name);
            }
            if (set.matches(name)) {
                bySet.append(name);
            }
        }
        byMatcher.sort();
        bySet.sort();
        QCOMPARE(byMatcher, matched);
        QCOMPARE(bySet, matched);
    }

    // Names inside an archive: "*" and "?" span "\", the dot rules look at the last part.
    void pathNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("matches");
        QTest::newRow("* spans folders") << "docs\\old\\a.txt"
                                         << "*.txt" << true;
        QTest::newRow("? is a \\ too") << "a\\b"
                                       << "a?b" << true;
        QTest::newRow("*. looks at the last part") << "v1.0\\README"
                                                   << "*." << true;
        QTest::newRow("*. refuses an extension of the last part") << "docs\\a.txt"
                                                                  << "*." << false;
        QTest::newRow("a dot in a folder of the pattern") << "v1.0\\README"
                                                          << "v1.0\\*." << true;
        QTest::newRow("NAME.* in a folder") << "docs\\README"
                                            << "DOCS\\readme.*" << true;
    }
    void pathNames() {
        QFETCH(QString, name);
        QFETCH(QString, pattern);
        QFETCH(bool, matches);
        QCOMPARE(matchesWildcard(name, pattern), matches);
        QCOMPARE(WildcardSet({pattern}).matches(name), matches);
    }

    // One folding for every comparison: as long as the name, a pair folded as its character, no
    // character turned into two.
    void folding_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("same");
        QTest::newRow("ASCII") << "ReadMe.TXT"
                               << "readme.txt" << true;
        QTest::newRow("beyond ASCII")
            << QString::fromUtf8("\xc3\x84RGER") << QString::fromUtf8("\xc3\xa4rger") << true;
        QTest::newRow("outside the BMP") << QString::fromUtf8("\xf0\x90\x90\x80")
                                         << QString::fromUtf8("\xf0\x90\x90\xa8") << true;
        QTest::newRow("no character becomes two") << QString::fromUtf8("stra\xc3\x9f"
                                                                       "e")
                                                  << "STRASSE" << false;
        QTest::newRow("blanks count") << "a.txt "
                                      << "a.txt" << false;
    }
    void folding() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, same);
        QCOMPARE(foldedName(a).size(), a.size());
        QCOMPARE(sameNameIgnoringCase(a, b), same);
        QCOMPARE(matchesWildcard(a, b), same);
    }
};

QTEST_GUILESS_MAIN(TestWildcard)
#include "tst_wildcard.moc"
