// Delete, Extract and View act on exactly the row the user picked, whatever its entry's name
// holds: wildcards, another case, blanks at an end, a line feed, a trailing dot, a character
// outside the Basic Multilingual Plane. Each is one click on its row in the real window, in an
// archive Python's zipfile wrote that also holds the names a pattern, case folding or trimming
// would confuse it with; and rows show control characters visibly.
#include "CommandTestSupport.h"

#include "dialogs/ExtractDialog.h"
#include "form_runtime/DirListBox.h"

#include <QDirIterator>
#include <QPushButton>
#include <QTreeView>

using namespace window_test;

namespace {

/// Every entry's content names it, so that a file tells which entry wrote it.
QByteArray contentOf(const QString &name) {
    return "entry <" + name.toUtf8() + ">";
}

const QString Deseret = QString::fromUtf8("\xf0\x90\x90\x80.txt");      // capital long I
const QString DeseretSmall = QString::fromUtf8("\xf0\x90\x90\xa8.txt"); // its small letter

/// The archive: every picked name of the table with its neighbours.
QStringList archiveNames() {
    return {"?",      "b",        "c",         "q",         "*.dat", "k1.dat",    "k2.dat",
            "C.TXT",  "c.txt",    "sub/x.txt", "sub/X.TXT", "b\nc",  "a.txt",     "a.txt ",
            " a.txt", "[ab].txt", "b.txt",     "a.txt.",    Deseret, DeseretSmall};
}

QString windowsForm(QString name) {
    return name.replace('/', '\\');
}

/// The table: the picked entry (zipfile's form), the neighbours a pattern or a folding would
/// take with it, and whether the host can hold the name (else extraction reports a skip).
void addCases() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("neighbours");
    QTest::addColumn<bool>("holdable");
    QTest::newRow("?") << "?" << QStringList{"b", "c", "q"} << false;
    QTest::newRow("*.dat") << "*.dat" << QStringList{"k1.dat", "k2.dat"} << false;
    QTest::newRow("C.TXT beside c.txt") << "C.TXT" << QStringList{"c.txt"} << true;
    QTest::newRow("sub/x.txt beside sub/X.TXT") << "sub/x.txt" << QStringList{"sub/X.TXT"} << true;
    QTest::newRow("b<LF>c") << "b\nc" << QStringList{"b", "c"} << false;
    QTest::newRow("trailing blank") << "a.txt " << QStringList{"a.txt"} << true;
    QTest::newRow("leading blank") << " a.txt" << QStringList{"a.txt"} << true;
    QTest::newRow("[ab].txt") << "[ab].txt" << QStringList{"a.txt", "b.txt"} << true;
    QTest::newRow("trailing dot") << "a.txt." << QStringList{"a.txt"} << true;
    QTest::newRow("outside the BMP") << Deseret << QStringList{DeseretSmall} << true;
}

struct PickedFixture : CommandFixture {
    PickedFixture() {
        QList<QPair<QString, QByteArray>> entries;
        for (const QString &name : archiveNames()) {
            entries.append({name, contentOf(name)});
        }
        QVERIFY(peer::zipEntries(host("work/p.zip"), entries));
        open("work/p.zip");
        w().show();
        QVERIFY(QTest::qWaitForWindowExposed(&w()));
    }

    /// The row of the entry (zipfile's form); -1 when none.
    int rowOf(const QString &name) {
        for (int r = 0; r < w().ListView1Items->rowCount(); ++r) {
            if (w().ListView1Items->entryName(r) == windowsForm(name)) {
                return r;
            }
        }
        return -1;
    }
    QPoint centreOf(int row) {
        const QModelIndex index = w().ListView1Items->index(row, 0);
        w().ListView1->scrollTo(index);
        return w().ListView1->visualRect(index).center();
    }
    /// One click on the entry's row: exactly that row selected.
    void pick(const QString &name) {
        const int row = rowOf(name);
        QVERIFY2(row >= 0, qPrintable(name));
        QTest::mouseClick(w().ListView1->viewport(), Qt::LeftButton, {}, centreOf(row));
        QCOMPARE(w().Items_SELECTED(), 1);
    }

    /// Files below a folder of the tree: relative path -> content.
    QMap<QString, QByteArray> filesBelow(const QString &relative) {
        QMap<QString, QByteArray> files;
        const QString root = host(relative);
        QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            files.insert(QDir(root).relativeFilePath(path), readAll(path));
        }
        return files;
    }
};

} // namespace

class PickedEntriesTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { REQUIRE_TOOL("python3"); }

    void deleteRemovesThatEntry_data() { addCases(); }
    void deleteRemovesThatEntry() {
        QFETCH(QString, name);
        PickedFixture f;
        f.pick(name);
        form_runtime::MsgBoxHook boxes;
        boxes.answer(vb::vbYes);
        QTest::keyClick(f.w().ListView1, Qt::Key_Delete);
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes()[0].text,
                 QStringLiteral("Are you sure you want to delete the 1 selected File(s)"));
        QStringList expected = archiveNames();
        expected.removeAll(name);
        QCOMPARE(peer::zipfileNames(f.host("work/p.zip")).value_or(QStringList{"<unreadable>"}),
                 expected);
        QCOMPARE(f.w().ListView1Items->rowCount(), expected.size());
        QCOMPARE(f.rowOf(name), -1);
    }

    void extractWritesOnlyThatEntry_data() { addCases(); }
    void extractWritesOnlyThatEntry() {
        QFETCH(QString, name);
        QFETCH(QStringList, neighbours);
        QFETCH(bool, holdable);
        PickedFixture f;
        QMap<QString, QByteArray> decoys;
        for (const QString &neighbour : neighbours) {
            decoys.insert(neighbour, "the user's own " + neighbour.toUtf8());
            f.write("extract/" + neighbour, decoys[neighbour]);
        }
        f.pick(name);
        form_runtime::MsgBoxHook boxes;
        if (!holdable) {
            boxes.answer(vb::vbOK); // the skip
            boxes.answer(vb::vbOK); // the result
        }
        DialogScript script;
        script.then("ExtractDialog", [&](QDialog *d) {
            auto *dialog = qobject_cast<ExtractDialog *>(d);
            QVERIFY(dialog);
            dialog->ExtractDirListBox->setPath(f.winPath("extract"));
            QTest::mouseClick(dialog->OKbutton, Qt::LeftButton);
        });
        QTest::mouseClick(f.w().Extract_Button, Qt::LeftButton);
        QVERIFY(script.finished());
        QMap<QString, QByteArray> expected = decoys;
        if (holdable) {
            expected.insert(name, contentOf(name));
            QVERIFY(boxes.boxes().isEmpty());
        } else {
            QCOMPARE(boxes.boxes().size(), 2);
            QCOMPARE(boxes.boxes()[0].text, "Skipping file " + VisibleName(windowsForm(name)));
            QCOMPARE(boxes.boxes()[1].text,
                     QStringLiteral("Some files were skipped while extracting."));
        }
        QCOMPARE(f.filesBelow("extract"), expected);
    }

    void viewOpensThatEntry_data() { addCases(); }
    void viewOpensThatEntry() {
        QFETCH(QString, name);
        QFETCH(bool, holdable);
        PickedFixture f;
        f.pick(name);
        form_runtime::MsgBoxHook boxes;
        if (!holdable) {
            boxes.answer(vb::vbOK); // the skip
            boxes.answer(vb::vbOK); // the result
        }
        QTest::mouseDClick(f.w().ListView1->viewport(), Qt::LeftButton, {},
                           f.centreOf(f.rowOf(name)));
        if (!holdable) {
            QCOMPARE(boxes.boxes().size(), 2);
            QCOMPARE(boxes.boxes()[1].text,
                     QStringLiteral("Some files were skipped while viewing."));
            QVERIFY(f.opened.isEmpty());
            return;
        }
        QVERIFY(boxes.boxes().isEmpty());
        QCOMPARE(f.opened.size(), 1);
        const QString opened = f.opened[0];
        QVERIFY2(opened.startsWith(f.host("temp/")), qPrintable(opened));
        QCOMPARE(QFileInfo(opened).fileName(), name.section('/', -1));
        QCOMPARE(readAll(opened), contentOf(name));
    }

    // A row shows its entry's name on one line, every character visible.
    void rowsShowControlCharacters_data() {
        QTest::addColumn<QString>("entry"); // as the listing gives it
        QTest::addColumn<QString>("shownName");
        QTest::addColumn<QString>("shownFolder");
        QTest::newRow("line feed") << "b\nc"
                                   << "b<LF>c"
                                   << "";
        QTest::newRow("carriage return and tab") << "a\r\tb"
                                                 << "a<CR><HT>b"
                                                 << "";
        QTest::newRow("delete and C1 controls")
            << QString::fromUtf8("x\x7fy\xc2\x85z\xc2\x90") << "x<DEL>y<NEL>z<U+0090>"
            << "";
        QTest::newRow("in the folder") << "new\nfolder\\f.txt"
                                       << "f.txt"
                                       << "new<LF>folder";
        QTest::newRow("plain names stay") << QString::fromUtf8("Gr\xc3\xbc\xc3\x9f"
                                                               "e.txt")
                                          << QString::fromUtf8("Gr\xc3\xbc\xc3\x9f"
                                                               "e.txt")
                                          << "";
    }
    void rowsShowControlCharacters() {
        QFETCH(QString, entry);
        QFETCH(QString, shownName);
        QFETCH(QString, shownFolder);
        Fixture f;
        feedRows(f.w(), {{entry, 1, 1, 0}});
        const EntryListModel &model = *f.w().ListView1Items;
        QCOMPARE(model.data(model.index(0, 0), Qt::DisplayRole).toString(), shownName);
        QCOMPARE(model.data(model.index(0, 4), Qt::DisplayRole).toString(), shownFolder);
        QCOMPARE(model.entryName(0), entry); // the commands get the name itself
    }
};

QTEST_MAIN(PickedEntriesTest)
#include "tst_pickedentries.moc"
