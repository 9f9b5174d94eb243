// Figures for the main window's large-list paths:
//   window_bench [entries]   (default 100000)
// Writes an archive of that many entries (Python's zipfile), then, in one run: `unzip -l` of it,
// opening and listing it in the real window, a numeric sort (Size), a text sort (Filename), the
// resident memory of the listed window, and deleting every entry from the window (all rows
// selected, the question answered Yes; then the same with `zip -d` of the same names). Runs on
// the offscreen platform in its own prefix.
#include "archive_window/Mainform.h"
#include "core/ZipDeclare.h"
#include "form_runtime/MsgBox.h"
#include "platform/WinPath.h"
#include "zip_engine/ZipEngine.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace {

// Reads the VmRSS line of /proc/self/status, such as "VmRSS:   123456 kB": mid(6) and trimmed()
// leave "123456 kB", and the first word gives 123456. It returns -1 when the file cannot be opened
// or has no such line.
qint64 residentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').first().toLongLong();
        }
    }
    return -1;
}

// The fixed seed gives the same names and sizes on every call, so the second archive written for
// zip -d holds the same names the window deleted. For n = 100000 and i = 3 the name is
// dir003/sub/file023757.txt, since 3 * 7919 = 23757. The result is false when python3 does not
// finish within ten minutes or exits non-zero.
bool writeArchive(const QString &path, int entries) {
    const QString script =
        QStringLiteral("import sys, zipfile, random\n"
                       "random.seed(5)\n"
                       "n = int(sys.argv[2])\n"
                       "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_STORED) as z:\n"
                       "    for i in range(n):\n"
                       "        size = random.randint(0, 400)\n"
                       "        z.writestr('dir%03d/sub/file%06d.txt' % (i % 500, (i * 7919) % n), "
                       "b'x' * size)\n");
    QProcess p;
    p.start(QStringLiteral("python3"),
            {QStringLiteral("-c"), script, path, QString::number(entries)});
    return p.waitForFinished(600000) && p.exitCode() == 0;
}

} // namespace

int main(int argc, char *argv[]) {
    // Both variables are set before QApplication is built, so the window needs no display and
    // works in its own temporary prefix.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir prefix;
    qputenv("BRANNOWAY_PREFIX", prefix.path().toLocal8Bit());
    QApplication app(argc, argv);
    // std::atoi gives 0 for an argument that is not a number, which makes an empty archive.
    const int entries = argc > 1 ? std::atoi(argv[1]) : 100000;
    QTemporaryDir work;
    const QString host = work.filePath(QStringLiteral("big.zip"));
    std::printf("writing an archive of %d entries...\n", entries);
    if (!writeArchive(host, entries)) {
        std::fprintf(stderr, "cannot write the archive (python3 needed)\n");
        return 1;
    }

    // The baseline: unzip's output is read and dropped after it finishes, and the timing covers
    // the whole run.
    QElapsedTimer clock;
    clock.start();
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-l"), host});
    unzip.waitForFinished(600000);
    unzip.readAllStandardOutput();
    const qint64 unzipMs = clock.elapsed();

    Mainform::programEnder() = [](int) {};
    Mainform window;
    // The window starts with an empty command line, whatever the bench itself was given.
    window.CommandLine.clear();
    window.show();
    // Pending events are handled first, so the "before" reading covers the shown, empty window.
    QCoreApplication::processEvents();
    const qint64 before = residentKiB();

    clock.restart();
    // OpenZipFile takes a Windows path. Processing events afterwards counts any queued work of the
    // listing in listMs.
    window.OpenZipFile(platform::toWindowsPath(host));
    QCoreApplication::processEvents();
    const qint64 listMs = clock.elapsed();
    const int rows = window.ListView1Items->rowCount();
    const qint64 listed = residentKiB();

    clock.restart();
    // The first click on Size sorts ascending and the second, on the same header, descending. Each
    // click is delivered synchronously, so the elapsed time includes the sort.
    QTest::mouseClick(window.Size, Qt::LeftButton);
    const qint64 numericMs = clock.elapsed();
    clock.restart();
    QTest::mouseClick(window.Size, Qt::LeftButton);
    const qint64 numericDescMs = clock.elapsed();
    clock.restart();
    QTest::mouseClick(window.Filename, Qt::LeftButton);
    const qint64 textMs = clock.elapsed();
    clock.restart();
    QTest::mouseClick(window.Path, Qt::LeftButton);
    const qint64 pathMs = clock.elapsed();

    // Deleting everything from the window: the list of the selected names, the engine's
    // delete and the re-listing.
    clock.restart();
    window.MNUSelect_all_Click();
    const qint64 selectMs = clock.elapsed();
    clock.restart();
    // The names come back separated by CR characters, with backslashes as separators; the zip -d
    // step below relies on this form.
    const QString names = window.selectedSpecList(nullptr);
    const qint64 namesMs = clock.elapsed();
    qint64 deleteMs = -1;
    {
        // The hook lives only for this block. While it lives, message texts go to stderr and the
        // question is answered Yes.
        form_runtime::MsgBoxHook boxes(
            [](const QString &message) { std::fprintf(stderr, "%s\n", qPrintable(message)); });
        boxes.answer(vb::vbYes);
        clock.restart();
        window.MNUDelete_Click();
        QCoreApplication::processEvents();
        deleteMs = clock.elapsed();
    }
    const int rowsLeft = window.ListView1Items->rowCount();
    // zip -d of the same names (one a line, "/" form) from a fresh copy of the archive.
    const QString copy = work.filePath(QStringLiteral("copy.zip"));
    qint64 zipMs = -1;
    // The fresh archive is written before the clock restarts, so only zip's own work is timed.
    if (writeArchive(copy, entries)) {
        QProcess zip;
        clock.restart();
        zip.start(QStringLiteral("zip"),
                  {QStringLiteral("-d"), QStringLiteral("-q"), copy, QStringLiteral("-@")});
        zip.waitForStarted();
        // zip -@ reads one name per line from stdin. "dir000\sub\a.txt" CR "dir001\sub\b.txt"
        // becomes "dir000/sub/a.txt" LF "dir001/sub/b.txt".
        zip.write(QString(names)
                      .replace(QLatin1Char('\\'), QLatin1Char('/'))
                      .replace(QChar(13), QLatin1Char('\n'))
                      .toUtf8());
        zip.closeWriteChannel();
        zip.waitForFinished(-1);
        // zip has no timeout. A failing zip leaves -1, and the ratio below then prints 0.
        zipMs = zip.exitCode() == 0 ? clock.elapsed() : -1;
    }

    std::printf("entries listed            %d of %d\n", rows, entries);
    std::printf("unzip -l                  %6lld ms\n", (long long)unzipMs);
    std::printf("open and list (window)    %6lld ms   (%.2f x unzip -l)   goal <= 1500 ms\n",
                (long long)listMs, unzipMs > 0 ? double(listMs) / double(unzipMs) : 0.0);
    std::printf("numeric sort, Size asc    %6lld ms   goal <= 500 ms\n", (long long)numericMs);
    std::printf("numeric sort, Size desc   %6lld ms   goal <= 500 ms\n", (long long)numericDescMs);
    std::printf("text sort, Filename       %6lld ms   goal <= 500 ms\n", (long long)textMs);
    std::printf("text sort, Path           %6lld ms   goal <= 500 ms\n", (long long)pathMs);
    // KiB are divided by 1024 with integer division, so an unreadable value of -1 prints as 0 MiB.
    std::printf("resident memory           %6lld MiB listed (%lld MiB before)   goal < 300 MiB\n",
                (long long)(listed / 1024), (long long)(before / 1024));
    std::printf("select all (window)        %6lld ms\n", (long long)selectMs);
    std::printf("list of selected names    %6lld ms\n", (long long)namesMs);
    std::printf("delete all (window)       %6lld ms   (%d rows left; selection, names, "
                "DeleteEntries, re-listing)\n",
                (long long)deleteMs, rowsLeft);
    std::printf("zip -d of the same names  %6lld ms   (%.3f x)\n", (long long)zipMs,
                zipMs > 0 ? double(deleteMs) / double(zipMs) : 0.0);
    std::printf("status line               %s\n", qPrintable(window.StatusText));
    // The exit code is 0 only when every entry was listed and every row was deleted, and 2
    // otherwise; 1 means the archive could not be written.
    return rows == entries && rowsLeft == 0 ? 0 : 2;
}
