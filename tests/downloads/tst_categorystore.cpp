// The category store both programs share: its operations, the rules for listing, filing,
// carrying and dropping categories, a damaged store, and two programs filing at once.

#include "DownloadsTestSupport.h"

#include "form_runtime/MsgBox.h"
#include "platform/Guard.h"
#include "platform/RuntimeError.h"

#include <QCoreApplication>
#include <QProcess>

using namespace downloads;
using downloadtest::storeValues;

namespace {

/// Child process of twoProgramsFilingAtOnce(): files count downloads, as Kestrova files one.
/// Returns the number of failures the store reported.
int runFiler(const QString &tag, int count) {
    // The reporter lambda captures the local count by reference, so every error the store reports
    // while filing adds one. main returns this count as the exit code, so the parent sees zero
    // only if no filing failed.
    int failures = 0;
    platform::setErrorReporter([&](int) { ++failures; });
    for (int i = 0; i < count; ++i) {
        // Each call files a distinct pair such as "k-3.zip" under "k3". The parent rebuilds every
        // pair from the tag and the index to check for it.
        FileUnderCategory(QStringLiteral("%1-%2.zip").arg(tag).arg(i), tag + QString::number(i));
    }
    return failures;
}

// An unopenable file yields an empty array, so a missing hive compares equal to an empty one.
QByteArray bytesOf(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestCategoryStore : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init before every test function. The store is reset and errors go into
    // m_reported, so each test can assert that no error number was reported.
    void init() {
        downloadtest::freshStore();
        m_reported.clear();
        platform::setErrorReporter([this](int number) { m_reported.append(number); });
    }
    // Runs after each test. It detaches the reporter, whose lambda captures this.
    void cleanup() { platform::setErrorReporter({}); }

    // Rows come back in the order they were first written. Overwriting a.zip keeps it ahead of
    // b.exe.
    void writeReadChangeRemove() {
        WriteCategoryValue("a.zip", "Games");
        WriteCategoryValue("b.exe", "Tools");
        QCOMPARE(ReadCategoryValues(), (CategoryRows{{"a.zip", "Games"}, {"b.exe", "Tools"}}));
        WriteCategoryValue("a.zip", "Apps");
        QCOMPARE(ReadCategoryValues(), (CategoryRows{{"a.zip", "Apps"}, {"b.exe", "Tools"}}));
        RemoveCategoryValue("b.exe");
        QCOMPARE(ReadCategoryValues(), (CategoryRows{{"a.zip", "Apps"}}));
        // Removing what is not there, or is no longer there, is no failure.
        QCOMPARE(platform::errorNumberOf([] { RemoveCategoryValue("b.exe"); }), 0);
        QCOMPARE(platform::errorNumberOf([] { RemoveCategoryValue("never.zip"); }), 0);
        // After the reset, a.zip's value is gone with the whole store, which is a third way of
        // removing a missing value.
        downloadtest::freshStore();
        QCOMPARE(platform::errorNumberOf([] { RemoveCategoryValue("a.zip"); }), 0);
        QCOMPARE(ReadCategoryValues(), CategoryRows{});
    }

    // The second write, under another case of the name, replaces the value, but the stored name
    // keeps its first case "a.zip". Removal also matches in any case.
    void namesIgnoreCase() {
        WriteCategoryValue("a.zip", "Games");
        WriteCategoryValue("A.ZIP", "Tools");
        QCOMPARE(storeValues(), QStringList{"a.zip=Tools"});
        RemoveCategoryValue("A.Zip");
        QCOMPARE(storeValues(), QStringList{});
    }

    // A store whose file fails is named, with what is wrong with it, once per procedure (a
    // refill writes and reads), never taken for an empty one, and left as it is.
    void failingStoreIsNamedOnceAndKept_data() {
        QTest::addColumn<QByteArray>("content"); // "" = a sound store made read-only
        // A file without the header line counts as damaged.
        QTest::newRow("no REGEDIT4 line") << QByteArray("not a registry hive\r\n");
        QTest::newRow("random bytes")
            << QByteArray("\x93\x1f\xc4\x00\xe2\x7a\x01\xff\x8d\x42\x10\x99\x05", 13);
        // The body fills this row's content from the sound file, so the final byte comparison
        // still proves nothing was rewritten.
        QTest::newRow("read-only") << QByteArray();
    }
    void failingStoreIsNamedOnceAndKept() {
        QFETCH(QByteArray, content);
        const bool readOnly = content.isEmpty();
        WriteCategoryValue("Default", "None");
        WriteCategoryValue("a.zip", "Games");
        const QString path = platform::hiveFilePath(platform::HKEY_CURRENT_USER);
        if (readOnly) {
            content = bytesOf(path);
            // Dropping WriteOwner lets reads succeed while every write fails.
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup));
        } else {
            QFile hive(path);
            QVERIFY(hive.open(QIODevice::WriteOnly | QIODevice::Truncate));
            hive.write(content);
        }
        using Kind = platform::SettingsStoreFailure::Kind;
        const QString damaged = StoreFailureText(Kind::Damaged, path);
        QVERIFY(damaged.contains(path) && damaged.contains("damaged"));
        // The hook records message boxes instead of showing them. Each answer call queues the
        // reply for one box.
        form_runtime::MsgBoxHook boxes;
        if (!readOnly) {
            // Only a damaged store shows a box during the load, so only then is a reply queued
            // here.
            boxes.answer(vb::vbOK);
        }
        // A stale row shows whether the load replaces CategoryTable or appends to it.
        CategoryTable = {{"stale.zip", "Old"}};
        const QStringList items = LoadCategoryItems({"All Files"});
        if (readOnly) {
            // The read-only store already holds "Default"="None", so the load writes nothing and
            // raises no box.
            QCOMPARE(items, (QStringList{"All Files", "Games"})); // read, and nothing to write
            QVERIFY(boxes.boxes().isEmpty());
        } else {
            QCOMPARE(items, QStringList{"All Files"});
            QCOMPARE(CategoryTable, CategoryRows{}); // no stale rows
            QCOMPARE(boxes.boxes().size(), 1);       // for the "Default" write and the read
            QCOMPARE(boxes.boxes()[0].text, damaged);
            QCOMPARE(boxes.boxes()[0].icon(), vb::vbExclamation);
        }
        // Writes to a read-only store fail with the read-only text, while a damaged store repeats
        // the damaged text.
        const QString writing = readOnly ? StoreFailureText(Kind::ReadOnly, path) : damaged;
        QVERIFY(!readOnly || (writing.contains(path) && writing.contains("read-only")));
        // One reply is queued for each of the three procedures below.
        for (int i = 0; i < 3; ++i) {
            boxes.answer(vb::vbOK);
        }
        CategoryTable = {{"a.zip", "Games"}};
        FileUnderCategory("a.zip", "Tools");
        CarryCategory("a.zip", "b.zip"); // a removal and a write: one box
        DropCategory("a.zip");
        // Each procedure gives one box: 3 for read-only. The damaged case adds the box from the
        // load, giving 1 + 3 = 4.
        QCOMPARE(boxes.boxes().size(), readOnly ? 3 : 4);
        // In the damaged case the first box belongs to the load, so it is skipped.
        for (const auto &box : boxes.boxes().mid(readOnly ? 0 : 1)) {
            QCOMPARE(box.text, writing);
        }
        QVERIFY(m_reported.isEmpty()); // never the bare "Invalid procedure call"
        QCOMPARE(bytesOf(path), content);
        QVERIFY(!(QFile::permissions(path) & QFile::WriteOwner) == readOnly);
        // Write permission is restored so the next test's reset can rewrite the file.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    }

    // Each category is filed under its own file name. The leading items head the list, and items
    // is the expected result.
    void listItems_data() {
        QTest::addColumn<QStringList>("categories");
        QTest::addColumn<QStringList>("leading");
        QTest::addColumn<QStringList>("items");
        const QStringList browser{"All Files"};
        // The store holds only "Default"="None", which is hidden, so the list is empty.
        QTest::newRow("only Default") << QStringList{} << QStringList{} << QStringList{};
        QTest::newRow("only Default, browser") << QStringList{} << browser << browser;
        // Categories are compared trimmed and in any case. "games " duplicates "Games", and the
        // first spelling is listed unchanged.
        QTest::newRow("first form wins") << QStringList{"Games", "games ", "Tools"} << QStringList{}
                                         << QStringList{"Games", "Tools"};
        QTest::newRow("first form wins, the other way")
            << QStringList{"GAMES ", "Games"} << QStringList{} << QStringList{"GAMES "};
        QTest::newRow("none in any case is never listed")
            << QStringList{"none", "NONE", "None", "Tools"} << QStringList{}
            << QStringList{"Tools"};
        // A leading blank keeps " None" from being hidden, because hiding ignores case but not
        // blanks.
        QTest::newRow("none with a blank is")
            << QStringList{" None"} << QStringList{} << QStringList{" None"};
        // "all files " is dropped as a duplicate only when the leading items hold "All Files".
        QTest::newRow("All Files in the browser once")
            << QStringList{"all files ", "Games"} << browser << QStringList{"All Files", "Games"};
        QTest::newRow("All Files elsewhere is a category")
            << QStringList{"all files "} << QStringList{} << QStringList{"all files "};
        QTest::newRow("any characters")
            << QStringList{QString::fromUtf8("Spiele & Rätsel"), "a;b", "<none>"} << QStringList{}
            << QStringList{QString::fromUtf8("Spiele & Rätsel"), "a;b", "<none>"};
    }
    void listItems() {
        QFETCH(QStringList, categories);
        QFETCH(QStringList, leading);
        QFETCH(QStringList, items);
        CategoryRows rows;
        for (int i = 0; i < categories.size(); ++i) {
            const QString name = QStringLiteral("file%1.zip").arg(i);
            // Values are written straight into the store's settings section, bypassing the
            // category helpers.
            platform::SaveSetting("Brannoway", "Categorys", name, categories[i]);
            rows.append(CategoryRow{name, categories[i]});
        }
        QCOMPARE(LoadCategoryItems(leading), items);
        // "Default" = "None" is written first; every row is kept, in store order.
        rows.append(CategoryRow{"Default", "None"});
        // CategoryTable keeps hidden and duplicate rows alike. Filtering applies only to the
        // listed items.
        QCOMPARE(CategoryTable, rows);
        QCOMPARE(m_reported, QList<int>{});
    }

    // before is a.zip's category ahead of the call, or none if empty. after lists the store values
    // in store order.
    void fileUnderCategory_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("after");
        // The text is trimmed before it is stored. Default=None comes first because the load
        // writes it before a.zip is filed.
        QTest::newRow("trimmed") << ""
                                 << "a.zip"
                                 << "  Games " << QStringList{"Default=None", "a.zip=Games"};
        // Here a.zip was written before the load, so it precedes Default.
        QTest::newRow("replaces") << "Games"
                                  << "a.zip"
                                  << "Tools" << QStringList{"a.zip=Tools", "Default=None"};
        // The name matches in any case and the stored name keeps "a.zip".
        QTest::newRow("another case of the name replaces")
            << "Games"
            << "A.ZIP"
            << "Tools" << QStringList{"a.zip=Tools", "Default=None"};
        QTest::newRow("<None> removes") << "Games"
                                        << "a.zip"
                                        << "<None>" << QStringList{"Default=None"};
        QTest::newRow("<None> with blanks removes") << "Games"
                                                    << "a.zip"
                                                    << "  <None> " << QStringList{"Default=None"};
        QTest::newRow("blanks remove") << "Games"
                                       << "a.zip"
                                       << "   " << QStringList{"Default=None"};
        QTest::newRow("empty removes, by another case") << "Games"
                                                        << "A.Zip"
                                                        << "" << QStringList{"Default=None"};
        // With no value to remove, "<None>" changes nothing and reports no error.
        QTest::newRow("<None> without a value changes nothing")
            << ""
            << "a.zip"
            << "<None>" << QStringList{"Default=None"};
        QTest::newRow("<none> is a category")
            << ""
            << "a.zip"
            << "<none>" << QStringList{"Default=None", "a.zip=<none>"};
    }
    void fileUnderCategory() {
        QFETCH(QString, before);
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QStringList, after);
        if (!before.isEmpty()) {
            downloadtest::file("a.zip", before);
        }
        // Loading first writes Default=None and fills CategoryTable from the store, so every row
        // starts from the same state.
        LoadCategoryItems();
        FileUnderCategory(name, text);
        QCOMPARE(storeValues(), after);
        QCOMPARE(m_reported, QList<int>{});
    }

    void carryAndDrop() {
        downloadtest::file("a.zip", "Games ");
        downloadtest::file("b.zip", "Tools");
        LoadCategoryItems();
        // Carrying removes the old value and writes the new name at the end, keeping its case
        // "A.ZIP" and the trailing blank of "Games ".
        CarryCategory("a.zip", "A.ZIP");
        QCOMPARE(storeValues(), (QStringList{"b.zip=Tools", "Default=None", "A.ZIP=Games "}));
        // Reloading puts the carried row under its new name in CategoryTable before the next
        // carries.
        LoadCategoryItems();
        CarryCategory(" a.zip ", "new.zip"); // blanks make another file's name: nothing moves
        QCOMPARE(storeValues(), (QStringList{"b.zip=Tools", "Default=None", "A.ZIP=Games "}));
        CarryCategory("a.zip", "new.zip"); // the case does not
        QCOMPARE(storeValues(), (QStringList{"b.zip=Tools", "Default=None", "new.zip=Games "}));
        CarryCategory("nothing.zip", "other.zip"); // no row: nothing written
        QCOMPARE(storeValues().size(), 3);
        // Dropping matches the name in any case.
        DropCategory("B.ZIP");
        DropCategory("uncategorised.zip"); // no value: not an error
        QCOMPARE(storeValues(), (QStringList{"Default=None", "new.zip=Games "}));
        QCOMPARE(m_reported, QList<int>{});
    }

    void firstRowWins() {
        // FirstRowOf matches names in any case but with their blanks intact, and returns the first
        // matching index or -1. " x.zip " therefore matches only row 0.
        CategoryTable = {{" X.ZIP ", "One"}, {"x.zip", "Two"}, {"X.zip", "Three"}};
        QCOMPARE(FirstRowOf("X.ZIP"), 1); // a name with blanks is another file's
        QCOMPARE(FirstRowOf(" x.zip "), 0);
        QCOMPARE(FirstRowOf(" x.zip"), -1);
        QCOMPARE(FirstRowOf("z.zip"), -1);
        // SameCategory trims and ignores case, but inner blanks still count.
        QVERIFY(SameCategory(" games", "GAMES "));
        QVERIFY(!SameCategory("Games", "Game s"));
        // IsHiddenCategory ignores case but not blanks. MeansNoCategory trims but keeps case.
        QVERIFY(IsHiddenCategory("nOnE"));
        QVERIFY(!IsHiddenCategory(" None"));
        QVERIFY(MeansNoCategory(" <None> "));
        QVERIFY(!MeansNoCategory("<NONE>"));
    }

    // The test runs its own executable twice as filer children, so two processes write the same
    // hive at once. Every row from both must survive.
    void twoProgramsFilingAtOnce() {
        constexpr int PerProgram = 200;
        QProcess first;
        QProcess second;
        const QString self = QCoreApplication::applicationFilePath();
        first.start(self, {"--filer", "k", QString::number(PerProgram)});
        second.start(self, {"--filer", "b", QString::number(PerProgram)});
        // Each child gets up to two minutes.
        QVERIFY(first.waitForFinished(120000));
        QVERIFY(second.waitForFinished(120000));
        // A zero exit code means runFiler counted no failures.
        QCOMPARE(first.exitCode(), 0);
        QCOMPARE(second.exitCode(), 0);
        const CategoryRows rows = ReadCategoryValues();
        // Exactly 2 × 200 = 400 rows: filing alone adds nothing else, such as a Default row.
        QCOMPARE(rows.size(), 2 * PerProgram);
        for (const QString tag : {"k", "b"}) {
            for (int i = 0; i < PerProgram; ++i) {
                const CategoryRow row{QStringLiteral("%1-%2.zip").arg(tag).arg(i),
                                      tag + QString::number(i)};
                QVERIFY2(rows.contains(row), qPrintable(row.FileName));
            }
        }
    }

private:
    // Error numbers sent to the reporter during the current test, cleared by init.
    QList<int> m_reported;
};

// With exactly "--filer tag count" the process acts as a filer child and returns before any
// application object or test exists. Any other arguments run the tests.
int main(int argc, char **argv) {
    if (argc == 4 && qstrcmp(argv[1], "--filer") == 0) {
        // toInt gives 0 for an unreadable count, and the filer then files nothing.
        return runFiler(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt());
    }
    QCoreApplication app(argc, argv);
    TestCategoryStore test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_categorystore.moc"
