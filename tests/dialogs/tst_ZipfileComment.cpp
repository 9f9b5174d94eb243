// The comment editor: the archive's comment shown, edited and stored back, read again by
// Python's zipfile and Info-ZIP's unzip; Cancel, Esc and the close box; the length limit; and
// every failure of the store reported.
#include "DialogTestSupport.h"

#include "dialogs/ZipfileComment.h"
#include "form_runtime/Runtime.h"

#include <QFontInfo>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

using namespace dialogtest;

namespace {

// Turns a Windows-style path, as the tests build it, into the host path that QFile and the
// external tools need.
QString hostOf(const QString &winPath) {
    return platform::toHostPath(winPath);
}

/// An archive written by Python's zipfile: one small entry (none when entries is false) and the
/// comment as the given bytes. Every archive a test run needs is written by one Python run and
/// copied from there, since starting Python is slow.
struct ArchiveSpec {
    // Raw bytes stored as the archive comment; makeArchive finds an archive by comparing these
    // bytes exactly.
    QByteArray comment;
    // Every spec in Archives leaves this true, so each archive holds readme.txt.
    bool entries = true;
};
// The position of each spec is the number in its file name, for example "2.zip" for the Release
// comment. A test may only ask for a comment listed here, and each comment appears once.
const QList<ArchiveSpec> Archives{{""},
                                  {"Line one\r\nLine two\r\n\r\nLast"},
                                  {"Release 2.1\r\nRead the notes"},
                                  {"one\ntwo\n"},
                                  {"gone soon\r\n"},
                                  {"Gr\xc3\xbc\xc3\x9f\x65\xc2\xa0\x61us K\xc3\xb6ln"},
                                  {"original"},
                                  {"short"},
                                  {"was here"}};

// The folder is static, so every archive lasts for the whole test run. made turns true only after
// Python exits with code 0; after a failure, the next call starts Python again.
QString madeArchives() {
    static QTemporaryDir folder;
    static bool made = false;
    if (!made) {
        // Python gets the folder as argv[1] and one "hex:flag" argument per spec. Hex keeps CR, LF
        // and non-ASCII bytes intact through the command line and contains no ':', so the split on
        // ':' always yields two parts.
        QStringList args{"-c",
                         "import sys, zipfile\n"
                         "for i, spec in enumerate(sys.argv[2:]):\n"
                         "    comment, entries = spec.split(':')\n"
                         "    with zipfile.ZipFile('%s/%d.zip' % (sys.argv[1], i), 'w') as z:\n"
                         "        if entries == '1':\n"
                         "            z.writestr('readme.txt', b'hello')\n"
                         "        z.comment = bytes.fromhex(comment)\n",
                         folder.path()};
        for (const ArchiveSpec &spec : Archives) {
            args << QString::fromLatin1(spec.comment.toHex()) + (spec.entries ? ":1" : ":0");
        }
        QProcess p;
        p.start("python3", args);
        // Waits at most 30 seconds; a timeout counts as failure, the same as a non-zero exit.
        made = p.waitForFinished(30000) && p.exitCode() == 0;
    }
    return folder.path();
}

// Copies the pre-built archive whose comment matches into the test's folder. QByteArray() and ""
// compare equal, so an empty expected comment picks archive 0.
void makeArchive(const QString &winPath, const QByteArray &comment) {
    int n = -1;
    for (int i = 0; i < Archives.size(); ++i) {
        if (Archives[i].comment == comment) {
            n = i;
        }
    }
    // A comment missing from Archives fails the test, and the message shows that comment.
    QVERIFY2(n >= 0, comment.constData());
    QVERIFY(QFile::copy(madeArchives() + QStringLiteral("/%1.zip").arg(n), hostOf(winPath)));
}

/// The comment bytes of the archive's end record, read straight from the file; "<error>" when
/// it has none.
QByteArray storedComment(const QString &winPath) {
    QFile f(hostOf(winPath));
    if (!f.open(QIODevice::ReadOnly)) {
        return "<error>";
    }
    const QByteArray z = f.readAll();
    // The last "PK\5\6" signature is taken as the end record, since a comment could itself contain
    // those four bytes. The fixed part of the record is 22 bytes.
    const qint64 end = z.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (end < 0 || end + 22 > z.size()) {
        return "<error>";
    }
    const auto *p = reinterpret_cast<const uchar *>(z.constData()) + end;
    // Reads the comment length from bytes 20 and 21, low byte first. For example, 0x05 then 0x00
    // gives 5 for "short".
    const int length = p[20] | (p[21] << 8);
    // The comment must run exactly to the end of the file. Extra or missing bytes after the record
    // count as an error rather than a shorter comment.
    if (end + 22 + length != z.size()) {
        return "<error>";
    }
    return z.mid(end + 22, length);
}

/// What unzip -z prints after its "Archive:" line.
QByteArray unzipComment(const QString &winPath) {
    QProcess p;
    p.start("unzip", {"-z", hostOf(winPath)});
    p.waitForFinished(30000);
    QByteArray out = p.readAllStandardOutput();
    // Drops everything up to and including the first newline, which is unzip's "Archive:" line. If
    // the output has no newline, indexOf gives -1 and the whole output is kept.
    return out.mid(out.indexOf('\n') + 1);
}

QByteArray fileBytes(const QString &winPath) {
    QFile f(hostOf(winPath));
    // A file that cannot be opened reads as empty, so a missing archive compares equal before and
    // after.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

/// Opens the editor on the archive, runs code while it is up, and returns when it has closed.
template <class Code> void edit(ZipEngine &engine, const QString &archive, Code code) {
    // The engine must know the archive before the dialog is built, because the dialog reads the
    // comment when it is constructed.
    engine.setArchivePath(archive);
    ZipfileComment dialog(nullptr, &engine);
    // The dialog lives on this stack frame. code runs while the modal loop is up, and edit returns
    // only after the dialog has closed.
    runModal(dialog, [&] { code(dialog); });
}

} // namespace

class TestZipfileComment : public QObject {
    Q_OBJECT

    std::unique_ptr<MainWindowStub> main;

private slots:
    void init() { main = freshProgram(); }
    void cleanup() { main.reset(); }

    void showsTheCommentAndEnablesUpdateOnChange() {
        const QString zip = freshFolder() + "\\notes.zip";
        makeArchive(zip, "Line one\r\nLine two\r\n\r\nLast");
        main->engine.setArchivePath(zip);
        ZipfileComment dialog(nullptr, &main->engine);
        QCOMPARE(dialog.windowTitle(), QString("ZIP File Comment"));
        QCOMPARE(dialog.Frame1->title(), QString("The ZIP file currently contains this Comment:"));
        // The stored CR LF pairs appear as plain line breaks in the box.
        QCOMPARE(dialog.ZIPCommentText->toPlainText(), QString("Line one\nLine two\n\nLast"));
        QVERIFY(QFontInfo(dialog.ZIPCommentText->font()).fixedPitch());
        QCOMPARE(dialog.ZIPCommentText->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(dialog.ZIPCommentText->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        // Update starts disabled and is not the default button, so Enter in the box adds a line
        // instead of storing.
        QVERIFY(!dialog.Command1->isEnabled());
        QVERIFY(!dialog.Command1->isDefault());
        QCOMPARE(form_runtime::helpContextID(dialog.Frame1), 56);
        QCOMPARE(form_runtime::helpContextID(dialog.ZIPCommentText), 56);
        QCOMPARE(form_runtime::helpContextID(dialog.Command1), 57);
        QCOMPARE(form_runtime::helpContextID(dialog.Command2), 999);
        QVERIFY(dialog.windowFlags().testFlag(Qt::WindowContextHelpButtonHint));
        QVERIFY(!dialog.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
        QCOMPARE(dialog.pos(),
                 QPoint(form_runtime::twipsToPixels(1500), form_runtime::twipsToPixelsY(2130)));
        QTest::keyClick(dialog.ZIPCommentText, Qt::Key_X);
        QVERIFY(dialog.Command1->isEnabled());
        QTest::keyClick(dialog.ZIPCommentText, Qt::Key_Backspace);
        // Typing and then deleting brings the text back to the original, but Update stays enabled.
        // Any change at all enables it.
        QVERIFY(dialog.Command1->isEnabled()); // never disabled again
    }

    void noCommentShowsAnEmptyBox() {
        const QString zip = freshFolder() + "\\plain.zip";
        makeArchive(zip, "");
        main->engine.setArchivePath(zip);
        ZipfileComment dialog(nullptr, &main->engine);
        QCOMPARE(dialog.ZIPCommentText->toPlainText(), QString());
        QVERIFY(!dialog.Command1->isEnabled());
    }

    void updateStoresTheEditedText_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("typed"); // "\n" is the Enter key; "<clear>" empties the box
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("CR LF lines keep CR LF")
            << QByteArray("Release 2.1\r\nRead the notes") << "\nSecond edition"
            << QByteArray("Release 2.1\r\nRead the notes\r\nSecond edition");
        QTest::newRow("LF lines, as Info-ZIP writes them, keep LF")
            << QByteArray("one\ntwo\n") << "three" << QByteArray("one\ntwo\nthree");
        QTest::newRow("a new comment of several lines gets CR LF")
            << QByteArray() << "first\nsecond" << QByteArray("first\r\nsecond");
        QTest::newRow("deleting the whole comment removes it")
            << QByteArray("gone soon\r\n") << "<clear>" << QByteArray();
        QTest::newRow("accents and a no-break space stay as typed")
            << QByteArray("Gr\xc3\xbc\xc3\x9f\x65\xc2\xa0\x61us K\xc3\xb6ln") << " \xe2\x82\xac"
            << QByteArray("Gr\xc3\xbc\xc3\x9f\x65\xc2\xa0\x61us K\xc3\xb6ln \xe2\x82\xac");
    }
    void updateStoresTheEditedText() {
        QFETCH(QByteArray, before);
        QFETCH(QString, typed);
        QFETCH(QByteArray, after);
        const QString zip = freshFolder() + "\\c.zip";
        // For the "new comment" row, before is an empty QByteArray, which selects archive 0 (no
        // comment).
        makeArchive(zip, before);
        edit(main->engine, zip, [&](ZipfileComment &d) {
            QPlainTextEdit *box = d.ZIPCommentText;
            if (typed == "<clear>") {
                box->setFocus();
                // Ctrl+A selects everything and Delete removes it, leaving the box empty.
                QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClick(box, Qt::Key_Delete);
            } else {
                // New text goes after the existing comment, so the expected bytes are the old
                // comment followed by the typed part.
                box->moveCursor(QTextCursor::End);
                for (const QChar c : typed) {
                    if (c == '\n') {
                        QTest::keyClick(box, Qt::Key_Return);
                    } else {
                        // Each character is sent as text with Key_unknown, so the accented and
                        // euro characters reach the box without a key code of their own.
                        QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(c),
                                            Qt::NoModifier);
                    }
                }
            }
            // Update closes the dialog after a successful store, which ends edit's modal loop.
            QTest::mouseClick(d.Command1, Qt::LeftButton);
        });
        QCOMPARE(storedComment(zip), after);
        // Info-ZIP shows the same lines (it writes them with its own line ends).
        QCOMPARE(unzipComment(zip).trimmed(), QByteArray(after).replace("\r\n", "\n").trimmed());
        // A successful store must show no message box at all.
        QCOMPARE(main->unexpectedBoxes.boxes().size(), 0);
        // Opening the editor again shows the stored text.
        ZipfileComment again(nullptr, &main->engine);
        // commentToStore gives the box's text as it would be written, so its UTF-8 must equal the
        // stored bytes. The line-end style is among the bytes compared.
        QCOMPARE(again.commentToStore().toUtf8(), after);
    }

    void leavingWithoutUpdateStoresNothing_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("Cancel") << "cancel";
        QTest::newRow("Esc") << "escape";
        QTest::newRow("close box") << "close";
    }
    void leavingWithoutUpdateStoresNothing() {
        QFETCH(QString, how);
        const QString zip = freshFolder() + "\\keep.zip";
        makeArchive(zip, "original");
        // Bytes are taken before the dialog opens, so any write at all, even of the same comment,
        // would show up as a difference.
        const QByteArray bytes = fileBytes(zip);
        edit(main->engine, zip, [&](ZipfileComment &d) {
            QTest::keyClicks(d.ZIPCommentText, "changed ");
            // Update is enabled, so the only thing preventing a store is how the dialog is left.
            QVERIFY(d.Command1->isEnabled());
            if (how == "cancel") {
                QTest::mouseClick(d.Command2, Qt::LeftButton);
            } else if (how == "escape") {
                QTest::keyClick(d.ZIPCommentText, Qt::Key_Escape);
            } else {
                d.close();
            }
        });
        QCOMPARE(fileBytes(zip), bytes);
    }

    void theLengthLimit() {
        const QString zip = freshFolder() + "\\long.zip";
        makeArchive(zip, "short");
        const QByteArray bytes = fileBytes(zip);
        // The euro sign takes 3 bytes in UTF-8, so 21845 × 3 = 65,535, the largest comment a ZIP
        // end record can hold. Adding "a" makes 65,536, one byte too many.
        const QString fits = QString(21845, QChar(0x20ac)); // 65,535 bytes in UTF-8
        form_runtime::MsgBoxHook boxes;
        // Queues the OK answer for the one expected warning box.
        boxes.answer(vb::vbOK);
        edit(main->engine, zip, [&](ZipfileComment &d) {
            d.ZIPCommentText->setPlainText(fits + "a");
            QTest::mouseClick(d.Command1, Qt::LeftButton);
            // isVisible still true proves the refusal happened while the modal loop was running.
            QVERIFY(d.isVisible()); // refused: the dialog stays for the text to be shortened
            QCOMPARE(boxes.boxes().size(), 1);
            QCOMPARE(boxes.boxes()[0].text,
                     QString("The comment is too long: a ZIP file can hold at most 65,535 bytes "
                             "of comment, and this one needs 65,536. Shorten it and click "
                             "Update again."));
            QCOMPARE(boxes.boxes()[0].icon(), int(vb::vbExclamation));
            QCOMPARE(fileBytes(zip), bytes);
            d.ZIPCommentText->setPlainText(fits);
            // The fitting text is stored, which closes the dialog. The box count stays at 1, so no
            // second warning is shown.
            QTest::mouseClick(d.Command1, Qt::LeftButton);
        });
        QCOMPARE(storedComment(zip), fits.toUtf8());
        QCOMPARE(boxes.boxes().size(), 1);
    }

    void aCommentOnAnArchiveThatDoesNotExistYet() {
        // No archive is copied in, so the file does not exist when the dialog opens.
        const QString zip = freshFolder() + "\\new.zip";
        edit(main->engine, zip, [&](ZipfileComment &d) {
            QTest::keyClicks(d.ZIPCommentText, "made before any file");
            QTest::mouseClick(d.Command1, Qt::LeftButton);
        });
        QCOMPARE(storedComment(zip), QByteArray("made before any file"));
        // The archive is created holding only the comment, with no entries.
        QCOMPARE(main->engine.EntryCount(), 0);
    }

    void aFullDiskIsReported() {
        const QString folder = freshFolder("FULL");
        const QString mount = hostOf(folder);
        QProcess m;
        // A 1 MB tmpfs is mounted on the test folder. Mounting needs root, so elsewhere the test
        // is skipped.
        m.start("mount", {"-t", "tmpfs", "-o", "size=1m", "tmpfs", mount});
        if (!m.waitForFinished(10000) || m.exitCode() != 0) {
            QSKIP("cannot mount a small tmpfs here (needs root)");
        }
        // An archive of 700 KB: no room for the rewritten copy beside it.
        QByteArray data(700000, '\0');
        // The loop fills the data with bytes from a linear congruential generator. With -0 the
        // data is stored as is, so the archive is about 700 KB and a second copy cannot fit in 1
        // MB.
        quint32 x = 1;
        for (char &c : data) {
            x = x * 1103515245u + 12345u;
            c = char(x >> 24);
        }
        const QString outside = freshFolder();
        writeFile(outside + "\\data.bin", data);
        QProcess z;
        z.setWorkingDirectory(hostOf(outside));
        z.start("zip", {"-q", "-0", "full.zip", "data.bin"});
        const QString zip = folder + "\\full.zip";
        // The archive is built outside the small mount and then copied in, so building it never
        // runs out of room.
        const bool zipped = z.waitForFinished(30000) && z.exitCode() == 0 &&
                            QFile::copy(hostOf(outside + "\\full.zip"), hostOf(zip));
        const QByteArray bytes = fileBytes(zip);
        form_runtime::MsgBoxHook boxes;
        if (zipped) {
            boxes.answer(vb::vbOK);
            edit(main->engine, zip, [&](ZipfileComment &d) {
                QTest::keyClicks(d.ZIPCommentText, "no room for this");
                QTest::mouseClick(d.Command1, Qt::LeftButton);
            });
        }
        // The archive is read before unmounting, because after the umount its folder no longer
        // shows the tmpfs contents.
        const QByteArray after = fileBytes(zip);
        // Unmounting comes before the checks, since a failed QVERIFY or QCOMPARE returns at once
        // and would leave the tmpfs mounted.
        QProcess::execute("umount", {mount});
        QVERIFY(zipped);
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes()[0].text, QString("Disk full while updating."));
        // The failed store must leave the original archive byte for byte.
        QCOMPARE(after, bytes);
    }

    void failuresAreReported_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("damaged archive")
            << "damaged"
            << "The archive file is corrupted. Try using the Fix option on it.";
        QTest::newRow("read-only archive")
            << "read-only"
            << "Could not access the ZIP file or one of the files to process.";
        QTest::newRow("split set")
            << "split"
            << "Cannot work on multiple-disk archives when not in Multidisk mode.";
        QTest::newRow("folder gone")
            << "no folder"
            << "Could not access the ZIP file or one of the files to process.";
    }
    void failuresAreReported() {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        const QString folder = freshFolder();
        QString zip = folder + "\\x.zip";
        if (kind == "damaged") {
            makeArchive(zip, "was here");
            QByteArray z = fileBytes(zip);
            // Keeps only 10 bytes past the first central directory signature. This cuts the
            // directory short and drops the end record.
            z.truncate(z.indexOf(QByteArray("PK\x01\x02", 4)) + 10);
            writeFile(zip, z);
        } else if (kind == "read-only") {
            makeArchive(zip, "was here");
            // Removing every write permission makes the store fail when it tries to open the
            // archive.
            QFile::setPermissions(hostOf(zip), QFile::ReadOwner | QFile::ReadGroup);
        } else if (kind == "split") {
            QByteArray big(150000, '\0');
            for (int i = 0; i < big.size(); ++i) {
                // Fills the data with varied bytes. The archive is then stored with -0 and split
                // into 64 KB pieces, so 150,000 bytes need more than one piece and x.z01 must
                // exist.
                big[i] = char((i * 7919) >> 3);
            }
            writeFile(folder + "\\big.bin", big);
            QProcess p;
            p.setWorkingDirectory(hostOf(folder));
            p.start("zip", {"-q", "-0", "-s", "64k", "x.zip", "big.bin"});
            QVERIFY(p.waitForFinished(30000) && p.exitCode() == 0);
            QVERIFY(QFile::exists(hostOf(folder + "\\x.z01")));
        } else {
            // The parent folder "gone" is never created, so even creating the archive fails.
            zip = folder + "\\gone\\x.zip";
        }
        const QByteArray bytes = fileBytes(zip);
        form_runtime::MsgBoxHook boxes;
        boxes.answer(vb::vbOK);
        edit(main->engine, zip, [&](ZipfileComment &d) {
            QTest::keyClicks(d.ZIPCommentText, "new comment");
            QTest::mouseClick(d.Command1, Qt::LeftButton);
        });
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes()[0].text, text);
        QCOMPARE(boxes.boxes()[0].icon(), int(vb::vbCritical));
        // For every kind of failure, the file is unchanged. For "no folder", both sides are empty
        // because the file cannot be read.
        QCOMPARE(fileBytes(zip), bytes);
        // Gives the owner write permission back, so the read-only case does not leave a read-only
        // file behind.
        QFile::setPermissions(hostOf(zip), QFile::ReadOwner | QFile::WriteOwner);
    }
};

QTEST_MAIN(TestZipfileComment)
#include "tst_ZipfileComment.moc"
