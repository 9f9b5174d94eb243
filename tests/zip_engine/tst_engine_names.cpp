// Which entries a method works on: the shared wildcard table (the same patterns the file
// functions run against a folder of the same names), exact entry names beside the patterns of
// FileSpecList, and names that Windows would read without their trailing dots and blanks.

#include "support/EngineTestSupport.h"
#include "support/WildcardCases.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace enginetest;

namespace {

using Entries = QList<QPair<QString, QByteArray>>;

/// Every entry's content names it, so that a file tells which entry wrote it.
QByteArray contentOf(const QString &name) {
    return "entry <" + name.toUtf8() + ">";
}

Entries entriesNamed(const QStringList &names) {
    Entries entries;
    for (const QString &name : names) {
        entries.append({name, name.endsWith('/') ? QByteArray() : contentOf(name)});
    }
    return entries;
}

/// Names that a pattern, trimming or case folding would confuse with their neighbours.
const QStringList Confusable{"?",        "b",      "c",     "q",          "*.dat",
                             "k1.dat",   "C.TXT",  "c.txt", "sub/x.txt",  "sub/X.TXT",
                             "b\nc",     "b\r\nc", "a.txt", "a.txt ",     " a.txt",
                             "[ab].txt", "a.txt.", "docs/", "docs/in.txt"};

QString windowsForm(QString name) {
    return name.replace('/', '\\');
}

} // namespace

class TestEngineNames : public QObject {
    Q_OBJECT

    QTemporaryDir m_tmp;
    int m_counter = 0;
    QString m_tableZip;   ///< the shared table's names, packed by the engine
    QString m_confusable; ///< Confusable, written by Python's zipfile

    QString fresh(const QString &stem) {
        const QString p = m_tmp.filePath(QStringLiteral("%1%2").arg(stem).arg(++m_counter));
        QDir().mkpath(p);
        return p;
    }
    QString copyOf(const QString &zip) {
        const QString to = fresh("copy") + "/x.zip";
        QFile::copy(zip, to);
        return to;
    }
    /// Python's reading of an archive, sorted.
    static QStringList pythonNames(const QString &zip) {
        QStringList names = peer::zipfileNames(zip).value_or(QStringList{"<unreadable>"});
        names.sort();
        return names;
    }

private slots:
    void initTestCase() {
        QVERIFY(m_tmp.isValid());
        REQUIRE_PEER("python3");
        const QString src = fresh("table");
        for (const QString &name : wildcard_cases::names()) {
            writeFile(src + "/" + name, contentOf(name));
        }
        m_tableZip = fresh("tablezip") + "/table.zip";
        ZipEngine e;
        e.setArchivePath(win(m_tableZip));
        e.setFileSpecList(win(src) + "\\*.*");
        QCOMPARE(e.PackFiles(0), qint16(0));
        m_confusable = fresh("confusable") + "/c.zip";
        QVERIFY(peer::zipEntries(m_confusable, entriesNamed(Confusable)));
    }

    // FileSpecList patterns pick what Dir picks from a folder of the same names, for extraction
    // and for deletion alike.
    void sharedTable_data() { wildcard_cases::addRows(); }
    void sharedTable() {
        QFETCH(QString, pattern);
        QFETCH(QStringList, matched);
        const QString target = fresh("out");
        ZipEngine e;
        e.setArchivePath(win(m_tableZip));
        e.setTargetFolder(win(target));
        e.setFileSpecList(pattern);
        QCOMPARE(e.UnpackFiles(0), qint16(matched.isEmpty() ? ZipEngine::NothingToDo : 0));
        QCOMPARE(treeOf(target), matched);

        const QString zip = copyOf(m_tableZip);
        e.setArchivePath(win(zip));
        e.setFileSpecList(pattern);
        QCOMPARE(e.DeleteEntries(), qint16(matched.isEmpty() ? ZipEngine::NothingToDo : 0));
        QStringList kept = wildcard_cases::names();
        for (const QString &name : matched) {
            kept.removeAll(name);
        }
        kept.sort();
        QCOMPARE(entryNames(zip), kept);
    }

    // An exact name is one entry, character for character: no pattern, no case, no trimming, no
    // split at line ends, no folder below a folder entry. Delete removes only that entry;
    // extraction writes only its file (or reports the name as one Windows cannot hold).
    void exactNames_data() {
        QTest::addColumn<QString>("name"); // as zipfile writes it
        QTest::addColumn<QString>("skip"); // the reason extraction reports, or ""
        for (const QString &name : Confusable) {
            const bool unholdable = name.contains('?') || name.contains('*') ||
                                    name.contains('\n') || name.contains('\r');
            QTest::newRow(qPrintable(QString(name).replace('\n', "<LF>").replace('\r', "<CR>")))
                << name << (unholdable ? QStringLiteral("7") : QString());
        }
    }
    void exactNames() {
        QFETCH(QString, name);
        QFETCH(QString, skip);
        const QString zip = copyOf(m_confusable);
        ZipEngine e;
        Recorder r;
        r.attach(e);
        e.setArchivePath(win(zip));
        e.setEntryNames({windowsForm(name)});
        QCOMPARE(e.DeleteEntries(), qint16(0));
        QStringList kept = Confusable;
        kept.removeAll(name);
        kept.sort();
        QCOMPARE(pythonNames(zip), kept);

        const QString target = fresh("exact");
        e.setArchivePath(win(m_confusable));
        e.setTargetFolder(win(target));
        e.setUseStoredPaths(true);
        e.setEntryNames({windowsForm(name)});
        const qint16 code = e.UnpackFiles(0);
        if (!skip.isEmpty()) {
            QCOMPARE(code, qint16(ZipEngine::SomeSkipped));
            QCOMPARE(r.skipped, QStringList{windowsForm(name) + "|" + skip});
            QCOMPARE(treeOf(target), QStringList{});
        } else if (name.endsWith('/')) {
            QCOMPARE(code, qint16(0));
            QCOMPARE(treeOf(target), QStringList{name}); // the folder, not what is in it
        } else {
            QCOMPARE(code, qint16(0));
            QStringList tree{name};
            if (name.contains('/')) {
                tree.prepend(name.section('/', 0, 0) + "/");
            }
            QCOMPARE(treeOf(target), tree);
            QCOMPARE(readFile(target + "/" + name), contentOf(name));
        }
    }

    void exactNamesContract() {
        ZipEngine e;
        e.setArchivePath(win(m_confusable));
        e.setTargetFolder(win(fresh("contract")));

        // A name no entry has selects nothing; a pattern is no name.
        e.setEntryNames({"A.TXT", "*.*", "missing"});
        QCOMPARE(e.UnpackFiles(0), qint16(ZipEngine::NothingToDo));
        const QString zip = copyOf(m_confusable);
        e.setArchivePath(win(zip));
        QCOMPARE(e.DeleteEntries(), qint16(ZipEngine::NothingToDo));
        QCOMPARE(pythonNames(zip).size(), Confusable.size());

        // The names, not FileSpecList, while there are names; a new FileSpecList ends them.
        e.setFileSpecList("*.*");
        e.setEntryNames({"b", "c"});
        QCOMPARE(e.FileSpecList(), QString("*.*"));
        QCOMPARE(e.DeleteEntries(), qint16(0));
        QCOMPARE(pythonNames(zip).size(), Confusable.size() - 2);
        e.setFileSpecList("q");
        QCOMPARE(e.EntryNames(), QStringList{});
        QCOMPARE(e.DeleteEntries(), qint16(0));
        QVERIFY(!pythonNames(zip).contains("q"));
        QVERIFY(pythonNames(zip).contains("?")); // the pattern "q" did not reach the name "?"
    }

    // Windows reads a name without its trailing dots and blanks; the engine writes it with them
    // (never over the file of the shorter name) and refuses names that are nothing without them.
    void trailingDotsAndBlanks_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("tree"); // below the target; empty when refused
        QTest::newRow("trailing blank") << "a.txt " << QStringList{"a.txt "};
        QTest::newRow("trailing dot") << "a.txt." << QStringList{"a.txt."};
        QTest::newRow("leading blank") << " a.txt" << QStringList{" a.txt"};
        QTest::newRow("folder with a trailing dot and blank")
            << "dir. /x.txt" << QStringList{"dir. /", "dir. /x.txt"};
        QTest::newRow("dots only") << "..." << QStringList{};
        QTest::newRow("a folder of blanks") << "sub/ /x.txt" << QStringList{};
        QTest::newRow("a device with a dot") << "NUL." << QStringList{};
        QTest::newRow("a device with a blank") << "com1 .txt" << QStringList{};
    }
    void trailingDotsAndBlanks() {
        QFETCH(QString, name);
        QFETCH(QStringList, tree);
        const QString zip = fresh("dots") + "/d.zip";
        QVERIFY(peer::zipEntries(zip, entriesNamed({name, "a.txt"})));
        const QString target = fresh("dotsout");
        writeFile(target + "/a.txt", "the user's own a.txt");
        ZipEngine e;
        Recorder r;
        r.attach(e);
        e.setArchivePath(win(zip));
        e.setTargetFolder(win(target));
        e.setUseStoredPaths(true);
        e.setEntryNames({windowsForm(name)});
        QCOMPARE(e.UnpackFiles(0), qint16(tree.isEmpty() ? ZipEngine::SomeSkipped : 0));
        QCOMPARE(r.skipped, tree.isEmpty() ? QStringList{windowsForm(name) + "|7"} : QStringList{});
        QStringList expected = tree + QStringList{"a.txt"};
        expected.sort();
        QCOMPARE(treeOf(target), expected);
        QCOMPARE(readFile(target + "/a.txt"), QByteArray("the user's own a.txt"));
        if (!tree.isEmpty()) {
            QCOMPARE(readFile(target + "/" + tree.last()), contentOf(name));
        }
    }

    // A private-use character of an entry's name is written as itself (its UTF-8), never as the
    // byte or character a stand-in of that code stands for; a target folder whose host name is
    // not UTF-8 is that folder, named by its stand-in.
    void privateUseCharactersAndATargetThatIsNotUtf8() {
        const QString byteStandIn = "x" + QString(QChar(0xF0FF)) + ".txt";
        const QString colonStandIn = "y" + QString(QChar(0xF03A)) + ".txt";
        const QString zip = fresh("private") + "/p.zip";
        QVERIFY(peer::zipEntries(zip, entriesNamed({byteStandIn, colonStandIn})));
        const QString parent = fresh("private-out");
        const QByteArray target = platform::encodeHostPath(parent) + "/out\xfe";
        QCOMPARE(::mkdir(target.constData(), 0755), 0);
        writeFile(parent + "/out\uFFFD/keep.txt", "the twin's");
        ZipEngine e;
        e.setArchivePath(win(zip));
        e.setTargetFolder(win(parent) + "\\out" + QChar(0xF0FE));
        QCOMPARE(e.UnpackFiles(0), qint16(0));
        QCOMPARE(
            peer::python("import os, sys\n"
                         "d = bytes.fromhex(sys.argv[1])\n"
                         "for n in sorted(os.listdir(d)):\n"
                         "    print(n.hex(), open(os.path.join(d, n), 'rb').read().decode())\n",
                         {QString::fromLatin1(target.toHex())})
                .output,
            "78ef83bf2e747874 " + QString(contentOf(byteStandIn)) + "\n" + "79ef80ba2e747874 " +
                QString(contentOf(colonStandIn)) + "\n");
        QCOMPARE(treeOf(parent + "/out\uFFFD"), QStringList{"keep.txt"});
    }
};

QTEST_GUILESS_MAIN(TestEngineNames)
#include "tst_engine_names.moc"
