// Opening, listing and closing archives, and the summary line.
#include "archive_window/Mainform.h"

#include "archive_window/TextHelpers.h"
#include "core/ZipDeclare.h"
#include "form_runtime/MsgBox.h"
#include "form_runtime/Runtime.h"
#include "platform/FileSystem.h"
#include "platform/Guard.h"
#include "zip_engine/ZipEngine.h"

#include <QLabel>
#include <QPushButton>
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

} // namespace

void Mainform::Open_zip() {
    auto &zd = core::ZipDeclare;
    guarded([&] { EnableControls(false); });
    QString path;
    guarded([&] { path = core::ChooseZipFile(0); });
    if (path.isEmpty()) {
        guarded([&] { EnableControls(true); });
        return;
    }
    guarded([&] { MainXz->setArchivePath(path); });
    guarded([&] { UpdateFileHistory(path); });
    setWindowTitle(QStringLiteral("Brannoway - ") + path.toUpper());
    guarded([&] { ListZipContents(QStringLiteral("Opening")); });
    guarded([&] { zd.LastOpenFileName = MainXz->ArchivePath(); });
    guarded([&] { EnableControls(true); });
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
    guarded([&] { EnableControls(false); });
    // A listing that fails (an unready drive) counts as found: the archive is then opened.
    bool exists = true;
    guarded([&] { exists = !platform::Dir(path, platform::vbNormal).isEmpty(); });
    if (exists) {
        guarded([&] { MainXz->setArchivePath(path); });
        setWindowTitle(QStringLiteral("Brannoway - ") + path.toUpper());
        guarded([&] { zd.LastOpenFileName = MainXz->ArchivePath(); });
        guarded([&] { ListZipContents(QStringLiteral("Opening")); });
    } else {
        int answer = vb::vbNo;
        guarded([&] {
            answer = form_runtime::MsgBox(
                QStringLiteral("ZIP File ") + path + QStringLiteral(" no longer exists.") +
                    QStringLiteral("\r") +
                    QStringLiteral("Do you want to Create it as a New ZIP File?"),
                vb::vbYesNo);
        });
        if (answer == vb::vbYes) {
            zd.ListedEntryCount = 0;
            zd.ListedPackedSize = 0;
            zd.ListedTotalSize = 0;
            ListView1Items->clear();
            guarded([&] { MainXz->setArchivePath(path); });
            setWindowTitle(QStringLiteral("Brannoway - ") + path.toUpper());
            guarded([&] { ShowZipSummary(); });
        }
    }
    guarded([&] { EnableControls(true); });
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

void Mainform::listingPump(bool force) {
    if (!force && m_pumpClock.isValid() && m_pumpClock.elapsed() < ListingPumpIntervalMs) {
        return;
    }
    applyPathColumnWidth();
    Reset_Focus();
    processPendingMessages();
    m_pumpClock.restart();
}

void Mainform::ListZipContents(const QString &activity) {
    auto &zd = core::ZipDeclare;
    guarded([&] { EnableControls(false); });
    zd.ListedEntryCount = 0;
    zd.ListedTotalSize = 0;
    zd.ListedPackedSize = 0;
    SortColumn = 0;
    ListView1Items->clear();
    m_pathColumnTwips = PathColumnTwips;
    applyPathColumnWidth();
    zd.ListingCounter = 0;
    zd.SetupFound = false;
    guarded([&] { zd.ListingTotal = MainXz->EntryCount(); });
    ListView1->hide();
    int code = 0;
    if (zd.ListingTotal > 0) {
        m_pumpClock.invalidate();
        guarded([&] { code = MainXz->EnumerateEntries(); });
    }
    ListView1Items->flush();
    applyPathColumnWidth();
    if (ListSorted) {
        // The list keeps its own sort order for the rows it receives.
        ListView1Items->sortByText(ListSortKey, ListSortOrder == 1);
    }
    ListView1->show();
    StatusPanel->setText(StatusText);
    if (code > 0) {
        guarded([&] { core::ShowZipError(code, activity); });
    }
    guarded([&] { ShowZipSummary(); });
    guarded([&] { EnableControls(true); });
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
    row.text[0] = name;
    row.text[1] = Commas(QString::number(Size));
    row.text[2] = Commas(QString::number(PSize));
    row.text[3] = QString::number(Ratio);
    row.text[4] = folder;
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
    QString archive;
    guarded([&] { archive = MainXz->ArchivePath(); });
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
    guarded([&] { MainXz->setArchivePath(QString()); });
    ListView1Items->clear();
    m_pathColumnTwips = PathColumnTwips;
    applyPathColumnWidth();
    StatusText = QStringLiteral("Ready");
    setWindowTitle(QStringLiteral("Brannoway"));
    zd.SetupFound = false;
    guarded([&] { EnableControls(true); });
    guarded([&] { ShowZipSummary(); });
    Reset_Focus();
}
