/*
 * Shows VB's drive list. One chosen letter is kept in m_letter, and the items are rebuilt from
 * platform::drives() on refresh and each time the popup opens; each item's data is its letter.
 * Signals are blocked during the rebuild, so replacing the items raises nothing. choose() is the
 * path that changes the selection for the user, setDrive and setListIndex, and it raises Change
 * only when the letter differs.
 */
#include "form_runtime/DriveListBox.h"

#include "platform/RuntimeError.h"
#include "platform/WinPath.h"

#include <QSignalBlocker>

namespace form_runtime {

DriveListBox::DriveListBox(QWidget *parent) : QComboBox(parent) {
    try {
        const QString current = platform::CurDir();
        m_letter = platform::driveLetterOf(current);
    } catch (const platform::RuntimeError &) {
        // Falls back to C when the current folder cannot be read.
        m_letter = QLatin1Char('C');
    }
    refresh();
    connect(this, &QComboBox::activated, this, [this](int index) { choose(index); });
}

QString DriveListBox::entryText(QChar letter, const QString &hostRoot, bool removable) {
    QString text = QString(letter.toLower()) + QLatin1Char(':');
    // For example, a fixed drive D with a host root shows as "d: [root]"; C and removable drives
    // show only "c:".
    if (!removable && letter != QLatin1Char('C') && !hostRoot.isEmpty()) {
        text += QStringLiteral(" [%1]").arg(hostRoot);
    }
    return text;
}

void DriveListBox::refresh() {
    const QSignalBlocker blocker(this);
    clear();
    int chosen = -1;
    for (const platform::DriveInfo &info : platform::drives()) {
        if (info.letter == m_letter) {
            chosen = count();
        }
        addItem(entryText(info.letter, info.hostRoot, info.removable), QVariant(info.letter));
    }
    if (chosen < 0 && !m_letter.isNull()) {
        // The chosen drive went away: keep it listed, VB keeps its choice too.
        const auto info = platform::driveInfo(m_letter);
        int at = 0;
        // Inserts the missing letter before the first item whose letter is not lower.
        while (at < count() && itemData(at).toChar() < m_letter) {
            ++at;
        }
        insertItem(at,
                   entryText(m_letter, info ? info->hostRoot : QString(), info && info->removable),
                   QVariant(m_letter));
        chosen = at;
    }
    setCurrentIndex(chosen);
}

void DriveListBox::showPopup() {
    refresh();
    QComboBox::showPopup();
}

QString DriveListBox::drive() const {
    return currentText();
}

QString DriveListBox::list(int index) const {
    return index >= 0 && index < count() ? itemText(index) : QString();
}

void DriveListBox::setDrive(const QString &drive) {
    const QString trimmed = drive.trimmed();
    // Only an ASCII letter is accepted, and only the first character counts, so "d:\folder"
    // selects D.
    if (trimmed.isEmpty() || !trimmed[0].isLetter() || trimmed[0].unicode() > 127) {
        platform::raiseError(platform::vberr::InvalidPropertyValue, drive);
    }
    const QChar letter = trimmed[0].toUpper();
    int index = findData(QVariant(letter));
    if (index < 0) {
        // Refreshes once before failing, so a drive attached since the last refresh is found.
        refresh();
        index = findData(QVariant(letter));
    }
    if (index < 0) {
        platform::raiseError(platform::vberr::DeviceUnavailable, drive);
    }
    choose(index);
}

void DriveListBox::setListIndex(int index) {
    if (index < 0 || index >= count()) {
        platform::raiseError(platform::vberr::InvalidPropertyValue, QString::number(index));
    }
    choose(index);
}

void DriveListBox::choose(int index) {
    const QChar letter = itemData(index).toChar();
    {
        // Blocking keeps setCurrentIndex from emitting, while activated comes only from the user.
        const QSignalBlocker blocker(this);
        setCurrentIndex(index);
    }
    if (letter != m_letter) {
        m_letter = letter;
        emit Change();
    }
}

} // namespace form_runtime
