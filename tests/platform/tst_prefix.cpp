// Where the emulated machine lies when BRANNOWAY_PREFIX does not say: below XDG_DATA_HOME when it
// is an absolute path, else below HOME, and nowhere (the programs refuse to start) without an
// absolute HOME, never in whatever folder happens to be current.
#include "platform/RuntimeError.h"
#include "platform/WinPath.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

using namespace platform;

namespace {

// Sets or unsets environment variables and puts back what they were.
class Environment {
public:
    // Saves the variable's state only the first time a name is set, so later calls for the same
    // name still restore the value from before the first; std::nullopt, both saved and passed in,
    // means unset.
    void set(const char *name, const std::optional<QByteArray> &value) {
        if (!m_saved.contains(name)) {
            m_saved.insert(name, qEnvironmentVariableIsSet(name)
                                     ? std::optional<QByteArray>(qgetenv(name))
                                     : std::nullopt);
        }
        if (value) {
            qputenv(name, *value);
        } else {
            qunsetenv(name);
        }
    }
    // Replays each saved state through set(); every name is already in m_saved by then, so set()
    // never inserts and the loop does not change the hash it walks.
    ~Environment() {
        for (auto it = m_saved.cbegin(); it != m_saved.cend(); ++it) {
            set(it.key().constData(), it.value());
        }
    }

private:
    // Keyed by variable name; std::nullopt records that the variable was unset.
    QHash<QByteArray, std::optional<QByteArray>> m_saved;
};

} // namespace

// m_home is one temporary folder that serves as the home folder, as the base of the "@" paths and,
// in defaultPrefix, as the current folder.
class TestPrefix : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;

private slots:
    // Runs after each test function and passes an empty path, so a prefix set with setPrefixPath
    // in one test is cleared before the next.
    void cleanup() { setPrefixPath({}); }

    // In all three columns "@" is replaced by the path of m_home, so "@/data" becomes
    // "<m_home>/data"; an empty expected prefix means no default exists.
    void defaultPrefix_data() {
        QTest::addColumn<QString>("dataHome"); // "-" = unset; "@" = the home folder
        QTest::addColumn<QString>("home");     // "-" = unset; "@" = the home folder
        QTest::addColumn<QString>("prefix");   // "" = none
        QTest::newRow("XDG_DATA_HOME absolute") << "@/data"
                                                << "@"
                                                << "@/data/brannoway";
        QTest::newRow("XDG_DATA_HOME unset") << "-"
                                             << "@"
                                             << "@/.local/share/brannoway";
        QTest::newRow("XDG_DATA_HOME empty") << ""
                                             << "@"
                                             << "@/.local/share/brannoway";
        QTest::newRow("XDG_DATA_HOME relative is ignored") << "reldata"
                                                           << "@"
                                                           << "@/.local/share/brannoway";
        QTest::newRow("XDG_DATA_HOME absolute, HOME unset") << "@/data"
                                                            << "-"
                                                            << "@/data/brannoway";
        // With neither variable usable there is no prefix: defaultPrefixPath() is empty,
        // prefixKnown() is false and prefixPath() throws.
        QTest::newRow("HOME unset") << "-"
                                    << "-"
                                    << "";
        QTest::newRow("HOME empty") << "-"
                                    << ""
                                    << "";
        // Both values are relative here, so neither may be used, and the final checks confirm that
        // neither "reldata" nor "home" was created in the current folder.
        QTest::newRow("HOME relative") << "reldata"
                                       << "home"
                                       << "";
    }
    void defaultPrefix() {
        QFETCH(QString, dataHome);
        QFETCH(QString, home);
        QFETCH(QString, prefix);
        // text is taken by value so replace() does not alter the fetched column; "-" turns into
        // std::nullopt, which Environment::set turns into an unset variable.
        auto value = [&](QString text) -> std::optional<QByteArray> {
            if (text == "-") {
                return std::nullopt;
            }
            return QFile::encodeName(text.replace('@', m_home.path()));
        };
        // The current folder is moved into m_home so that any relative path the code wrongly
        // resolved would land where the final checks look; it is put back at the end.
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_home.path()));
        // Declared here so its destructor restores XDG_DATA_HOME, HOME and BRANNOWAY_PREFIX when
        // the function returns, also when a check ends it early.
        Environment environment;
        environment.set("XDG_DATA_HOME", value(dataHome));
        environment.set("HOME", value(home));
        // Unset so the prefix has to come from XDG_DATA_HOME or HOME rather than from the test
        // runner's variable.
        environment.set("BRANNOWAY_PREFIX", std::nullopt);
        setPrefixPath({});
        const QString expected = prefix.replace('@', m_home.path());
        QCOMPARE(defaultPrefixPath(), expected);
        // prefixKnown() must be true exactly when a default prefix exists.
        QCOMPARE(prefixKnown(), !expected.isEmpty());
        if (expected.isEmpty()) {
            // Without a prefix, prefixPath() must throw a RuntimeError whose number is
            // vberr::PathNotFound, not return an empty or relative path.
            try {
                prefixPath();
                QFAIL("a prefix was named");
            } catch (const RuntimeError &error) {
                QCOMPARE(error.number(), int(vberr::PathNotFound));
            }
        } else {
            QCOMPARE(prefixPath(), expected);
        }
        // Nothing was made in the current folder.
        QVERIFY(!QFileInfo::exists(m_home.filePath("reldata")));
        // These names match the relative dataHome row and the relative home row.
        QVERIFY(!QFileInfo::exists(m_home.filePath("home")));
        QDir::setCurrent(before);
    }

    // BRANNOWAY_PREFIX, or a prefix the program sets, needs no HOME.
    void givenPrefixNeedsNoHome() {
        // Both home variables are removed, so only BRANNOWAY_PREFIX or a prefix set by the program
        // can name the machine.
        Environment environment;
        environment.set("HOME", std::nullopt);
        environment.set("XDG_DATA_HOME", std::nullopt);
        setPrefixPath({});
        QVERIFY(prefixKnown()); // BRANNOWAY_PREFIX of the test runner
        // The expected value goes through QDir::cleanPath, so prefixPath() gives the variable in
        // its cleaned form.
        QCOMPARE(prefixPath(), QDir::cleanPath(qEnvironmentVariable("BRANNOWAY_PREFIX")));
        environment.set("BRANNOWAY_PREFIX", std::nullopt);
        // With the variable now unset, the prefix comes only from the program.
        setPrefixPath(m_home.filePath("machine"));
        QVERIFY(prefixKnown());
        QCOMPARE(prefixPath(), m_home.filePath("machine"));
        // Once the prefix is set and read, the machine's folder tree exists below it.
        QVERIFY(QFileInfo(m_home.filePath("machine/drive_c/WINDOWS/SYSTEM")).isDir());
    }
};

QTEST_GUILESS_MAIN(TestPrefix)
#include "tst_prefix.moc"
