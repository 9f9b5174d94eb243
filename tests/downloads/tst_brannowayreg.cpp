// The registration of both programs in the registry of the emulated machine: every key, value
// name, type and text the Explorer integration and the browser settings write, in their order;
// the browser's viewer list scanned and extended without duplicates; the string helpers; a
// registry that cannot be written reported.

#include "downloads/BrannowayReg.h"
#include "platform/Registry.h"

#include <QFile>
#include <QtTest>

using namespace platform;

namespace {

const QString P = QStringLiteral("C:\\Program Files\\Brannoway Tools\\");
const QString Navigator = QStringLiteral("Software\\Netscape\\Netscape Navigator");

// Every value below key (and key itself), as lines "path|name|data" in creation order, keys
// before their sub-keys; a value that is not a plain string ending in its NUL shows its type.
void dump(HKEY key, const QString &path, QStringList &lines) {
    QList<RegNamedValue> values;
    QCOMPARE(RegEnumAllValues(key, &values), ERROR_SUCCESS);
    for (const RegNamedValue &value : values) {
        QString data;
        if (value.type == REG_SZ && value.data.endsWith('\0')) {
            data = QString::fromUtf8(value.data.chopped(1));
        } else {
            data = QStringLiteral("type %1: %2").arg(value.type).arg(value.data.toHex());
        }
        lines << path + u'|' + value.name + u'|' + data;
    }
    QString name;
    for (int i = 0; RegEnumKey(key, i, &name) == ERROR_SUCCESS; ++i) {
        HKEY sub = 0;
        QCOMPARE(RegOpenKey(key, name, &sub), ERROR_SUCCESS);
        dump(sub, path.isEmpty() ? name : path + u'\\' + name, lines);
        RegCloseKey(sub);
    }
}

QStringList dumpTree(HKEY root, const QString &subKey = {}) {
    QStringList lines;
    HKEY key = 0;
    if (RegOpenKey(root, subKey, &key) == ERROR_SUCCESS) {
        dump(key, subKey, lines);
        RegCloseKey(key);
    }
    return lines;
}

QStringList viewers() {
    return dumpTree(HKEY_CURRENT_USER, Navigator + QStringLiteral("\\Viewers"));
}

// Writes the values of the Viewers key; "dword:" before a text makes it a REG_DWORD.
void writeViewers(const QStringList &namesAndData) {
    HKEY key = 0;
    QCOMPARE(RegCreateKeyA(HKEY_CURRENT_USER, Navigator + QStringLiteral("\\Viewers"), &key),
             ERROR_SUCCESS);
    for (qsizetype i = 0; i + 1 < namesAndData.size(); i += 2) {
        const QString &data = namesAndData[i + 1];
        if (data.startsWith(QStringLiteral("dword:"))) {
            QCOMPARE(RegSetValueExA(key, namesAndData[i], REG_DWORD, QByteArray(4, '\1')),
                     ERROR_SUCCESS);
        } else {
            QCOMPARE(RegSetValueExA(key, namesAndData[i], REG_SZ, data.toUtf8() + '\0'),
                     ERROR_SUCCESS);
        }
    }
    RegCloseKey(key);
}

void damageHive(HKEY root) {
    QFile hive(hiveFilePath(root));
    QVERIFY(hive.open(QIODevice::WriteOnly | QIODevice::Truncate));
    hive.write("not a hive\r\n");
}

QString viewerCommand() {
    return P + QStringLiteral("Kestrova.exe \"%1\"");
}

} // namespace

class TestBrannowayReg : public QObject {
    Q_OBJECT

private slots:
    void init() {
        QFile::remove(hiveFilePath(HKEY_CLASSES_ROOT));
        QFile::remove(hiveFilePath(HKEY_CURRENT_USER));
    }

    // The Explorer integration, key by key and value by value, in the order written; a program
    // folder with blanks: the programs and the file quoted in every command, the icon not.
    void shellIntegration() {
        QString failure = QStringLiteral("untouched");
        QVERIFY(downloads::RegisterShellIntegration(P, &failure));
        QCOMPARE(failure, QStringLiteral("untouched"));
        const QString open = u'"' + P + QStringLiteral("Brannoway.exe\" \"%1\"");
        const QStringList expected = {
            QStringLiteral("brannoway||Brannoway Archive"),
            QStringLiteral("brannoway\\DefaultIcon||") + P + QStringLiteral("Brannoway.exe"),
            QStringLiteral("brannoway\\shell\\open\\command||") + open,
            QStringLiteral("brannoway\\shell\\Extract contents\\command||") + open +
                QStringLiteral(" /extract"),
            QStringLiteral("brannoway\\shell\\Brannoway assistant\\command||\"") + P +
                QStringLiteral("Kestrova.exe\" \"%1\" /install"),
            QStringLiteral(".zip||brannoway"),
            QStringLiteral(".zip\\ShellNew|command|") + open,
            QStringLiteral(".zip\\ShellNew|NullFile|"),
        };
        QCOMPARE(dumpTree(HKEY_CLASSES_ROOT), expected);
        // The keys were made in the order written.
        QString name;
        QCOMPARE(RegEnumKey(HKEY_CLASSES_ROOT, 0, &name), ERROR_SUCCESS);
        QCOMPARE(name, QStringLiteral("brannoway"));

        // Again, over values changed meanwhile and beside others: the same keys, nothing removed.
        HKEY zip = 0;
        QCOMPARE(RegCreateKeyA(HKEY_CLASSES_ROOT, QStringLiteral(".zip"), &zip), ERROR_SUCCESS);
        QCOMPARE(RegSetValueExA(zip, {}, REG_SZ, QByteArray("other.zip\0", 10)), ERROR_SUCCESS);
        QCOMPARE(RegSetValueExA(zip, QStringLiteral("Content Type"), REG_SZ,
                                QByteArray("application/zip\0", 16)),
                 ERROR_SUCCESS);
        RegCloseKey(zip);
        QVERIFY(downloads::RegisterShellIntegration(P));
        QStringList again = expected;
        again.insert(6, QStringLiteral(".zip|Content Type|application/zip"));
        QCOMPARE(dumpTree(HKEY_CLASSES_ROOT), again);
    }

    // The browser settings: Kestrova trusted, the viewer list and a command for each type.
    void netscapeSettings() {
        QVERIFY(downloads::ConfigureNetscapeHelper(P));
        const QStringList &types = downloads::DownloadMimeTypes();
        QCOMPARE(types.size(), 8);
        QCOMPARE(types.first(), QStringLiteral("application/msdos-windows"));
        QCOMPARE(types.last(), QStringLiteral("application/zip"));
        QCOMPARE(dumpTree(HKEY_CURRENT_USER, Navigator + QStringLiteral("\\User Trusted External "
                                                                        "Applications")),
                 QStringList{Navigator + QStringLiteral("\\User Trusted External Applications|") +
                             P + QStringLiteral("Kestrova.exe|Yes")});
        QStringList expected;
        for (int i = 0; i < 8; ++i) {
            expected << QStringLiteral("%1\\Viewers|TYPE%2|%3").arg(Navigator).arg(i).arg(types[i]);
        }
        for (const QString &type : types) {
            expected << Navigator + QStringLiteral("\\Viewers|") + type + u'|' + viewerCommand();
        }
        QCOMPARE(viewers(), expected);
    }

    // The scan of an existing viewer list: where it stops, what counts as present, and what the
    // missing types replace. Each row: the list before, then the TYPE values after.
    void viewerList_data() {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        const QStringList all = downloads::DownloadMimeTypes();
        QStringList sevenOthers = all;
        sevenOthers.removeAll(QStringLiteral("application/zip"));

        QTest::newRow("zip and another type, then none")
            << QStringList{"TYPE0", "application/zip", "TYPE1", "text/plain"}
            << QStringList{"application/zip", "text/plain"} + sevenOthers;
        QTest::newRow("an empty entry before others: written from there on")
            << QStringList{"TYPE0", "text/plain", "TYPE1", "",
                           "TYPE2", "image/gif",  "TYPE9", "image/png"}
            << QStringList{"text/plain"} + all + QStringList{"image/png"};
        QTest::newRow("a type in other case with blanks counts")
            << QStringList{"TYPE0", " Application/ZIP ", "TYPE1", "APPLICATION/X-EXE"} << [&] {
                   QStringList after{" Application/ZIP ", "APPLICATION/X-EXE"};
                   for (const QString &type : all) {
                       if (type != "application/zip" && type != "application/x-exe") {
                           after << type;
                       }
                   }
                   return after;
               }();
        QTest::newRow("a value that is not a string ends the list")
            << QStringList{"TYPE0", "text/html", "TYPE1", "dword:1", "TYPE2", "application/zip"}
            << QStringList{"text/html"} + all;
        QTest::newRow("a gap ends the list")
            << QStringList{"TYPE0", "text/html", "TYPE2", "application/zip"}
            << QStringList{"text/html"} + all;
        QTest::newRow("every type there already") << [&] {
            QStringList before;
            for (int i = 0; i < all.size(); ++i) {
                before << QStringLiteral("TYPE%1").arg(i) << all[all.size() - 1 - i];
            }
            return before;
        }() << QStringList(all.crbegin(), all.crend());
    }
    void viewerList() {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        writeViewers(before);
        QVERIFY(downloads::ConfigureNetscapeHelper(P));
        HKEY key = 0;
        QCOMPARE(RegOpenKey(HKEY_CURRENT_USER, Navigator + QStringLiteral("\\Viewers"), &key),
                 ERROR_SUCCESS);
        auto listed = [key] {
            QStringList list;
            for (int i = 0;; ++i) {
                QString text;
                if (!downloads::GetRegString(key, QStringLiteral("TYPE%1").arg(i), text)) {
                    break;
                }
                list << text;
            }
            return list;
        };
        QCOMPARE(listed(), after);
        for (const QString &type : downloads::DownloadMimeTypes()) {
            QString command;
            QVERIFY(downloads::GetRegString(key, type, command));
            QCOMPARE(command, viewerCommand());
        }
        // A second run adds nothing and changes nothing.
        const QStringList once = viewers();
        QVERIFY(downloads::ConfigureNetscapeHelper(P));
        QCOMPARE(viewers(), once);
        QCOMPARE(listed(), after);
        RegCloseKey(key);
    }

    void stringHelpers() {
        QCOMPARE(downloads::StripAtNull(QStringLiteral("abc")), QStringLiteral("abc"));
        QCOMPARE(downloads::StripAtNull(QString::fromUtf8("ab\0cd", 5)), QStringLiteral("ab"));
        QCOMPARE(downloads::StripAtNull(QString::fromUtf8("\0x", 2)), QString());

        QString text = QStringLiteral("left as it was");
        QVERIFY(!downloads::SetRegString(0, QStringLiteral("x"), QStringLiteral("y")));
        QVERIFY(!downloads::GetRegString(0, QStringLiteral("x"), text));

        HKEY key = 0;
        QCOMPARE(RegCreateKeyA(HKEY_CURRENT_USER, QStringLiteral("Software\\Test"), &key),
                 ERROR_SUCCESS);
        QVERIFY(downloads::SetRegString(key, QStringLiteral("Path"), QStringLiteral("C:\\é x")));
        int type = REG_NONE;
        QByteArray data;
        quint32 size = 64;
        QCOMPARE(RegQueryValueExA(key, QStringLiteral("Path"), &type, &data, &size), ERROR_SUCCESS);
        QCOMPARE(type, REG_SZ);
        QCOMPARE(data, QByteArray("C:\\\xc3\xa9 x\0", 8)); // with its terminating NUL
        QVERIFY(downloads::GetRegString(key, QStringLiteral("path"), text));
        QCOMPARE(text, QStringLiteral("C:\\é x"));
        QVERIFY(downloads::SetRegString(key, {}, QString()));
        QVERIFY(downloads::GetRegString(key, {}, text));
        QCOMPARE(text, QString());

        // Stored by another program: text after a NUL is not part of the string.
        QCOMPARE(RegSetValueExA(key, QStringLiteral("Two"), REG_SZ, QByteArray("one\0two\0", 8)),
                 ERROR_SUCCESS);
        QVERIFY(downloads::GetRegString(key, QStringLiteral("Two"), text));
        QCOMPARE(text, QStringLiteral("one"));

        // Missing, or not a plain string: false, and the text is left as it was.
        text = QStringLiteral("left as it was");
        QCOMPARE(RegSetValueExA(key, QStringLiteral("Count"), REG_DWORD, QByteArray(4, '\0')),
                 ERROR_SUCCESS);
        QCOMPARE(
            RegSetValueExA(key, QStringLiteral("Expand"), REG_EXPAND_SZ, QByteArray("%TEMP%\0", 7)),
            ERROR_SUCCESS);
        for (const char *name : {"Missing", "Count", "Expand"}) {
            QVERIFY2(!downloads::GetRegString(key, QLatin1String(name), text), name);
            QCOMPARE(text, QStringLiteral("left as it was"));
        }
        RegCloseKey(key);
    }

    // A hive that cannot be used: the step fails and names the first key it could not open;
    // the other hive is still written.
    void registryThatCannotBeWritten() {
        damageHive(HKEY_CLASSES_ROOT);
        QString failure;
        QVERIFY(!downloads::RegisterShellIntegration(P, &failure));
        QCOMPARE(failure, QStringLiteral("The registry key HKEY_CLASSES_ROOT\\brannoway could not "
                                         "be opened."));
        QVERIFY(downloads::ConfigureNetscapeHelper(P, &failure));

        damageHive(HKEY_CURRENT_USER);
        failure.clear();
        QVERIFY(!downloads::ConfigureNetscapeHelper(P, &failure));
        QCOMPARE(failure, QStringLiteral(
                              "The registry key HKEY_CURRENT_USER\\Software could not be opened."));
        QFile hive(hiveFilePath(HKEY_CURRENT_USER));
        QVERIFY(hive.open(QIODevice::ReadOnly));
        QCOMPARE(hive.readAll(), QByteArray("not a hive\r\n")); // left for repair
    }
};

QTEST_MAIN(TestBrannowayReg)
#include "tst_brannowayreg.moc"
