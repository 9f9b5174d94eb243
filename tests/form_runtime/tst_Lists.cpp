/*
 * Tests the three list widgets (FileListBox, DirListBox and DriveListBox) against a real folder
 * tree that initTestCase writes under the host folder of drive C:. Each case builds a fresh widget
 * and drives it through setters, refresh, or simulated mouse and key input. It then checks the
 * rows, the selection and the signals counted by QSignalSpy. Failing setters run inside
 * platform::errorNumberOf, which yields the raised error's number, and the case then checks that
 * path, pattern and rows are unchanged and that no change signal fired. All cases share the files
 * and the current drive and folder set up once, while init deletes what the refresh cases add.
 */
#include "form_runtime/DirListBox.h"
#include "form_runtime/DriveListBox.h"
#include "form_runtime/FileListBox.h"

#include "platform/Guard.h"
#include "platform/RuntimeError.h"
#include "platform/WinPath.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace form_runtime;

namespace {

/// A double-click on a list entry, sent as the window system sends it (press, release, double
/// click, release); QTest::mouseDClick loses the first double-click of a fresh view in Qt 6.4.
void doubleClick(QListWidget *list, int row) {
    // The click point is the row's centre in viewport coordinates; the global point is derived
    // from it because QMouseEvent carries both.
    const QPointF pos = list->visualItemRect(list->item(row)).center();
    const QPointF global = list->viewport()->mapToGlobal(pos);
    // The events go straight to the viewport, where a list view takes its mouse input, with the
    // double-click event between the two releases.
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                              QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
        // Releases carry no pressed buttons and the other events carry the left one, while the
        // button causing each event is always the left.
        const Qt::MouseButtons buttons =
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, pos, global, Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &event);
    }
}

// Reads rows through the box's own list(i) for 0 to listCount()-1, so the result keeps the box's
// order.
QStringList entries(const FileListBox &box) {
    QStringList names;
    for (int i = 0; i < box.listCount(); ++i) {
        names.append(box.list(i));
    }
    return names;
}

// Takes the list by value and sorts it without regard to case, so two lists can be compared as
// sets.
QStringList sortedCaseless(QStringList names) {
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return names;
}

} // namespace

/// The folder tree every case works on, on drive C: of the test's own prefix, C:\Data with
/// the files A.TXT b.txt Report.DOC notes.zip ro.txt (read-only) .hidden.txt "naïve café.TXT"
/// and the folders "Sub One" (holding deep), zeta, Überordner (holding x.txt) and .cache.
class TestLists : public QObject {
    Q_OBJECT

private slots:
    // initTestCase runs once before all cases; init runs before each one.
    void initTestCase();
    void init();

    void filePatterns_data();
    void filePatterns();
    void invalidPatternRaises380_data();
    void invalidPatternRaises380();
    void nameSet_data();
    void nameSet();
    void attributeFilter_data();
    void attributeFilter();
    void fileListPathErrors();
    void fileListRefreshShowsNewFile();
    void fileNameAndListIndex();
    void namesThatAreNotUtf8();
    void multiSelect_data();
    void multiSelect();

    void dirListShowsPathAndSubfolders();
    void dirListIndexes();
    void dirListDoubleClickEntersFolder();
    void dirListPathForms_data();
    void dirListPathForms();
    void dirListErrors_data();
    void dirListErrors();
    void dirListRefresh();

    void driveListShowsMappedDrives();
    void driveListUnavailableDrive();

private:
    QString m_root; // host folder of C:
    QString m_data; // host folder of C:\Data
};

void TestLists::initTestCase() {
    m_root = platform::driveInfo('C')->hostRoot;
    m_data = m_root + "/Data";
    QDir data(m_data);
    QVERIFY(QDir().mkpath(m_data));
    for (const char *name :
         {"A.TXT", "b.txt", "Report.DOC", "notes.zip", "ro.txt", ".hidden.txt", "naïve café.TXT"}) {
        QFile file(data.filePath(QString::fromUtf8(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    // Only read permissions remain, making ro.txt the read-only file that attributeFilter filters
    // on.
    QVERIFY(QFile::setPermissions(data.filePath("ro.txt"),
                                  QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    // mkpath makes "Sub One" along with deep; .cache is the folder dirListShowsPathAndSubfolders
    // expects to stay hidden.
    for (const char *folder : {"Sub One/deep", "zeta", "Überordner", ".cache"}) {
        QVERIFY(QDir().mkpath(data.filePath(QString::fromUtf8(folder))));
    }
    QFile inner(data.filePath(QString::fromUtf8("Überordner/x.txt")));
    QVERIFY(inner.open(QIODevice::WriteOnly));
    // C:\Data becomes the current folder of C: and C: the current drive; the "c:" row of
    // dirListPathForms and the relative "überordner" in fileListPathErrors resolve against this.
    platform::ChDir("C:\\Data");
    platform::ChDrive("C:");
}

// Removes what fileListRefreshShowsNewFile and dirListRefresh create, so a case that failed before
// its own cleanup cannot shift the next case's row counts.
void TestLists::init() {
    QFile::remove(m_data + "/new.txt");
    QDir(m_data + "/zeta/made").removeRecursively();
}

void TestLists::filePatterns_data() {
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QStringList>("expected");
    // The six visible files; .hidden.txt is in no row because hidden files stay out by default, as
    // attributeFilter shows.
    const QStringList all{"A.TXT",     "b.txt",      QString::fromUtf8("naïve café.TXT"),
                          "notes.zip", "Report.DOC", "ro.txt"};
    QTest::newRow("*.*") << "*.*" << all;
    // An empty pattern, like "*.*" with trailing blanks, lists everything.
    QTest::newRow("empty") << "" << all;
    QTest::newRow("*.*, two trailing blanks") << "*.*  " << all;
    QTest::newRow("*.TXT, any case")
        << "*.TXT" << QStringList{"A.TXT", "b.txt", QString::fromUtf8("naïve café.TXT"), "ro.txt"};
    QTest::newRow("list with ;") << "*.zip;*.doc" << QStringList{"notes.zip", "Report.DOC"};
    // Blanks around each ';'-separated piece are dropped, so "*.ZIP ; r*" gives notes.zip plus
    // both names starting with r in any case.
    QTest::newRow("list with blanks")
        << "*.ZIP ; r*" << QStringList{"notes.zip", "Report.DOC", "ro.txt"};
    // ? matches one character, so only the one-letter stems A and b qualify.
    QTest::newRow("?") << "?.txt" << QStringList{"A.TXT", "b.txt"};
    // No name both starts with rep and ends in .zip, so the list is empty rather than an error.
    QTest::newRow("prefix typed in a name box") << "rep*.zip" << QStringList{};
    QTest::newRow("non-ASCII") << QString::fromUtf8("NAÏVE*")
                               << QStringList{QString::fromUtf8("naïve café.TXT")};
}

void TestLists::filePatterns() {
    QFETCH(QString, pattern);
    QFETCH(QStringList, expected);
    FileListBox box;
    box.setPath("C:\\DATA");
    // The path given in upper case comes back in the folder's on-disk spelling.
    QCOMPARE(box.path(), QStringLiteral("C:\\Data"));
    QSignalSpy patternChanges(&box, &FileListBox::PatternChange);
    box.setPattern(pattern);
    QCOMPARE(box.pattern(), pattern);
    // "*.*" is what a new box already holds, so only that row expects no PatternChange.
    QCOMPARE(patternChanges.size(), pattern == "*.*" ? 0 : 1);
    QCOMPARE(sortedCaseless(entries(box)), sortedCaseless(expected));
    // Equal only if the box itself lists in caseless name order.
    QCOMPARE(entries(box), sortedCaseless(entries(box))); // listed in name order
}

void TestLists::invalidPatternRaises380_data() {
    QTest::addColumn<QString>("pattern");
    QTest::newRow("bar") << "*.txt|*.doc";
    QTest::newRow("path") << "C:\\*.txt";
    QTest::newRow("angle brackets") << "<x>";
    QTest::newRow("quote") << "\"a\"";
    QTest::newRow("slash") << "a/b";
}

void TestLists::invalidPatternRaises380() {
    QFETCH(QString, pattern);
    FileListBox box;
    box.setPath("C:\\Data");
    // A valid pattern goes in first so the checks below can see it survive the rejected one.
    box.setPattern("*.zip");
    QSignalSpy patternChanges(&box, &FileListBox::PatternChange);
    QCOMPARE(platform::errorNumberOf([&] { box.setPattern(pattern); }), 380);
    QCOMPARE(box.pattern(), QStringLiteral("*.zip"));
    QCOMPARE(entries(box), QStringList{"notes.zip"});
    QCOMPARE(patternChanges.size(), 0);
}

void TestLists::nameSet_data() {
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("expected");
    // A name set is taken name by name: "a;b.zip" is one file, not split at ';' as a pattern would
    // be.
    QTest::newRow("a name holding ;") << QStringList{"a;b.zip"} << QStringList{"a;b.zip"};
    QTest::newRow("the pieces of that name")
        << QStringList{"a", "b.zip"} << QStringList{"a", "b.zip"};
    QTest::newRow("any case, any extension")
        << QStringList{"MIXED.zip", "tool.EXE"} << QStringList{"Mixed.ZIP", "tool.exe"};
    QTest::newRow("brackets and blanks") << QStringList{"[x] y.zip"} << QStringList{"[x] y.zip"};
    // "*.zip" in a name set is a literal name, not a wildcard, so this row lists nothing.
    QTest::newRow("names not in the folder") << QStringList{"gone.zip", "*.zip"} << QStringList{};
}

void TestLists::nameSet() {
    QFETCH(QStringList, names);
    QFETCH(QStringList, expected);
    // toHostPath gives the host folder behind C:\NameSet; opening each file for writing creates it
    // empty.
    const QString host = platform::toHostPath("C:\\NameSet");
    QVERIFY(QDir().mkpath(host));
    for (const char *name : {"a;b.zip", "a", "b.zip", "Mixed.ZIP", "tool.exe", "[x] y.zip"}) {
        QFile file(host + u'/' + QString::fromUtf8(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    FileListBox box;
    box.setPath("C:\\NameSet");
    box.setPattern("*.zip");
    box.setNameSet(names);
    // nameSet returns the names exactly as set, even where the rows differ in case.
    QCOMPARE(box.nameSet(), names);
    QCOMPARE(entries(box), expected);
    box.setPattern("*.exe"); // a pattern ends the name set
    QCOMPARE(box.nameSet(), QStringList());
    QCOMPARE(entries(box), QStringList{"tool.exe"});
    // The set is restored first so the empty set below has one to end.
    box.setNameSet(names);
    box.setNameSet({}); // so does an empty set
    QCOMPARE(entries(box), QStringList{"tool.exe"});
}

void TestLists::attributeFilter_data() {
    QTest::addColumn<bool>("archive");
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<bool>("normal");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("defaults: no hidden")
        << true << false << true << true << QStringList{"A.TXT", "b.txt", "ro.txt"};
    QTest::newRow("hidden included")
        << true << true << true << true << QStringList{".hidden.txt", "A.TXT", "b.txt", "ro.txt"};
    // With archive off, A.TXT and b.txt drop out even with normal on, leaving only ro.txt.
    QTest::newRow("read-only only") << false << false << true << true << QStringList{"ro.txt"};
    QTest::newRow("hidden only") << false << true << false << false << QStringList{".hidden.txt"};
    // normal alone, with archive and read-only off, lists nothing.
    QTest::newRow("nothing wanted") << false << false << true << false << QStringList{};
}

void TestLists::attributeFilter() {
    QFETCH(bool, archive);
    QFETCH(bool, hidden);
    QFETCH(bool, normal);
    QFETCH(bool, readOnly);
    QFETCH(QStringList, expected);
    FileListBox box;
    box.setPath("C:\\Data");
    box.setPattern("*.txt");
    box.setArchive(archive);
    box.setHidden(hidden);
    box.setNormal(normal);
    box.setReadOnly(readOnly);
    QStringList got = entries(box);
    // *.txt also matches "naïve café.TXT", which the expected lists omit, so it is removed before
    // comparing.
    got.removeAll(QString::fromUtf8("naïve café.TXT"));
    QCOMPARE(sortedCaseless(got), sortedCaseless(expected));
}

void TestLists::fileListPathErrors() {
    FileListBox box;
    box.setPath("C:\\Data");
    QSignalSpy pathChanges(&box, &FileListBox::PathChange);
    // Each failing setPath yields its number (76 for a missing folder or a file, 68 for an
    // unmapped drive, 52 for a name holding '<') and must leave path, rows and signals untouched.
    QCOMPARE(platform::errorNumberOf([&] { box.setPath("C:\\Data\\Missing"); }), 76);
    QCOMPARE(platform::errorNumberOf([&] { box.setPath("Q:\\"); }), 68);
    QCOMPARE(platform::errorNumberOf([&] { box.setPath("C:\\Da<ta"); }), 52);
    QCOMPARE(platform::errorNumberOf([&] { box.setPath("C:\\Data\\A.TXT"); }),
             76); // a file is no folder
    QCOMPARE(box.path(), QStringLiteral("C:\\Data"));
    // Six rows: the seven files of C:\Data without .hidden.txt.
    QCOMPARE(box.listCount(), 6);
    QCOMPARE(pathChanges.size(), 0);
    // A relative name in another case resolves against C:\Data, comes back in on-disk spelling,
    // and emits one PathChange.
    box.setPath(QString::fromUtf8("überordner"));
    QCOMPARE(box.path(), QString::fromUtf8("C:\\Data\\Überordner"));
    QCOMPARE(entries(box), QStringList{"x.txt"});
    QCOMPARE(pathChanges.size(), 1);
}

void TestLists::fileListRefreshShowsNewFile() {
    FileListBox box;
    box.setPath("C:\\Data");
    const int before = box.listCount();
    QFile file(m_data + "/new.txt");
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // A new file stays unlisted until refresh reads the folder again.
    QCOMPARE(box.listCount(), before);
    box.refresh();
    QCOMPARE(box.listCount(), before + 1);
    QVERIFY(entries(box).contains("new.txt"));
    // Removing it here keeps C:\Data at six rows for the cases that follow.
    QFile::remove(m_data + "/new.txt");
    box.refresh();
    QCOMPARE(box.listCount(), before);
}

void TestLists::fileNameAndListIndex() {
    FileListBox box;
    box.setPath("C:\\Data");
    // A fresh box selects nothing: index -1 and an empty file name.
    QCOMPARE(box.listIndex(), -1);
    QCOMPARE(box.fileName(), QString());
    QSignalSpy clicks(&box, &FileListBox::Click);
    // In caseless name order A.TXT is row 0 and b.txt row 1; setting the index selects the row and
    // emits Click once.
    box.setListIndex(1);
    QCOMPARE(box.fileName(), QStringLiteral("b.txt"));
    QVERIFY(box.selected(1));
    QCOMPARE(clicks.size(), 1);
    // Six rows allow indexes 0 to 5, so 6 raises 380 while list(6) just yields an empty string.
    QCOMPARE(platform::errorNumberOf([&] { box.setListIndex(6); }), 380);
    QCOMPARE(box.list(6), QString());

    // A folder plus wildcard as file name sets the pattern to "*.doc" and relists.
    box.setFileName("C:\\Data\\*.doc");
    QCOMPARE(box.pattern(), QStringLiteral("*.doc"));
    QCOMPARE(entries(box), QStringList{"Report.DOC"});
    // A plain name matched without case selects that row and reports the file's own spelling.
    box.setFileName("report.doc");
    QCOMPARE(box.listIndex(), 0);
    QCOMPARE(box.fileName(), QStringLiteral("Report.DOC"));
}

// A name that is not UTF-8 ("bad" 0xFF ".zip") is listed with its stand-in beside its twin really
// named with U+FFFD, each row its own file; so is a folder of such a name in the folder list.
void TestLists::namesThatAreNotUtf8() {
    // The POSIX calls take raw bytes, so non-UTF-8 names can be made; accepting EEXIST lets a
    // rerun in the same prefix pass.
    const QByteArray folder = platform::encodeHostPath(m_root) + "/Bytes";
    QVERIFY(::mkdir(folder.constData(), 0755) == 0 || errno == EEXIST);
    QVERIFY(::mkdir((folder + "/sub\xfe").constData(), 0755) == 0 || errno == EEXIST);
    // The third file lies inside the non-UTF-8 folder, so listing it proves the folder's row text
    // opens that folder again.
    for (const QByteArray name : {"bad\xff.zip", "bad\xef\xbf\xbd.zip", "sub\xfe/in.txt"}) {
        const int fd = ::open((folder + "/" + name).constData(), O_WRONLY | O_CREAT, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
    }
    // byte and sub are the row texts expected for the file and the folder whose names are not
    // UTF-8.
    const QString byte = "bad" + QString(QChar(0xF0FF)) + ".zip";
    const QString sub = "sub" + QString(QChar(0xF0FE));
    FileListBox box;
    box.setPath("C:\\Bytes");
    QCOMPARE(entries(box), (QStringList{byte, "bad\uFFFD.zip"}));
    // Setting the file name from its row text must find that same row, index 0.
    box.setFileName(byte);
    QCOMPARE(box.fileName(), byte);
    QCOMPARE(box.listIndex(), 0);
    DirListBox dir;
    dir.setPath("C:\\Bytes");
    QCOMPARE(dir.listCount(), 1);
    QCOMPARE(dir.list(0), "C:\\Bytes\\" + sub);
    box.setPath(dir.list(0));
    QCOMPARE(entries(box), QStringList{"in.txt"});
}

// mode is the MultiSelect value, clicks the rows clicked in turn with modifiers held, selectedRows
// the rows selected afterwards.
void TestLists::multiSelect_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QList<int>>("clicks");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QList<int>>("selectedRows");
    QTest::newRow("0: one file") << 0 << QList<int>{0, 2} << Qt::KeyboardModifiers()
                                 << QList<int>{2};
    // Toggling 0, 2, 3 and then 2 again leaves 0 and 3 selected.
    QTest::newRow("1: each click toggles")
        << 1 << QList<int>{0, 2, 3, 2} << Qt::KeyboardModifiers() << QList<int>{0, 3};
    QTest::newRow("2: plain click replaces")
        << 2 << QList<int>{0, 2} << Qt::KeyboardModifiers() << QList<int>{2};
    QTest::newRow("2: ctrl adds") << 2 << QList<int>{0, 2}
                                  << Qt::KeyboardModifiers(Qt::ControlModifier) << QList<int>{0, 2};
}

void TestLists::multiSelect() {
    QFETCH(int, mode);
    QFETCH(QList<int>, clicks);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QList<int>, selectedRows);
    FileListBox box;
    box.setMultiSelect(mode);
    box.setPath("C:\\Data");
    box.resize(300, 400);
    // The clicks are real mouse events, so the box must be shown and exposed first.
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QSignalSpy clickSpy(&box, &FileListBox::Click);
    for (int row : clicks) {
        const QRect rect = box.visualItemRect(box.item(row));
        QTest::mouseClick(box.viewport(), Qt::LeftButton, modifiers, rect.center());
    }
    // Every click emits Click, including one that deselects.
    QCOMPARE(clickSpy.size(), clicks.size());
    QList<int> got;
    for (int i = 0; i < box.listCount(); ++i) {
        if (box.selected(i)) {
            got.append(i);
        }
    }
    QCOMPARE(got, selectedRows);
    // The index follows the last clicked row even when mode 1 toggled that row off.
    QCOMPARE(box.listIndex(), clicks.last());
    QCOMPARE(platform::errorNumberOf([&] { box.setMultiSelect(3); }), 380);

    QSignalSpy dbl(&box, &FileListBox::DblClick);
    doubleClick(&box, 1);
    // The full press, release, double-click, release sequence must fire DblClick exactly once.
    QCOMPARE(dbl.size(), 1);
}

void TestLists::dirListShowsPathAndSubfolders() {
    DirListBox dir;
    // Drive letter and folder are given in other cases; path() returns the on-disk spelling with
    // an upper-case drive.
    dir.setPath("c:\\DATA");
    QCOMPARE(dir.path(), QStringLiteral("C:\\Data"));
    QCOMPARE(dir.listCount(), 3); // .cache is hidden
    QStringList subs;
    for (int i = 0; i < dir.listCount(); ++i) {
        subs.append(dir.list(i));
    }
    QCOMPARE(sortedCaseless(subs), sortedCaseless({"C:\\Data\\Sub One", "C:\\Data\\zeta",
                                                   QString::fromUtf8("C:\\Data\\Überordner")}));
    // Rows: c:\, Data, then the three sub-folders.
    QCOMPARE(dir.count(), 5);
    // The rows above the subfolders are the drive root and the open folder; the root row keeps a
    // lower-case letter.
    QCOMPARE(dir.item(0)->text(), QStringLiteral("c:\\"));
    QCOMPARE(dir.item(1)->text(), QStringLiteral("Data"));
}

void TestLists::dirListIndexes() {
    DirListBox dir;
    dir.setPath("C:\\Data\\Sub One\\deep");
    // The open folder is index -1 and each ancestor one less, so -4 is the root and -5, past it,
    // is empty.
    QCOMPARE(dir.listIndex(), -1);
    QCOMPARE(dir.list(-1), QStringLiteral("C:\\Data\\Sub One\\deep"));
    QCOMPARE(dir.list(-2), QStringLiteral("C:\\Data\\Sub One"));
    QCOMPARE(dir.list(-3), QStringLiteral("C:\\Data"));
    QCOMPARE(dir.list(-4), QStringLiteral("C:\\"));
    QCOMPARE(dir.list(-5), QString());
    // deep has no subfolders, so there is no row 0.
    QCOMPARE(dir.listCount(), 0);
    QCOMPARE(dir.list(0), QString());
    QSignalSpy clicks(&dir, &DirListBox::Click);
    QSignalSpy changes(&dir, &DirListBox::Change);
    // Highlighting an ancestor sets listIndex and emits Click but keeps the path.
    dir.setListIndex(-3);
    QCOMPARE(dir.listIndex(), -3);
    QCOMPARE(clicks.size(), 1);
    QCOMPARE(changes.size(), 0); // highlighting is not entering
    QCOMPARE(dir.path(), QStringLiteral("C:\\Data\\Sub One\\deep"));
    // -5 lies above the root and 0 past zero subfolders, so both raise 380.
    QCOMPARE(platform::errorNumberOf([&] { dir.setListIndex(-5); }), 380);
    QCOMPARE(platform::errorNumberOf([&] { dir.setListIndex(0); }), 380);
}

void TestLists::dirListDoubleClickEntersFolder() {
    DirListBox dir;
    dir.setPath("C:\\Data");
    dir.resize(300, 400);
    dir.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dir));
    QSignalSpy changes(&dir, &DirListBox::Change);
    int row = -1;
    // The row is found by its text since this case does not fix the row order.
    for (int i = 0; i < dir.count(); ++i) {
        if (dir.item(i)->text() == QString::fromUtf8("Überordner")) {
            row = i;
        }
    }
    QVERIFY(row >= 0);
    doubleClick(&dir, row);
    QCOMPARE(dir.path(), QString::fromUtf8("C:\\Data\\Überordner"));
    QCOMPARE(changes.size(), 1);
    // After entering, the new folder is the open one again, index -1.
    QCOMPARE(dir.listIndex(), -1);
    // Up again: the root entry.
    doubleClick(&dir, 0);
    // Row 0 is still the root row, so double-clicking it goes straight to C:\.
    QCOMPARE(dir.path(), QStringLiteral("C:\\"));
    QCOMPARE(changes.size(), 2);
}

void TestLists::dirListPathForms_data() {
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("parent") << "C:\\Data\\Sub One"
                            << ".."
                            << "C:\\Data";
    QTest::newRow("relative sub-folder") << "C:\\Data"
                                         << "sub one\\DEEP"
                                         << "C:\\Data\\Sub One\\deep";
    QTest::newRow("rooted") << "C:\\Data\\zeta"
                            << "\\data"
                            << "C:\\Data";
    // A drive alone resolves to its current folder, C:\Data from initTestCase, not to the box's
    // start C:\.
    QTest::newRow("drive only: its current folder") << "C:\\"
                                                    << "c:"
                                                    << "C:\\Data";
    // A trailing backslash is dropped, except on a root, which keeps it.
    QTest::newRow("trailing backslash") << "C:\\"
                                        << "C:\\Data\\"
                                        << "C:\\Data";
    QTest::newRow("root") << "C:\\Data"
                          << "C:\\"
                          << "C:\\";
    QTest::newRow("forward slashes") << "C:\\"
                                     << "C:/data/zeta"
                                     << "C:\\Data\\zeta";
}

void TestLists::dirListPathForms() {
    QFETCH(QString, start);
    QFETCH(QString, path);
    QFETCH(QString, expected);
    DirListBox dir;
    // The start is set first so relative and rooted forms resolve from it.
    dir.setPath(start);
    dir.setPath(path);
    QCOMPARE(dir.path(), expected);
}

void TestLists::dirListErrors_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("error");
    QTest::newRow("missing folder") << "C:\\Data\\Nope" << 76;
    QTest::newRow("missing parent") << "C:\\Nope\\Deeper" << 76;
    QTest::newRow("unmapped drive") << "Q:\\" << 68;
    // Every error row starts from C:\Data, and the box must keep that path, its three subfolder
    // rows and emit no Change.
    QTest::newRow("removable without medium") << "A:" << 68;
    QTest::newRow("bad name") << "C:\\Da|ta" << 52;
}

void TestLists::dirListErrors() {
    QFETCH(QString, path);
    QFETCH(int, error);
    DirListBox dir;
    dir.setPath("C:\\Data");
    QSignalSpy changes(&dir, &DirListBox::Change);
    QCOMPARE(platform::errorNumberOf([&] { dir.setPath(path); }), error);
    QCOMPARE(dir.path(), QStringLiteral("C:\\Data"));
    QCOMPARE(dir.listCount(), 3);
    QCOMPARE(changes.size(), 0);
}

void TestLists::dirListRefresh() {
    DirListBox dir;
    dir.setPath("C:\\Data\\zeta");
    // zeta starts empty; the folder made next appears only after refresh.
    QCOMPARE(dir.listCount(), 0);
    QVERIFY(QDir().mkpath(m_data + "/zeta/made"));
    QCOMPARE(dir.listCount(), 0);
    dir.refresh();
    QCOMPARE(dir.listCount(), 1);
    QCOMPARE(dir.list(0), QStringLiteral("C:\\Data\\zeta\\made"));
    // Setting the same path reads again too, without Change.
    QSignalSpy changes(&dir, &DirListBox::Change);
    QVERIFY(QDir(m_data + "/zeta/made").removeRecursively());
    // The same folder in upper case reads the rows again but emits no Change.
    dir.setPath("C:\\DATA\\ZETA");
    QCOMPARE(dir.listCount(), 0);
    QCOMPARE(changes.size(), 0);
}

void TestLists::driveListShowsMappedDrives() {
    DriveListBox drives;
    QStringList texts;
    for (int i = 0; i < drives.listCount(); ++i) {
        texts.append(drives.list(i));
    }
    // Drives are listed in lower case, with a host folder in brackets where one is shown; QVERIFY2
    // prints all rows on failure.
    QVERIFY2(texts.contains("c:"), qPrintable(texts.join(',')));
    QVERIFY2(texts.contains("z: [/]"), qPrintable(texts.join(',')));
    QCOMPARE(drives.drive(), QStringLiteral("c:")); // the current drive

    QSignalSpy changes(&drives, &DriveListBox::Change);
    // A path is accepted and only its drive letter used; drive() then gives the full row text.
    drives.setDrive("Z:\\home");
    QCOMPARE(drives.drive(), QStringLiteral("z: [/]"));
    QCOMPARE(changes.size(), 1);
    // The drive already selected, as a bare letter, emits no second Change.
    drives.setDrive("z");
    QCOMPARE(changes.size(), 1); // the same drive: no Change
    // q: is unmapped and raises 68; an empty or non-letter drive raises 380; none moves the
    // selection or emits Change.
    QCOMPARE(platform::errorNumberOf([&] { drives.setDrive("q:"); }), 68);
    QCOMPARE(platform::errorNumberOf([&] { drives.setDrive(""); }), 380);
    QCOMPARE(platform::errorNumberOf([&] { drives.setDrive("1:"); }), 380);
    QCOMPARE(drives.drive(), QStringLiteral("z: [/]"));
    QCOMPARE(changes.size(), 1);

    // A drive mapped meanwhile is there once the list is read again.
    QVERIFY(QDir().mkpath(platform::prefixPath() + "/drive_d"));
    // D: is mapped after the box was built, and setDrive must still find it and show its host
    // folder.
    platform::mapDrive('D', platform::prefixPath() + "/drive_d");
    drives.setDrive("d:");
    QCOMPARE(drives.drive(), "d: [" + platform::prefixPath() + "/drive_d]");
    // Unmapping keeps D: out of later cases.
    platform::unmapDrive('D');
}

// The drive-change step of the file dialogs: an unready drive is named and set back.
void TestLists::driveListUnavailableDrive() {
    // A: is mapped to a host folder this code never creates, so it is listed but cannot be
    // entered.
    platform::mapDrive('A', platform::prefixPath() + "/no-floppy");
    DriveListBox drives;
    DirListBox dir;
    dir.setPath("C:\\Data");
    QStringList messages;
    // Like a file dialog's drive step, the handler moves dir to the picked drive and records error
    // number and drive text if that fails.
    connect(&drives, &DriveListBox::Change, &dir, [&] {
        try {
            dir.setPath(drives.drive());
        } catch (const platform::RuntimeError &error) {
            messages.append(QStringLiteral("%1 %2").arg(error.number()).arg(drives.drive()));
        }
    });
    drives.setDrive("c:");
    // a: being row 0 puts it directly above c:.
    QCOMPARE(drives.list(0), QStringLiteral("a:"));
    // The user picks a: with the keyboard (C: is next below A:).
    drives.show();
    QVERIFY(QTest::qWaitForWindowExposed(&drives));
    // Key_Up goes through the list's own key handling, as a user's key press would.
    QTest::keyClick(&drives, Qt::Key_Up);
    QCOMPARE(drives.drive(), QStringLiteral("a:"));
    // The selection stays on a:, one message with 68 is recorded, and dir keeps its path.
    QCOMPARE(messages, QStringList{"68 a:"});
    QCOMPARE(dir.path(), QStringLiteral("C:\\Data"));
    // Back on c:, Change fires again and dir resolves "c:" to C:\Data without error, so no second
    // message.
    drives.setDrive("c:");
    QCOMPARE(drives.drive(), QStringLiteral("c:"));
    QCOMPARE(dir.path(), QStringLiteral("C:\\Data"));
    QCOMPARE(messages.size(), 1);
    platform::unmapDrive('A');
}

// QTEST_MAIN gives main a QApplication for the widgets; the moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestLists)
#include "tst_Lists.moc"
