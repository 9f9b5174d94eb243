// Opening, listing and closing archives, and the summary line.
#include "archive_window/Mainform.h"

#include "archive_window/TextHelpers.h"
#include "core/ArchiveTitle.h"
#include "core/ZipDeclare.h"
#include "downloads/BrowseDownload.h"
#include "form_runtime/MsgBox.h"
#include "form_runtime/Runtime.h"
#include "platform/FileSystem.h"
#include "platform/Guard.h"
#include "zip_engine/ZipEngine.h"

#include <QAbstractItemDelegate>
#include <QLabel>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>
#include <cmath>

using platform::guarded;

namespace {

// Listing events come at a very high rate on large archives; the window's messages are
// processed at most this often (the status line keeps every entry's text, and the last one is
// always shown).
constexpr qint64 ListingPumpIntervalMs = 8;

constexpr int PathColumn = 4;
constexpr int PathColumnTwips = 840;
// Designed width of the Size and Packed columns.
constexpr int NumberColumnTwips = 1020;

} // namespace

bool Mainform::isEmptyFile(const QString &path) {
    qint64 size = -1;
    platform::silently([&] {
        if (platform::FileExists(path)) {
            size = platform::FileLen(path);
        }
    });
    return size == 0;
}

int Mainform::archivePathProblem(const QString &path) {
    switch (platform::pathKind(path)) {
    case platform::PathKind::File:
        return 0;
    case platform::PathKind::Missing:
        return ZipEngine::ArchiveMissing;
    case platform::PathKind::Folder:
    case platform::PathKind::Other:
        break;
    }
    return ZipEngine::CannotAccess;
}

namespace {

// Whether the archive at path is read by the engine: every file there is, so that a file that
// is no archive, or a damaged one, brings the engine's message even when EntryCount finds no
// entry in it. A missing file (an archive still to be made) and a 0-byte file (the empty
// document a desktop makes as a new file) list as archives without entries.
bool isListable(const QString &path) {
    return platform::FileExists(path) && !Mainform::isEmptyFile(path);
}

} // namespace

void Mainform::Open_zip() {
    EnableControls(false);
    const QString path = core::ChooseZipFile(0);
    if (path.isEmpty()) {
        EnableControls(true);
        return;
    }
    // The dialog lists what is no archive file too (a named pipe): the engine never sees it.
    if (const int problem = archivePathProblem(path)) {
        core::ShowZipError(problem, QStringLiteral("Opening"));
        EnableControls(true);
        return;
    }
    UpdateFileHistory(path);
    openArchive(path);
    core::ZipDeclare.LastOpenFileName = MainXz->ArchivePath();
    EnableControls(true);
}

void Mainform::Open_button_Click() {
    Command1->setFocus();
    if (WhatsThisClicked(Open_button)) {
        return;
    }
    processPendingMessages();
    Open_zip();
}

void Mainform::openf_Click() {
    Open_zip();
}

void Mainform::OpenZipFile(const QString &path) {
    auto &zd = core::ZipDeclare;
    EnableControls(false);
    // A listing that fails (an unready drive) counts as found: the archive is then opened.
    bool exists = true;
    guarded([&] { exists = !platform::Dir(path, platform::vbNormal).isEmpty(); });
    // A folder or a named pipe of that name is there, but no archive file: it cannot be opened,
    // and no archive can be made in its place. The archive open before stays open.
    if (archivePathProblem(path) == ZipEngine::CannotAccess) {
        core::ShowZipError(ZipEngine::CannotAccess, QStringLiteral("Opening"));
        EnableControls(true);
        return;
    }
    if (exists) {
        zd.LastOpenFileName = path;
        openArchive(path);
    } else {
        const int answer =
            form_runtime::MsgBox(QStringLiteral("ZIP File ") + path +
                                     QStringLiteral(" no longer exists.") + QStringLiteral("\r") +
                                     QStringLiteral("Do you want to Create it as a New ZIP File?"),
                                 vb::vbYesNo);
        if (answer == vb::vbYes) {
            zd.ListedEntryCount = 0;
            zd.ListedPackedSize = 0;
            zd.ListedTotalSize = 0;
            ListView1Items->clear();
            MainXz->setArchivePath(path);
            setWindowTitle(core::archiveWindowTitle(path));
            ShowZipSummary();
        }
    }
    EnableControls(true);
}

void Mainform::BrowseDL_Click() {
    auto &zd = core::ZipDeclare;
    zd.DownloadedZipToOpen.clear();
    bracketed([&] {
        guarded([&] {
            BrowseDownload browser(this);
            browser.exec();
        });
    });
    if (!zd.DownloadedZipToOpen.isEmpty()) {
        OpenZipFile(zd.DownloadedZipToOpen);
    }
}

void Mainform::History_Click(int index) {
    if (index >= 1 && index <= 4) {
        OpenZipFile(HistoryFiles[index - 1]);
    }
}

void Mainform::applyPathColumnWidth() {
    const int pixels = form_runtime::twipsToPixels(m_pathColumnTwips);
    if (ListView1->columnWidth(PathColumn) != pixels) {
        ListView1->setColumnWidth(PathColumn, pixels);
    }
}

void Mainform::fitNumberColumns() {
    // The Size and Packed columns are as wide as designed, or as wide as their largest number
    // needs: sizes are always shown in full, never cut short. The sort buttons above the list
    // are its column headers and move along.
    QStyleOptionViewItem option;
    option.initFrom(ListView1);
    option.font = ListView1->font();
    option.fontMetrics = QFontMetrics(option.font);
    option.widget = ListView1;
    for (const int column : {1, 2}) {
        int width = form_runtime::twipsToPixels(NumberColumnTwips);
        const int row = ListView1Items->rowOfLargest(column);
        if (row >= 0) {
            const QSize needed =
                ListView1->itemDelegate()->sizeHint(option, ListView1Items->index(row, column));
            width = std::max(width, needed.width());
        }
        if (ListView1->columnWidth(column) != width) {
            ListView1->setColumnWidth(column, width);
        }
    }
    layoutSortButtons();
}

void Mainform::listingPump(bool force) {
    if (!force && m_pumpClock.isValid() && m_pumpClock.elapsed() < ListingPumpIntervalMs) {
        return;
    }
    applyPathColumnWidth();
    Reset_Focus();
    processPendingMessages();
    m_pumpClock.restart();
}

void Mainform::ListZipContents(const QString &activity, int shownCode) {
    auto &zd = core::ZipDeclare;
    EnableControls(false);
    zd.ListedEntryCount = 0;
    zd.ListedTotalSize = 0;
    zd.ListedPackedSize = 0;
    SortColumn = 0;
    ListView1Items->clear();
    m_pathColumnTwips = PathColumnTwips;
    applyPathColumnWidth();
    fitNumberColumns();
    zd.ListingCounter = 0;
    zd.SetupFound = false;
    zd.ListingTotal = MainXz->EntryCount();
    ListView1->hide();
    int code = 0;
    if (isListable(MainXz->ArchivePath())) {
        m_pumpClock.invalidate();
        guarded([&] { code = MainXz->EnumerateEntries(); });
    }
    ListView1Items->flush();
    applyPathColumnWidth();
    fitNumberColumns();
    if (ListSorted) {
        // The list keeps its own sort order for the rows it receives.
        ListView1Items->sortByText(ListSortKey, ListSortOrder == 1);
    }
    ListView1->show();
    StatusPanel->setText(StatusText);
    if (code > 0 && code != shownCode) {
        core::ShowZipError(code, activity);
    }
    ShowZipSummary();
    EnableControls(true);
}

void Mainform::MainXz_Listing(const QString &Filename, qint64 Size, qint64 PSize, int Ratio) {
    auto &zd = core::ZipDeclare;
    zd.ListingCounter += 1;
    StatusText = QStringLiteral("Listing ") + QString::number(zd.ListingCounter) +
                 QStringLiteral(" of ") + QString::number(zd.ListingTotal);
    listingPump(zd.ListingCounter >= zd.ListingTotal);

    const qsizetype cut = Filename.lastIndexOf(QLatin1Char('\\'));
    QString folder = cut < 0 ? QString() : Filename.left(cut);
    QString name = cut < 0 ? Filename : Filename.mid(cut + 1);
    if (name.isEmpty()) {
        name = QStringLiteral("<dir>");
    }
    folder = folder.trimmed();
    EntryListModel::Row row;
    row.name = name;
    row.size = Size;
    row.packed = PSize;
    row.ratio = Ratio;
    row.folder = folder;
    row.entry = Filename;
    if (folder.size() > 7) {
        m_pathColumnTwips = int(std::min<qsizetype>(120 * folder.size(), 1 << 24));
    }
    ListView1Items->appendPending(std::move(row));
    zd.ListedEntryCount += 1;
    zd.ListedTotalSize += Size;
    zd.ListedPackedSize += PSize;
    if (folder.isEmpty()) {
        const QString upper = name.trimmed().toUpper();
        if (upper == QLatin1String("SETUP.EXE") || upper == QLatin1String("INSTALL.EXE")) {
            zd.SetupFound = true;
        }
    }
}

void Mainform::ShowZipSummary() {
    auto &zd = core::ZipDeclare;
    const QString archive = MainXz->ArchivePath();
    if (archive.trimmed().isEmpty()) {
        StatusText = QStringLiteral("Ready");
    } else if (zd.ListedTotalSize <= 0 && zd.ListedEntryCount != 0) {
        StatusText = QString::number(zd.ListedEntryCount) + QStringLiteral(" Files  0 bytes");
    } else if (zd.ListedTotalSize <= 0) {
        StatusText = QStringLiteral(
            "No Files in this ZIP, click \"Add\" Or \"Add Whole Folder\" to add some");
    } else {
        const double quotient = double(zd.ListedPackedSize) / double(zd.ListedTotalSize);
        const qint64 ratio = 100 - qint64(std::floor(quotient * 100));
        StatusText = QString::number(zd.ListedEntryCount) + QStringLiteral(" Files. ") +
                     Commas(QString::number(zd.ListedTotalSize)) + QStringLiteral(" bytes. ") +
                     Commas(QString::number(zd.ListedPackedSize)) +
                     QStringLiteral(" bytes packed. Ratio ") + QString::number(ratio) +
                     QStringLiteral("%.");
    }
    Reset_Focus();
}

void Mainform::closef_Click() {
    auto &zd = core::ZipDeclare;
    MainXz->setArchivePath(QString());
    ListView1Items->clear();
    m_pathColumnTwips = PathColumnTwips;
    applyPathColumnWidth();
    fitNumberColumns();
    StatusText = QStringLiteral("Ready");
    setWindowTitle(QStringLiteral("Brannoway"));
    zd.SetupFound = false;
    EnableControls(true);
    ShowZipSummary();
    Reset_Focus();
}
