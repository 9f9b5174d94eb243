// Data protection of the stored password: round trip, the printable marked form, tampering,
// another user's key, and the key file.

#include "platform/DataProtection.h"
#include "platform/RuntimeError.h"
#include "platform/WinPath.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

namespace {

// The key lives in the file protect.key under prefixPath(), so the tests below can read, damage,
// replace, relink or delete it directly.
QString keyFile() {
    return prefixPath() + QStringLiteral("/protect.key");
}

// Returns only the permission bits. If stat() fails it returns 07777, which never equals 0600, so
// a missing key fails the mode checks instead of passing them.
mode_t modeOf(const QString &path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        return 07777;
    }
    return st.st_mode & 0777;
}

/// Child process of foreignKey(): prints the protected form of its argument, made under the
/// key of its own prefix.
int runProtect(const QString &plain) {
    // The trailing newline is stripped again by trimmed() in foreignKey(). The process's own
    // prefix variable decides which key file protectSecret() uses here.
    std::printf("%s\n", qPrintable(protectSecret(plain)));
    return 0;
}

} // namespace

class TestDataProtection : public QObject {
    Q_OBJECT

private slots:
    // The rows cover edge inputs: empty text, leading and trailing blanks, non-ASCII text, text
    // equal to the marker itself, and a 1000-character value.
    void roundTrip_data() {
        QTest::addColumn<QString>("plain");
        QTest::newRow("word") << "secret";
        QTest::newRow("empty") << "";
        QTest::newRow("blanks") << "  two words  ";
        QTest::newRow("non-ASCII") << QString::fromUtf8("p\xc3\xa4ss \xe5\xaf\x86\xe7\xa0\x81");
        // Plain text that equals the marker must still be wrapped and round-trip, so the marker
        // alone cannot mean "already protected, leave as is".
        QTest::newRow("looks like the marker") << "{BRWPROT1}";
        QTest::newRow("long") << QString(1000, u'p');
    }
    void roundTrip() {
        QFETCH(QString, plain);
        const QString stored = protectSecret(plain);
        QVERIFY(isProtectedSecret(stored));
        QVERIFY(stored.startsWith(QLatin1String("{BRWPROT1}")));
        // Printable and safe in an INI value: no blanks, quotes, "=", ";" or line breaks.
        QVERIFY2(QRegularExpression(QStringLiteral("^\\{BRWPROT1\\}[A-Za-z0-9_-]+$"))
                     .match(stored)
                     .hasMatch(),
                 qPrintable(stored));
        // mid(10) drops the ten characters of "{BRWPROT1}". An empty plain text is skipped because
        // an empty string is contained in every string.
        if (!plain.isEmpty()) {
            QVERIFY(!stored.mid(10).contains(plain));
        }
        // unprotectSecret() returns an optional, so a successful decode is compared as a filled
        // optional holding exactly the original text.
        QCOMPARE(unprotectSecret(stored), std::optional<QString>(plain));
        // A fresh nonce each time: the same secret never gives the same text twice.
        QVERIFY(protectSecret(plain) != stored);
    }

    // These rows lack the exact marker at position 0. The marker check is case-sensitive and
    // anchored at the start, so these values are returned as they are.
    void plainValuesReadUnchanged_data() {
        QTest::addColumn<QString>("stored");
        QTest::newRow("plain password") << "hunter2";
        QTest::newRow("empty") << "";
        QTest::newRow("base64-looking") << "AAECAwQFBgcICQ";
        QTest::newRow("braces") << "{secret}";
        QTest::newRow("marker not at start") << " {BRWPROT1}abc";
        QTest::newRow("marker in another case") << "{brwprot1}abc";
    }
    void plainValuesReadUnchanged() {
        QFETCH(QString, stored);
        QVERIFY(!isProtectedSecret(stored));
        QCOMPARE(unprotectSecret(stored), std::optional<QString>(stored));
    }

    void damagedValuesGiveNothing_data() {
        QTest::addColumn<int>("position"); // character flipped after the marker; -1 = none
        QTest::addColumn<int>("keep");     // characters kept after the marker; -1 = all
        QTest::addColumn<QString>("append");
        QTest::newRow("first nonce character") << 0 << -1 << "";
        QTest::newRow("middle of the nonce") << 10 << -1 << "";
        QTest::newRow("ciphertext") << 40 << -1 << "";
        QTest::newRow("last character") << -2 << -1 << "";
        QTest::newRow("truncated") << -1 << 30 << "";
        QTest::newRow("marker only") << -1 << 0 << "";
        QTest::newRow("extra data") << -1 << -1 << "AAAA";
        QTest::newRow("not base64") << -1 << -1 << "*!";
        QTest::newRow("padding") << -1 << -1 << "==";
    }
    void damagedValuesGiveNothing() {
        QFETCH(int, position);
        QFETCH(int, keep);
        QFETCH(QString, append);
        const QString stored = protectSecret(QStringLiteral("correct horse"));
        QString body = stored.mid(10);
        if (position != -1) {
            // A negative position counts from the end: with a 60-character body, -2 gives 60 - 2 +
            // 1 = 59, the last character.
            const qsizetype at = position >= 0 ? position : body.size() + position + 1;
            // Flip the top bit of the 6 a character encodes: always a significant one.
            const QString alphabet =
                QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_");
            // The alphabet is the URL-safe base64 one, and its index is the 6-bit value a
            // character encodes. XOR 32 flips the top bit: 'A' (0) becomes 'g' (32), and 'g'
            // becomes 'A'.
            body[at] = alphabet[alphabet.indexOf(body[at]) ^ 32];
        }
        if (keep >= 0) {
            // keep 30 cuts the body short; keep 0 leaves only the marker.
            body.truncate(keep);
        }
        const QString damaged = QStringLiteral("{BRWPROT1}") + body + append;
        // Because the marker is still present, the value counts as protected. So damage yields
        // nullopt rather than being passed through as a plain password.
        QVERIFY(isProtectedSecret(damaged));
        QCOMPARE(unprotectSecret(damaged), std::nullopt);
    }

    void keyFileIsPrivate() {
        // The first protectSecret() creates the key if it is missing: 32 bytes, readable and
        // writable by the owner only.
        protectSecret(QStringLiteral("x"));
        QCOMPARE(modeOf(keyFile()), mode_t(0600));
        QCOMPARE(QFileInfo(keyFile()).size(), 32);
        // Loosened permissions are tightened again on the next use, and the key still works.
        const QString stored = protectSecret(QStringLiteral("y"));
        // After the bits are widened to 0644, a mere unprotectSecret() both still decodes and
        // restores mode 0600.
        QVERIFY(::chmod(QFile::encodeName(keyFile()).constData(), 0644) == 0);
        QCOMPARE(unprotectSecret(stored), std::optional<QString>(QStringLiteral("y")));
        QCOMPARE(modeOf(keyFile()), mode_t(0600));
    }

    void damagedKeyFileIsNotReplaced() {
        const QString stored = protectSecret(QStringLiteral("z"));
        QFile key(keyFile());
        QVERIFY(key.open(QIODevice::ReadOnly));
        const QByteArray original = key.readAll();
        key.close();
        // The key is overwritten with 5 bytes, not the 32 a valid key has.
        QVERIFY(key.open(QIODevice::WriteOnly | QIODevice::Truncate));
        key.write("short");
        key.close();
        QCOMPARE(unprotectSecret(stored), std::nullopt);
        int error = 0;
        try {
            // protectSecret() must throw PathFileAccessError rather than replace the damaged key.
            // A new key would make every value stored earlier unreadable.
            protectSecret(QStringLiteral("z"));
        } catch (const RuntimeError &e) {
            error = e.number();
        }
        QCOMPARE(error, vberr::PathFileAccessError);
        QVERIFY(key.open(QIODevice::ReadOnly));
        QCOMPARE(key.readAll(), QByteArray("short"));
        key.close();
        QVERIFY(key.open(QIODevice::WriteOnly | QIODevice::Truncate));
        key.write(original);
        key.close();
        // Once the original bytes are back, the old value decodes again, which shows the key was
        // never regenerated.
        QCOMPARE(unprotectSecret(stored), std::optional<QString>(QStringLiteral("z")));
    }

    void foreignOrLinkedKeyFileIsRefused() {
        const QString stored = protectSecret(QStringLiteral("w"));
        const QByteArray path = QFile::encodeName(keyFile());
        // A symbolic link in place of the key (someone else's file, say) is not followed.
        const QByteArray moved = path + ".real";
        QVERIFY(::rename(path.constData(), moved.constData()) == 0);
        // The real key is moved aside and a link to it takes its place. Although the link leads to
        // the right bytes, reading through it must fail.
        QVERIFY(::symlink(moved.constData(), path.constData()) == 0);
        QCOMPARE(unprotectSecret(stored), std::nullopt);
        QVERIFY(::unlink(path.constData()) == 0);
        QVERIFY(::rename(moved.constData(), path.constData()) == 0);
        QCOMPARE(unprotectSecret(stored), std::optional<QString>(QStringLiteral("w")));
        if (::geteuid() != 0) {
            return; // giving the file to another user needs root
        }
        // The file is given to another user and group ID. Reading must then fail and writing must
        // throw, and handing it back to ID 0 (this root process) makes it readable again.
        QVERIFY(::chown(path.constData(), 65534, 65534) == 0);
        QCOMPARE(unprotectSecret(stored), std::nullopt);
        int error = 0;
        try {
            protectSecret(QStringLiteral("w"));
        } catch (const RuntimeError &e) {
            error = e.number();
        }
        QCOMPARE(error, vberr::PathFileAccessError);
        QVERIFY(::chown(path.constData(), 0, 0) == 0);
        QCOMPARE(unprotectSecret(stored), std::optional<QString>(QStringLiteral("w")));
    }

    void missingKeyIsNotCreatedByReading() {
        const QString stored = protectSecret(QStringLiteral("gone"));
        QVERIFY(QFile::remove(keyFile()));
        // A read with no key returns nullopt and must not create a new key file.
        QCOMPARE(unprotectSecret(stored), std::nullopt);
        QVERIFY(!QFile::exists(keyFile()));
    }

    void foreignKey() {
        // Another user: a second process with a prefix (and so a key) of its own.
        QTemporaryDir otherPrefix;
        QVERIFY(otherPrefix.isValid());
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("BRANNOWAY_PREFIX"), otherPrefix.path());
        child.setProcessEnvironment(env);
        // The test re-runs its own executable with --protect, which main() sends to runProtect()
        // before any QCoreApplication is built.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--protect"), QStringLiteral("their secret")});
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitCode(), 0);
        const QString theirs = QString::fromLatin1(child.readAllStandardOutput()).trimmed();
        QVERIFY2(isProtectedSecret(theirs), qPrintable(theirs));
        QVERIFY(QFile::exists(otherPrefix.filePath(QStringLiteral("protect.key"))));

        // This ensures this process has a key of its own, so the nullopt below comes from a key
        // mismatch and not from a missing key.
        protectSecret(QStringLiteral("mine")); // make sure this user has a key of its own
        QCOMPARE(unprotectSecret(theirs), std::nullopt);
    }
};

int main(int argc, char **argv) {
    // Only exactly "--protect <text>" selects child mode; any other arguments go to QTest.
    if (argc == 3 && qstrcmp(argv[1], "--protect") == 0) {
        return runProtect(QString::fromLocal8Bit(argv[2]));
    }
    QCoreApplication app(argc, argv);
    TestDataProtection test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dataprotection.moc"
