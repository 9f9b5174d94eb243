#pragma once

#include "form_runtime/DialogSupport.h"

#include <QString>

class QGroupBox;
class QPlainTextEdit;
class QPushButton;
class ZipEngine;

/**
 * The archive comment editor ("ZIP File Comment"): shows the comment of the engine's archive
 * and stores the edited text back.
 *
 * Load fills the box with the engine's ArchiveComment; Update stays disabled until the text
 * changes and is never disabled again. Update takes the text, closes the dialog, processes the
 * pending window messages (so the dialog is gone before the engine works) and stores the text as
 * the archive's comment; a result above 0 is shown by ShowZipError with "updating", and the
 * comment stays as it was. A text longer than the 65,535 bytes a ZIP comment can hold (counted
 * as stored: UTF-8, after the line ends are put back) is refused with a message and the dialog
 * stays open. Cancel, Esc and the close box store nothing.
 *
 * Line ends: the box shows lines; the stored text uses the line end the comment had (CR LF,
 * LF or CR), CR LF for a comment that had none, so an unchanged line keeps its bytes.
 *
 * The opener locks its window around the editor (storing the comment raises the engine's
 * progress events); the busy animation rests while the editor is open (BusyAnimation false) and
 * runs again while Update stores the comment.
 *
 * Opens at its designed place on the screen (1500, 2130 twips); What's This help on its
 * controls (topics 56, 57, 999 on Cancel).
 */
class ZipfileComment : public form_runtime::FormDialog {
    Q_OBJECT
public:
    /// engine null: core::ZipDeclare.MainXz.
    explicit ZipfileComment(QWidget *parent = nullptr, ZipEngine *engine = nullptr);
    ~ZipfileComment() override;

    QGroupBox *Frame1 = nullptr;
    QPlainTextEdit *ZIPCommentText = nullptr;
    QPushButton *Command1 = nullptr; ///< Update
    QPushButton *Command2 = nullptr; ///< Cancel

    void Form_Load();
    void ZIPCommentText_Change();
    void Command1_Click();
    void Command2_Click();

    /// The text of the box as it would be stored (line ends put back).
    QString commentToStore() const;

    /// The most bytes a ZIP archive's comment can hold.
    static constexpr int MaxCommentBytes = 0xffff;
    /// Designed place on the screen, twips.
    static constexpr int DesignLeft = 1500;
    static constexpr int DesignTop = 2130;

private:
    ZipEngine *m_engine;
    QString m_lineEnd;
};
