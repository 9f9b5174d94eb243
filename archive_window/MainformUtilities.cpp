// The commands that work on a whole archive (test, fix, update date, the information box,
// multi-disk mode) and the opener of the comment editor.
#include "archive_window/Mainform.h"

#include "archive_window/TextHelpers.h"
#include "core/UniError.h"
#include "core/ZipDeclare.h"
#include "dialogs/ZipfileComment.h"
#include "form_runtime/Menus.h"
#include "form_runtime/MsgBox.h"
#include "form_runtime/Runtime.h"
#include "platform/FileSystem.h"
#include "platform/Guard.h"
#include "platform/WinPath.h"
#include "zip_engine/ZipEngine.h"

#include <QAction>
#include <QFile>
#include <QLabel>

using platform::guarded;

namespace {

const QChar CR(13);

// ---- The copy Fix keeps of a damaged archive ------------------------------------------------

// The first of name.bak, name.bak1, name.bak2 ... beside path that names nothing yet.
QString freeBackupName(const QString &path) {
    for (int n = 0;; ++n) {
        const QString candidate =
            path + QStringLiteral(".bak") + (n == 0 ? QString() : QString::number(n));
        if (!platform::FileExists(candidate) && !platform::FolderExists(candidate)) {
            return candidate;
        }
    }
}

// True when both files hold the same bytes (false when either cannot be read).
bool sameContent(const QString &a, const QString &b) {
    QFile fa, fb;
    QString hostA;
    QString hostB;
    if (!platform::silently([&] {
            hostA = platform::toHostPath(a);
            hostB = platform::toHostPath(b);
        }) ||
        !platform::openHostFile(fa, hostA, QIODevice::ReadOnly) ||
        !platform::openHostFile(fb, hostB, QIODevice::ReadOnly) || fa.size() != fb.size()) {
        return false;
    }
    constexpr qint64 Chunk = 1 << 20;
    while (!fa.atEnd()) {
        const QByteArray x = fa.read(Chunk);
        if (x.isEmpty() || x != fb.read(Chunk)) {
            return false;
        }
    }
    return true;
}

struct Backup {
    QString path;  ///< the copy; empty when none was needed (no file to copy)
    int error = 0; ///< the run-time error that stopped the copy; 0 when it was made
};

// Copies a damaged archive beside itself before a repair, so that nothing the repair leaves
// out is lost: an aggressive repair of the copy may still save it.
Backup keepOriginal(const QString &archive) {
    Backup backup;
    if (!platform::FileExists(archive)) {
        return backup; // the engine reports the missing archive
    }
    backup.error = platform::errorNumberOf([&] {
        backup.path = freeBackupName(archive);
        platform::FileCopy(archive, backup.path);
    });
    return backup;
}

/**
 * Test and Fix work on an archive chosen in the archive file dialog rather than on the open one:
 * the window is locked, the engine points at the chosen archive for the command and is given
 * the open one back afterwards, which is then listed again.
 */
class ChosenArchive {
public:
    /// Locks the window and asks for the archive (the file dialog in Test or Fix mode).
    ChosenArchive(Mainform &w, int dialogMode) : m_w(w) {
        w.EnableControls(false);
        guarded([&] { m_file = core::ChooseZipFile(dialogMode); });
        if (m_file.isEmpty()) {
            w.EnableControls(true);
            return;
        }
        m_saved = w.MainXz->ArchivePath();
        w.MainXz->setArchivePath(m_file);
    }
    /// The archive chosen; empty when the dialog was cancelled (the window is unlocked then).
    const QString &file() const { return m_file; }
    /// The closing steps: the gauges hidden, the finish text, the open archive given back and
    /// listed again, the window unlocked.
    void giveBack(const QString &finishText) {
        m_w.hideGauges();
        m_w.StatusPanel->setText(finishText);
        m_w.MainXz->setArchivePath(m_saved);
        if (!m_saved.trimmed().isEmpty()) {
            guarded([&] { m_w.ListZipContents(QStringLiteral("Opening")); });
        }
        m_w.EnableControls(true);
    }

private:
    Mainform &m_w;
    QString m_file;
    QString m_saved;
};

} // namespace

// ---- Test -------------------------------------------------------------------------------------

void Mainform::Test_Click() {
    ChosenArchive chosen(*this, 2);
    const QString &file = chosen.file();
    if (file.isEmpty()) {
        return;
    }
    StatusPanel->setText(QStringLiteral("Testing all files in ") + file + QStringLiteral("..."));
    int code = 0;
    guarded([&] { code = MainXz->VerifyArchive(); });
    guarded([&] {
        if (code == 0) {
            form_runtime::MsgBox(QStringLiteral("All files in the archive are OK."),
                                 vb::vbInformation);
        } else if (code == ZipEngine::SomeSkipped) {
            form_runtime::MsgBox(QStringLiteral("All files tested in the archive are OK.") + CR +
                                     QStringLiteral("(Some files were skipped)"),
                                 vb::vbInformation);
        } else {
            core::ShowZipError(code, QStringLiteral("Testing"));
        }
    });
    chosen.giveBack(QStringLiteral(" Finished testing files."));
}

// ---- Fix --------------------------------------------------------------------------------------

void Mainform::FixArchive(bool aggressive) {
    ChosenArchive chosen(*this, 3);
    const QString &file = chosen.file();
    if (file.isEmpty()) {
        return;
    }
    StatusPanel->setText(QStringLiteral(" Repairing ZIP archive..."));
    const Backup backup = keepOriginal(file);
    if (backup.error != 0) {
        guarded([&] {
            form_runtime::MsgBox(
                QStringLiteral("The specified ZIP file has not been fixed: a copy of the damaged "
                               "file could not be made as ") +
                    backup.path + QStringLiteral(" (") + core::ReportErrorText(backup.error) +
                    QStringLiteral("). Nothing was changed."),
                vb::vbCritical);
        });
    } else {
        int code = 0;
        guarded([&] { code = MainXz->RepairArchive(aggressive); });
        if (code != 0 && !backup.path.isEmpty() && sameContent(file, backup.path)) {
            // The damaged file is still there as it was: the copy would only be a duplicate.
            platform::silently([&] { platform::Kill(backup.path); });
        }
        guarded([&] {
            if (code == 0) {
                QString text = QStringLiteral("The specified ZIP file has been fixed.");
                if (!backup.path.isEmpty()) {
                    text += CR + QStringLiteral("The damaged original was kept as ") + backup.path +
                            QStringLiteral(".");
                }
                form_runtime::MsgBox(text, vb::vbInformation);
            } else if (code == ZipEngine::ArchiveCorrupted) {
                form_runtime::MsgBox(
                    QStringLiteral("The specified ZIP file is too corrupted to be fixed."),
                    vb::vbCritical);
            } else {
                core::ShowZipError(code, QStringLiteral("fixing"));
            }
        });
    }
    MainXz->setArchivePath(QString());
    chosen.giveBack(QStringLiteral(" Finished fixing files."));
}

void Mainform::FixNorm_Click() {
    FixArchive(false);
}

void Mainform::fixagg_Click() {
    FixArchive(true);
}

// ---- Update Date ------------------------------------------------------------------------------

void Mainform::MNUupddate_Click() {
    EnableControls(false);
    StatusText = QStringLiteral("Updating the ZIP date...");
    StatusPanel->setText(StatusText);
    int code = 0;
    guarded([&] { code = MainXz->StampArchiveDate(); });
    hideGauges();
    guarded([&] {
        if (code <= 0) {
            form_runtime::MsgBox(QStringLiteral("ZIP date has been updated."), vb::vbInformation);
        } else {
            core::ShowZipError(code, QStringLiteral("updating zip date"));
        }
    });
    ShowZipSummary();
    EnableControls(true);
}

// ---- Information ------------------------------------------------------------------------------

QString Mainform::archiveInformationText() const {
    const auto &zd = core::ZipDeclare;
    QString name;
    int entries = 0;
    name = MainXz->ArchivePath();
    entries = MainXz->EntryCount();
    return QStringLiteral("Filename: ") + name + CR + CR +
           QStringLiteral("Number of files stored: ") + QString::number(entries) + CR + CR +
           QStringLiteral("Total compressed size of the files: ") +
           Commas(QString::number(zd.ListedPackedSize)) + CR +
           QStringLiteral("Total uncompressed size of the files: ") +
           Commas(QString::number(zd.ListedTotalSize));
}

void Mainform::Picture1_DblClick() {
    guarded([&] { form_runtime::MsgBox(archiveInformationText(), vb::vbOKOnly); });
}

// ---- Multi-disk mode --------------------------------------------------------------------------

void Mainform::MNUmultidisk_m_Click() {
    const bool on = MainXz->MultiVolumeMode();
    MainXz->setMultiVolumeMode(!on);
    setMultiDiskLook(!on);
}

void Mainform::Multi_icon_Click() {
    if (IgnoreNextMultiClick) {
        IgnoreNextMultiClick = false;
        return;
    }
    if (WhatsThisClicked(Multi_icon)) {
        return;
    }
    if (!ControlsEnabled) {
        return;
    }
    const bool on = MainXz->MultiVolumeMode();
    auto menu = [this](const char *name, int index) { return Menu(QLatin1String(name), index); };
    if (on) {
        MainXz->setMultiVolumeMode(false);
        setMultiDiskLook(false);
        menu("MNUFix", 19)->setEnabled(true);
        QString archive;
        int entries = 0;
        archive = MainXz->ArchivePath();
        entries = MainXz->EntryCount();
        menu("MNUupddate", 11)->setEnabled(!archive.trimmed().isEmpty());
        menu("MNUUpdate", 10)->setEnabled(entries > 0);
        menu("MNUDelete", 9)->setEnabled(entries > 0);
    } else {
        MainXz->setMultiVolumeMode(true);
        setMultiDiskLook(true);
        for (auto [name, index] :
             {std::pair{"MNUUpdate", 10}, {"MNUDelete", 9}, {"MNUFix", 19}, {"MNUupddate", 11}}) {
            menu(name, index)->setEnabled(false);
        }
    }
}

// ---- The comment ------------------------------------------------------------------------------

void Mainform::MNUZIPComment_Click() {
    // Locked while the editor is open and while its Update stores the comment: storing it
    // rewrites the archive, whose progress events process messages, and no second command may
    // start another method on the engine meanwhile.
    EnableControls(false);
    SetAlwaysOnTop(false);
    guarded([&] {
        ZipfileComment editor(this, MainXz);
        editor.exec();
    });
    hideGauges();
    SetAlwaysOnTop(alwaysOnTopChecked());
    ShowZipSummary();
    EnableControls(true);
}
