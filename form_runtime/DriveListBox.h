#pragma once

/// @file
/// VB's drive list control on the drives of the emulated machine.

#include <QComboBox>
#include <QString>

namespace form_runtime {

/**
 * A drop-down list of the mapped drives (platform::drives()), as VB's DriveListBox shows them:
 * the letter in lower case with a colon ("a:", "c:"); a drive mapped onto another host folder
 * (like a network drive) also shows that folder in brackets ("z: [/]"). It starts on the
 * current drive (platform::CurDir()).
 *
 * Drive is the text of the chosen entry. Choosing an entry (the user, or setDrive()) raises
 * Change. Choosing a drive that is listed but not ready (a removable drive without medium) is
 * allowed, as in VB: the error comes when the program uses the drive (DirListBox::setPath()
 * raises 68), and the list keeps showing the chosen drive so that the program can name it in
 * its message and set it back.
 *
 * The list is read again by refresh() and each time it drops down.
 */
class DriveListBox : public QComboBox {
    Q_OBJECT
public:
    explicit DriveListBox(QWidget *parent = nullptr);

    /// The chosen entry's text ("c:", "z: [/]").
    QString drive() const;
    /**
     * Chooses the drive named by the first character of drive ("c", "C:\DATA", "c: [x]" all
     * choose C:). Raises 380 when drive does not begin with a letter and 68 when that drive is
     * not mapped; the choice is unchanged then.
     */
    void setDrive(const QString &drive);

    int listCount() const { return count(); }
    /// The text of entry index ("" outside the list).
    QString list(int index) const;
    int listIndex() const { return currentIndex(); }
    /// Chooses entry index (raises 380 outside 0..listCount()-1).
    void setListIndex(int index);

    /// Reads the drives again; the chosen drive stays chosen (and listed).
    void refresh();

    void showPopup() override;

signals:
    /// The chosen drive changed.
    void Change();

private:
    void choose(int index);
    static QString entryText(QChar letter, const QString &hostRoot, bool removable);

    QChar m_letter;
};

} // namespace form_runtime
