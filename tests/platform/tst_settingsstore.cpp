// VB settings store on the user hive: round trips, names without regard to case, order,
// VB's errors, a damaged hive and two programs writing at once.

#include "platform/Registry.h"
#include "platform/RuntimeError.h"
#include "platform/SettingsStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <atomic>
#include <functional>
#include <optional>
#include <thread>

using namespace platform;

namespace {

using Settings = QList<QPair<QString, QString>>;

// The application and section names passed to the settings functions. The settings land under
// CategoryKey in the user hive, as storedUnderTheVbKey checks.
const QString App = QStringLiteral("Brannoway");
const QString Section = QStringLiteral("Categorys");
const QString CategoryKey =
    QStringLiteral("Software\\VB and VBA Program Settings\\Brannoway\\Categorys");

/// The run-time error number a call raises, 0 when it raises none.
template <class F> int errorOf(F &&call) {
    try {
        call();
        return 0;
    } catch (const RuntimeError &error) {
        return error.number();
    }
}

// Returns the whole file, or "<missing>" when it cannot be opened, for comparing file bytes before
// and after a call.
QByteArray readBytes(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

/// Child process of concurrentWriterProcesses(): files count downloads under a category.
int runWriter(const QString &tag, int count) {
    try {
        for (int i = 0; i < count; ++i) {
            SaveSetting(App, Section, QStringLiteral("%1-%2.zip").arg(tag).arg(i),
                        tag + QString::number(i));
        }
    } catch (const RuntimeError &error) {
        qWarning("writer %s: %s", qPrintable(tag), error.what());
        return 1;
    }
    return 0;
}

} // namespace

// Each private slot is a QTest case. init() runs before every case and every data row, so each one
// starts without a user hive.
class TestSettingsStore : public QObject {
    Q_OBJECT

private slots:
    void init() { QFile::remove(hiveFilePath(HKEY_CURRENT_USER)); }

    // Each row is a setting value that must come back exactly as saved, including an empty value,
    // outer blanks, quotes and backslashes, non-ASCII text, a CR LF pair and 5000 characters.
    void roundTrip_data() {
        QTest::addColumn<QString>("value");
        QTest::newRow("plain") << "Games";
        QTest::newRow("empty") << "";
        QTest::newRow("blanks kept") << "  None ";
        QTest::newRow("quotes and backslashes") << "\"C:\\DL\\\" \\\\";
        QTest::newRow("non-ASCII") << QString::fromUtf8("Spi\xc3\xa9le \xe6\xb8\xb8\xe6\x88\x8f");
        QTest::newRow("line breaks") << "two\r\nlines";
        QTest::newRow("long") << QString(5000, u'c');
    }
    void roundTrip() {
        QFETCH(QString, value);
        SaveSetting(App, Section, QStringLiteral("file.zip"), value);
        QCOMPARE(GetSetting(App, Section, QStringLiteral("file.zip"), QStringLiteral("dflt")),
                 value);
        // GetAllSettings must list exactly the one setting just saved, with its value unchanged.
        QCOMPARE(GetAllSettings(App, Section), Settings({{QStringLiteral("file.zip"), value}}));
    }

    // SaveSetting stores the setting as REG_SZ with a terminating NUL: "None" becomes five bytes.
    void storedUnderTheVbKey() {
        SaveSetting(App, Section, QStringLiteral("Default"), QStringLiteral("None"));
        HKEY key = 0;
        QCOMPARE(RegOpenKey(HKEY_CURRENT_USER, CategoryKey, &key), ERROR_SUCCESS);
        int type = 0;
        QByteArray data;
        QCOMPARE(RegQueryValueExA(key, QStringLiteral("Default"), &type, &data), ERROR_SUCCESS);
        QCOMPARE(type, REG_SZ);
        QCOMPARE(data, QByteArray("None", 5));
        QCOMPARE(RegCloseKey(key), ERROR_SUCCESS);
    }

    // Each row names a setting that cannot be found: a missing key, section or application, an
    // empty name, or a section path with empty components. A lookup then returns the default
    // without raising.
    void missingGivesDefault_data() {
        QTest::addColumn<QString>("app");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::newRow("missing key") << App << Section << "nope.zip";
        QTest::newRow("missing section") << App << "Other"
                                         << "a.zip";
        QTest::newRow("missing application") << "Kestrova" << Section << "a.zip";
        QTest::newRow("empty key") << App << Section << "";
        QTest::newRow("empty section") << App << ""
                                       << "a.zip";
        QTest::newRow("malformed section path") << App << "\\x\\\\"
                                                << "a.zip";
    }
    void missingGivesDefault() {
        QFETCH(QString, app);
        QFETCH(QString, section);
        QFETCH(QString, key);
        SaveSetting(App, Section, QStringLiteral("a.zip"), QStringLiteral("Games"));
        QCOMPARE(GetSetting(app, section, key, QStringLiteral("dflt")), QStringLiteral("dflt"));
        // When no default is passed, the default is an empty string.
        QCOMPARE(GetSetting(app, section, key), QString());
        // Only rows whose key is "a.zip" look in another application or section. The other rows
        // name the existing section, where GetAllSettings would list "a.zip".
        if (key == QLatin1String("a.zip")) {
            QCOMPARE(GetAllSettings(app, section), Settings());
        }
    }

    // The second save matches "a.zip" without regard to case, so it replaces the value and keeps
    // the first spelling. Application, section and key names are all matched without regard to
    // case, and deletion is too.
    void namesIgnoreCase() {
        SaveSetting(App, Section, QStringLiteral("a.zip"), QStringLiteral("Games"));
        SaveSetting(App, Section, QStringLiteral("A.ZIP"), QStringLiteral("Tools"));
        QCOMPARE(GetAllSettings(App, Section), Settings({{"a.zip", "Tools"}}));
        QCOMPARE(GetSetting(QStringLiteral("BRANNOWAY"), QStringLiteral("categorys"),
                            QStringLiteral("A.Zip")),
                 QStringLiteral("Tools"));
        DeleteSetting(App, Section, QStringLiteral("A.zip"));
        QCOMPARE(GetAllSettings(App, Section), Settings());
    }

    // A value is named after a downloaded file: the registry holds the host's name of the file,
    // the program gets it back with the stand-ins its listings show.
    void fileNamesWindowsCannotSpell() {
        // The name passed to SaveSetting differs from the name the registry enumerates.
        // GetAllSettings and GetSetting return the name as it was passed, and DeleteSetting
        // accepts that same name.
        const QString spelled = "backup 12" + QString(QChar(0xF03A)) + "00.zip";
        SaveSetting(App, Section, spelled, QStringLiteral("Games"));
        HKEY key = 0;
        QCOMPARE(RegOpenKey(HKEY_CURRENT_USER, CategoryKey, &key), ERROR_SUCCESS);
        QString name;
        QCOMPARE(RegEnumValue(key, 0, &name, nullptr, nullptr), ERROR_SUCCESS);
        QCOMPARE(name, QStringLiteral("backup 12:00.zip"));
        QCOMPARE(RegCloseKey(key), ERROR_SUCCESS);
        QCOMPARE(GetAllSettings(App, Section), Settings({{spelled, "Games"}}));
        QCOMPARE(GetSetting(App, Section, spelled), QStringLiteral("Games"));
        DeleteSetting(App, Section, spelled);
        QCOMPARE(GetAllSettings(App, Section), Settings());
    }

    // Settings list in first-save order. Saving "Default" again keeps its place, and a setting in
    // another section does not appear here.
    void allSettingsInStoreOrder() {
        SaveSetting(App, Section, QStringLiteral("Default"), QStringLiteral("None"));
        SaveSetting(App, Section, QStringLiteral("z.zip"), QStringLiteral("Games"));
        SaveSetting(App, Section, QStringLiteral("b.exe"), QStringLiteral("games "));
        SaveSetting(App, Section, QStringLiteral("Default"), QStringLiteral("None"));
        SaveSetting(App, QStringLiteral("Other"), QStringLiteral("o.zip"), QStringLiteral("x"));
        QCOMPARE(GetAllSettings(App, Section),
                 Settings({{"Default", "None"}, {"z.zip", "Games"}, {"b.exe", "games "}}));
        // Deleting and saving again makes "z.zip" a new entry, so it moves to the end.
        DeleteSetting(App, Section, QStringLiteral("z.zip"));
        SaveSetting(App, Section, QStringLiteral("z.zip"), QStringLiteral("Games"));
        QCOMPARE(GetAllSettings(App, Section),
                 Settings({{"Default", "None"}, {"b.exe", "games "}, {"z.zip", "Games"}}));
    }

    // Each row gives the section and key to delete and the error expected. An empty key deletes
    // the whole section. A missing key, a missing section or an empty section name raises
    // InvalidProcedureCall.
    void deleteErrors_data() {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("error");
        QTest::newRow("existing key") << Section << "a.zip" << 0;
        QTest::newRow("key in any case") << Section << "A.ZIP" << 0;
        QTest::newRow("missing key") << Section << "gone.zip" << vberr::InvalidProcedureCall;
        QTest::newRow("key of a missing section") << "Other"
                                                  << "a.zip" << vberr::InvalidProcedureCall;
        QTest::newRow("whole section") << Section << "" << 0;
        QTest::newRow("missing section") << "Other"
                                         << "" << vberr::InvalidProcedureCall;
        QTest::newRow("empty section name") << ""
                                            << "" << vberr::InvalidProcedureCall;
    }
    void deleteErrors() {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(int, error);
        SaveSetting(App, Section, QStringLiteral("a.zip"), QStringLiteral("Games"));
        SaveSetting(App, Section, QStringLiteral("b.zip"), QStringLiteral("Tools"));
        // The call runs in errorOf, so the raised number is compared rather than the exception
        // escaping the test.
        QCOMPARE(errorOf([&] { DeleteSetting(App, section, key); }), error);
        Settings expected = {{"a.zip", "Games"}, {"b.zip", "Tools"}};
        // Both success rows delete "a.zip", in one case or the other, so "b.zip" remains. Deleting
        // the whole section empties it. When an error is raised, both settings must still be
        // there.
        if (error == 0) {
            expected = key.isEmpty() ? Settings() : Settings({{"b.zip", "Tools"}});
        }
        QCOMPARE(GetAllSettings(App, Section), expected);
    }

    // An empty key name, an empty application name, or a section path with an empty component all
    // raise InvalidProcedureCall. The {} value is an empty string.
    void saveErrors() {
        QCOMPARE(errorOf([] { SaveSetting(App, Section, QString(), QStringLiteral("x")); }),
                 vberr::InvalidProcedureCall);
        QCOMPARE(errorOf([] { SaveSetting(QString(), Section, QStringLiteral("k"), {}); }),
                 vberr::InvalidProcedureCall);
        QCOMPARE(
            errorOf([] { SaveSetting(App, QStringLiteral("a\\\\b"), QStringLiteral("k"), {}); }),
            vberr::InvalidProcedureCall);
    }

    // A store whose file fails raises the failure of the store, naming its file and what is
    // wrong with it, and leaves the file as it is: damaged (a line of no known form, random
    // bytes without a REGEDIT4 line), or read-only for a change. A missing setting stays the
    // caller's error.
    void failingStoreIsReportedAndKept_data() {
        QTest::addColumn<QByteArray>("content"); // "" = a sound store made read-only
        QTest::newRow("a line of no known form")
            << QByteArray("REGEDIT4\r\n[HKEY_CURRENT_USER\\Software\\VB and VBA Program "
                          "Settings\\Brannoway\\Categorys]\r\n\"a.zip\"=\"Games\"\r\n#garbage\r\n");
        QTest::newRow("random bytes")
            << QByteArray("\x93\x1f\xc4\x00\xe2\x7a\x01\xff\x8d\x42\x10\x99\x05", 13);
        QTest::newRow("read-only") << QByteArray();
    }
    // For the read-only row, a sound store is written first and its bytes kept, then write
    // permission is removed (mode 0440). For the other rows, the damaged bytes are written as the
    // whole file.
    void failingStoreIsReportedAndKept() {
        QFETCH(QByteArray, content);
        const QString path = hiveFilePath(HKEY_CURRENT_USER);
        const bool readOnly = content.isEmpty();
        if (readOnly) {
            SaveSetting(App, Section, QStringLiteral("a.zip"), QStringLiteral("Games"));
            content = readBytes(path);
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup));
        } else {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        using Kind = SettingsStoreFailure::Kind;
        // Returns the kind of a SettingsStoreFailure, after checking that it names this hive file
        // and carries InvalidProcedureCall. Any other RuntimeError, or no exception at all, gives
        // nullopt. The QCOMPAREs sit in void lambdas because a failing QCOMPARE returns from the
        // function it is in, which here returns an optional.
        auto failureOf = [&](const std::function<void()> &call) -> std::optional<Kind> {
            try {
                call();
            } catch (const SettingsStoreFailure &failure) {
                [&] { QCOMPARE(failure.storeFile(), path); }();
                [&] { QCOMPARE(failure.number(), int(vberr::InvalidProcedureCall)); }();
                return failure.kind();
            } catch (const RuntimeError &) {
            }
            return std::nullopt;
        };
        // Changes fail as ReadOnly on the read-only store and as Damaged on a damaged one.
        const Kind writing = readOnly ? Kind::ReadOnly : Kind::Damaged;
        QCOMPARE(failureOf([] { SaveSetting(App, Section, QStringLiteral("b.zip"), "x"); }),
                 writing);
        QCOMPARE(failureOf([] { DeleteSetting(App, Section, QStringLiteral("a.zip")); }), writing);
        // On the read-only store, reads still work, and saving a value that is already stored
        // succeeds. Deleting a missing setting raises InvalidProcedureCall as an ordinary
        // RuntimeError, not as a store failure.
        if (readOnly) {
            QCOMPARE(GetAllSettings(App, Section), (Settings{{"a.zip", "Games"}}));
            // Saving what is there already changes nothing and succeeds.
            QCOMPARE(errorOf([] { SaveSetting(App, Section, QStringLiteral("a.zip"), "Games"); }),
                     0);
            QCOMPARE(errorOf([] { DeleteSetting(App, Section, QStringLiteral("gone.zip")); }),
                     vberr::InvalidProcedureCall);
            QCOMPARE(failureOf([] { DeleteSetting(App, Section, QStringLiteral("gone.zip")); }),
                     std::nullopt);
        } else {
            // On a damaged store, reads raise a Damaged failure too, instead of returning
            // defaults.
            QCOMPARE(failureOf([] { GetAllSettings(App, Section); }), Kind::Damaged);
            QCOMPARE(failureOf([] { GetSetting(App, Section, QStringLiteral("a.zip")); }),
                     Kind::Damaged);
        }
        // No call may rewrite the file. The owner write bit must be absent exactly in the
        // read-only row. The mode is then restored to owner read and write.
        QCOMPARE(readBytes(path), content);
        QVERIFY(!(QFile::permissions(path) & QFile::WriteOwner) == readOnly);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    }

    // Another program creates the user hive for the first time while this one reads a setting:
    // the reader sees either no hive (the default) or the whole new one, never an error.
    void readDuringFirstCreationOfTheHive() {
        // There are 200 rounds. Each removes the hive, starts a thread that saves one setting, and
        // keeps reading that setting on this thread until the save has returned.
        const QString hive = hiveFilePath(HKEY_CURRENT_USER);
        int failures = 0;
        int reads = 0;
        for (int round = 0; round < 200; ++round) {
            QFile::remove(hive);
            std::atomic<bool> written{false};
            std::thread writer([&] {
                SaveSetting(App, Section, QStringLiteral("a.zip"), QStringLiteral("Games"));
                // The flag is set only after SaveSetting returns, so the last read of each round
                // comes after the save has finished.
                written = true;
            });
            do {
                ++reads;
                try {
                    const QString got = GetSetting(App, Section, QStringLiteral("a.zip"), "dflt");
                    // Any result other than the default or the saved value counts as a failure, as
                    // does any RuntimeError from either read.
                    if (got != QLatin1String("dflt") && got != QLatin1String("Games")) {
                        ++failures;
                    }
                    GetAllSettings(App, Section);
                } catch (const RuntimeError &error) {
                    qWarning("round %d: %s", round, error.what());
                    ++failures;
                }
            } while (!written);
            writer.join();
        }
        // The do-while reads at least once in each of the 200 rounds, so more than 200 reads means
        // at least one round read more than once while the save was running.
        QVERIFY(reads > 200);
        QCOMPARE(failures, 0);
    }

    void concurrentWriterProcesses() {
        constexpr int PerWriter = 200;
        // Saving "Default" first means the hive already exists and holds one setting before the
        // two writer processes start.
        SaveSetting(App, Section, QStringLiteral("Default"), QStringLiteral("None"));
        QProcess first;
        QProcess second;
        const QString self = QCoreApplication::applicationFilePath();
        first.start(self,
                    {QStringLiteral("--writer"), QStringLiteral("k"), QString::number(PerWriter)});
        second.start(self,
                     {QStringLiteral("--writer"), QStringLiteral("b"), QString::number(PerWriter)});
        QVERIFY(first.waitForFinished(120000));
        QVERIFY(second.waitForFinished(120000));
        QCOMPARE(first.exitCode(), 0);
        QCOMPARE(second.exitCode(), 0);
        const Settings all = GetAllSettings(App, Section);
        // 1 + 2 * 200 = 401 settings: the first one plus every setting from both writers. Each
        // pair is then found by content, without regard to order.
        QCOMPARE(all.size(), 1 + 2 * PerWriter);
        for (const QString &tag : {QStringLiteral("k"), QStringLiteral("b")}) {
            for (int i = 0; i < PerWriter; ++i) {
                const QPair<QString, QString> row(QStringLiteral("%1-%2.zip").arg(tag).arg(i),
                                                  tag + QString::number(i));
                QVERIFY2(all.contains(row), qPrintable(row.first));
            }
        }
    }
};

// Called as "<program> --writer <tag> <count>" (argc 4), the binary runs only runWriter and
// returns its exit code. Any other command line runs the test cases.
int main(int argc, char **argv) {
    if (argc == 4 && qstrcmp(argv[1], "--writer") == 0) {
        return runWriter(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt());
    }
    QCoreApplication app(argc, argv);
    TestSettingsStore test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_settingsstore.moc"
