// Run-time error messages and ZIP result messages.
#include "core/UniError.h"
#include "core/ZipDeclare.h"
#include "form_runtime/MsgBox.h"
#include "platform/Guard.h"
#include "platform/RuntimeError.h"
#include "zip_engine/ZipEngine.h"

#include <QFile>
#include <QMap>
#include <QTest>

using namespace core;
using form_runtime::MsgBoxHook;

// Every test starts from a cleared ZipDeclare and catches message boxes through MsgBoxHook,
// queuing one vbOK answer for each box it expects.
class TestErrors : public QObject {
    Q_OBJECT

private slots:
    // Clearing ZipDeclare also resets MainXz, so a test that sets no engine really runs without
    // one, and a pointer to an engine from an earlier test does not survive.
    void init() { ZipDeclare = {}; }

    // The rows copy the table texts exactly, including odd spacing, case and punctuation, so any
    // tidying of a text fails; rows 3 and 521 are the first and last entries of the table.
    void reportErrorShowsTheFixedText_data() {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("text");
        QTest::newRow("3 first row") << 3 << "Return without GoSub";
        QTest::newRow("17 odd spacing") << 17 << "Can 't perform requested operation";
        QTest::newRow("53") << 53 << "File Not found";
        QTest::newRow("76") << 76 << "Path Not found";
        QTest::newRow("280 with semicolon")
            << 280 << "DDE channel not fully closed; awaiting response from foreign application";
        QTest::newRow("298 unchanged") << 298 << "System DLL 'dll' could not be loaded (Error 298)";
        QTest::newRow("382 quotes") << 382 << "'Item' property cannot be set at run time";
        QTest::newRow("424 lower case") << 424 << "object required";
        QTest::newRow("484 long")
            << 484
            << "Problem getting printer information from the system. Make sure the printer is "
               "set up correctly";
        QTest::newRow("521 last row") << 521 << "Can 't open Clipboard";
    }
    void reportErrorShowsTheFixedText() {
        QFETCH(int, number);
        QFETCH(QString, text);
        MsgBoxHook hook;
        hook.answer(vb::vbOK);
        // A listed number shows its text with the critical icon, a single OK button and the
        // application title.
        ReportError(number);
        QCOMPARE(hook.boxes().size(), 1);
        QCOMPARE(hook.boxes()[0].text, text);
        QCOMPARE(hook.boxes()[0].icon(), vb::vbCritical);
        QCOMPARE(hook.boxes()[0].buttonSet(), vb::vbOKOnly);
        QCOMPARE(hook.boxes()[0].title, form_runtime::applicationTitle());
    }

    // Every number from -1 to 600 against the message list of fixtures/core: the 123 listed
    // numbers show their text with the critical icon, every other number "Error Number n".
    void everyNumberShowsItsListedText() {
        // The fixture folder comes from an environment variable; if the file cannot be opened, the
        // failure message prints its name.
        QFile list(qEnvironmentVariable("BRANNOWAY_FIXTURES") +
                   QStringLiteral("/core/error_messages.txt"));
        QVERIFY2(list.open(QIODevice::ReadOnly | QIODevice::Text), qPrintable(list.fileName()));
        QMap<int, QString> texts;
        // Each line that is neither empty nor starting with # is a number, a tab and the text; a
        // missing tab or one in the first column fails, and a repeated number keeps its last text
        // because insert replaces.
        for (const QString &line : QString::fromUtf8(list.readAll()).split(u'\n')) {
            if (line.isEmpty() || line.startsWith(u'#')) {
                continue;
            }
            const qsizetype tab = line.indexOf(u'\t');
            QVERIFY2(tab > 0, qPrintable(line));
            texts.insert(line.left(tab).toInt(), line.mid(tab + 1));
        }
        // The count of 123 catches a truncated or wrongly formatted fixture before the sweep
        // starts.
        QCOMPARE(texts.size(), 123);
        MsgBoxHook hook;
        // -1 through 600 is 602 numbers, each giving exactly one box, hence the total of 602 at
        // the end; ReportErrorText is empty for unlisted numbers.
        for (int number = -1; number <= 600; ++number) {
            // An answer is queued on each pass so that every box has an OK waiting for it.
            hook.answer(vb::vbOK);
            ReportError(number);
            const auto &box = hook.boxes().last();
            const bool listed = texts.contains(number);
            QCOMPARE(box.text,
                     listed ? texts.value(number) : QStringLiteral("Error Number %1").arg(number));
            QCOMPARE(box.icon(), listed ? vb::vbCritical : vb::vbExclamation);
            QCOMPARE(box.buttonSet(), vb::vbOKOnly);
            QCOMPARE(ReportErrorText(number), listed ? texts.value(number) : QString());
        }
        QCOMPARE(hook.boxes().size(), 602);
    }

    // 0, negative numbers, gaps such as 4 and 50, and numbers above the last entry, 521, all fall
    // back to "Error Number n" with the exclamation icon.
    void reportErrorOfAnUnknownNumber_data() {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("text");
        QTest::newRow("4") << 4 << "Error Number 4";
        QTest::newRow("0") << 0 << "Error Number 0";
        QTest::newRow("negative") << -7 << "Error Number -7";
        QTest::newRow("between rows") << 50 << "Error Number 50";
        QTest::newRow("above the table") << 522 << "Error Number 522";
        QTest::newRow("large") << 31036 << "Error Number 31036";
    }
    void reportErrorOfAnUnknownNumber() {
        QFETCH(int, number);
        QFETCH(QString, text);
        MsgBoxHook hook;
        hook.answer(vb::vbOK);
        ReportError(number);
        QCOMPARE(hook.boxes().size(), 1);
        QCOMPARE(hook.boxes()[0].text, text);
        QCOMPARE(hook.boxes()[0].icon(), vb::vbExclamation);
        QCOMPARE(hook.boxes()[0].buttonSet(), vb::vbOKOnly);
    }

    void guardedStepsReportThroughReportError() {
        // With the reporter installed, an error raised inside platform::guarded becomes one
        // ReportError box with the Path Not found text, and guarded returns, so the next step
        // still runs.
        InstallErrorReporter();
        MsgBoxHook hook;
        hook.answer(vb::vbOK);
        bool second = false;
        platform::guarded([] { platform::raiseError(platform::vberr::PathNotFound); });
        platform::guarded([&] { second = true; });
        QVERIFY(second);
        QCOMPARE(hook.boxes().size(), 1);
        QCOMPARE(hook.boxes()[0].text, QStringLiteral("Path Not found"));
        // The reporter is reset so that later tests run without it.
        platform::setErrorReporter({});
    }

    // Codes -1, 0, 10, 30 and 140 show no box; 40 and 190 warn with the exclamation icon, and
    // every other row is critical. Unlisted codes such as 1, 155 and 32767 get a generic text
    // built around op, 110 and 160 share the corrupted-archive text, and 150 depends on the
    // engine's multi-volume mode.
    void showZipError_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("op");
        QTest::addColumn<bool>("multiVolume");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("icon");
        const int warning = vb::vbExclamation;
        const int error = vb::vbCritical;
        // The icon value 0 in the silent rows is never compared, because those rows return before
        // the icon check.
        QTest::newRow("-1") << -1 << "adding" << false << "" << 0;
        QTest::newRow("0") << 0 << "adding" << false << "" << 0;
        QTest::newRow("10") << 10 << "adding" << false << "" << 0;
        QTest::newRow("30") << 30 << "updating" << false << "" << 0;
        QTest::newRow("140") << 140 << "adding" << false << "" << 0;
        QTest::newRow("40") << 40 << "adding" << false << "Some files were skipped while adding."
                            << warning;
        QTest::newRow("100") << 100 << "Opening" << false << "Could not find the archive file."
                             << error;
        QTest::newRow("110") << 110 << "listing" << false
                             << "The archive file is corrupted. Try using the Fix option on it."
                             << error;
        QTest::newRow("160") << 160 << "extracting" << false
                             << "The archive file is corrupted. Try using the Fix option on it."
                             << error;
        QTest::newRow("120") << 120 << "extracting" << false
                             << "Ran out of memory while extracting." << error;
        QTest::newRow("150 single")
            << 150 << "adding" << false << "Disk full while adding." << error;
        QTest::newRow("150 multi-disk")
            << 150 << "adding" << true << "A full disk was inserted instead of an empty one."
            << error;
        QTest::newRow("180") << 180 << "adding" << false
                             << "Another application is currently performing a similar task. "
                                "Wait until the other application has completed its operation."
                             << error;
        QTest::newRow("190") << 190 << "Testing" << false << "The Testing operation was aborted."
                             << warning;
        QTest::newRow("200") << 200 << "Testing" << false << "Test failed - Errors in the archive."
                             << error;
        QTest::newRow("210") << 210 << "Testing" << false
                             << "No files ended up being tested in the archive." << error;
        QTest::newRow("240") << 240 << "adding" << false
                             << "The ZIPPACK.DLL or the ZIPUNPACK.DLL file could not be found."
                             << error;
        QTest::newRow("280") << 280 << "fixing" << false << "Problem with the temporary file."
                             << error;
        QTest::newRow("350") << 350 << "deleting" << false << "Attempt to remove parent directory."
                             << error;
        QTest::newRow("370") << 370 << "adding" << false
                             << "Names repeated in archive after discarding pathnames." << error;
        QTest::newRow("380") << 380 << "updating zip date" << false
                             << "Could not update the ZIP archive date. Archive only contains "
                                "directories or is empty."
                             << error;
        QTest::newRow("400") << 400 << "viewing" << false
                             << "Could not access the ZIP file or one of the files to process."
                             << error;
        QTest::newRow("410") << 410 << "Opening" << false
                             << "Cannot work on multiple-disk archives when not in Multidisk "
                                "mode."
                             << error;
        QTest::newRow("155 other") << 155 << "updating zip date" << false
                                   << "An error occured while updating zip date the specified "
                                      "files."
                                   << error;
        QTest::newRow("1 other") << 1 << "Testing" << false
                                 << "An error occured while Testing the specified files." << error;
        QTest::newRow("32767 other")
            << 32767 << "viewing" << false << "An error occured while viewing the specified files."
            << error;
    }
    void showZipError() {
        QFETCH(int, code);
        QFETCH(QString, op);
        QFETCH(bool, multiVolume);
        QFETCH(QString, text);
        QFETCH(int, icon);
        ZipEngine engine;
        engine.setMultiVolumeMode(multiVolume);
        // MainXz points at an engine local to this test, so it dangles once the test ends until
        // init clears ZipDeclare again.
        ZipDeclare.MainXz = &engine;
        MsgBoxHook hook;
        // An answer is queued only for rows that expect text, and the silent rows check that no
        // box was recorded.
        if (!text.isEmpty()) {
            hook.answer(vb::vbOK);
        }
        ShowZipError(code, op);
        if (text.isEmpty()) {
            QVERIFY(hook.boxes().isEmpty());
            return;
        }
        QCOMPARE(hook.boxes().size(), 1);
        QCOMPARE(hook.boxes()[0].text, text);
        QCOMPARE(hook.boxes()[0].icon(), icon);
        QCOMPARE(hook.boxes()[0].buttonSet(), vb::vbOKOnly);
        QCOMPARE(hook.boxes()[0].title, form_runtime::applicationTitle());
    }

    // The multi-volume mode is read when ShowZipError runs: the same code and op give the
    // multi-disk text first, then the single-disk text after the mode is switched off.
    void code150FollowsTheEngineAtTheMomentOfTheCall() {
        ZipEngine engine;
        ZipDeclare.MainXz = &engine;
        MsgBoxHook hook;
        hook.answer(vb::vbOK);
        hook.answer(vb::vbOK);
        engine.setMultiVolumeMode(true);
        ShowZipError(150, QStringLiteral("adding"));
        engine.setMultiVolumeMode(false);
        ShowZipError(150, QStringLiteral("adding"));
        QCOMPARE(hook.boxes()[0].text,
                 QStringLiteral("A full disk was inserted instead of an empty one."));
        QCOMPARE(hook.boxes()[1].text, QStringLiteral("Disk full while adding."));
    }

    // With MainXz null, code 150 first shows a critical "Object variable or With block variable
    // not set" box and then still shows the multi-disk text, so two answers are queued.
    void code150WithoutAnEngineReportsThenShowsTheMultiDiskText() {
        MsgBoxHook hook;
        hook.answer(vb::vbOK);
        hook.answer(vb::vbOK);
        ShowZipError(150, QStringLiteral("adding"));
        QCOMPARE(hook.boxes().size(), 2);
        QCOMPARE(hook.boxes()[0].text,
                 QStringLiteral("Object variable or With block variable not set"));
        QCOMPARE(hook.boxes()[0].icon(), vb::vbCritical);
        QCOMPARE(hook.boxes()[1].text,
                 QStringLiteral("A full disk was inserted instead of an empty one."));
    }

    // Code 200 shows its single box even though init left MainXz null.
    void otherCodesNeedNoEngine() {
        MsgBoxHook hook;
        hook.answer(vb::vbOK);
        ShowZipError(200, QStringLiteral("Testing"));
        QCOMPARE(hook.boxes().size(), 1);
    }
};

QTEST_MAIN(TestErrors)
#include "tst_errors.moc"
