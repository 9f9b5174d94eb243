/*
 * Implements the file list by having every setter store its property and then call refresh().
 * refresh() asks platform::listFolder for the names in m_path, passing the Hidden and System flags
 * so those files are returned at all. It then keeps the names that are in the name set or match
 * the pattern, and filters them by attribute through wanted(). Setters run refresh() inside
 * platform::silently, so a folder that cannot be read is not raised from them; only a direct
 * refresh() call raises. The selection calls map VB's MultiSelect modes onto Qt selection modes
 * and raise Click where VB does.
 */
#include "form_runtime/FileListBox.h"

#include "form_runtime/ListPaths.h"

#include "platform/FileSystem.h"
#include "platform/Guard.h"
#include "platform/RuntimeError.h"
#include "platform/WinPath.h"

#include <QKeyEvent>
#include <QSet>

namespace form_runtime {

// Starts on detail::startFolder() with the default pattern. Reading the folder silently means one
// that cannot be read leaves the control empty instead of failing the construction.
FileListBox::FileListBox(QWidget *parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    m_path = detail::startFolder();
    platform::silently([&] { refresh(); });
    connect(this, &QListWidget::itemClicked, this, [this] { emit Click(); });
    connect(this, &QListWidget::itemDoubleClicked, this, [this] { emit DblClick(); });
}

// resolveFolder raises before m_path is touched, so a bad path leaves the control as it was.
// PathChange depends on the resolved path: "c:" naming the folder already listed reads the list
// again without the signal.
void FileListBox::setPath(const QString &path) {
    const QString resolved = detail::resolveFolder(path, m_path);
    const bool changed = resolved != m_path;
    m_path = resolved;
    platform::silently([&] { refresh(); }); // the folder was just found; a race empties it
    if (changed) {
        emit PathChange();
    }
}

// The pattern is checked before any state changes. Setting it clears the name set, because a
// non-empty name set takes the place of the pattern in refresh().
void FileListBox::setPattern(const QString &pattern) {
    if (!platform::isValidPattern(pattern)) {
        platform::raiseError(platform::vberr::InvalidPropertyValue, pattern);
    }
    const bool changed = pattern != m_pattern;
    m_pattern = pattern;
    m_nameSet.clear();
    platform::silently([&] { refresh(); });
    if (changed) {
        emit PatternChange();
    }
}

// An empty names list makes refresh() fall back to m_pattern; no signal is raised either way.
void FileListBox::setNameSet(const QStringList &names) {
    m_nameSet = names;
    platform::silently([&] { refresh(); });
}

// Each attribute setter stores its flag and reads the list again, raising no signal.
#define FORM_RUNTIME_ATTRIBUTE_SETTER(setter, member)                                              \
    void FileListBox::setter(bool on) {                                                            \
        member = on;                                                                               \
        platform::silently([&] { refresh(); });                                                    \
    }
FORM_RUNTIME_ATTRIBUTE_SETTER(setArchive, m_archive)
FORM_RUNTIME_ATTRIBUTE_SETTER(setHidden, m_hidden)
FORM_RUNTIME_ATTRIBUTE_SETTER(setNormal, m_normal)
FORM_RUNTIME_ATTRIBUTE_SETTER(setReadOnly, m_readOnly)
FORM_RUNTIME_ATTRIBUTE_SETTER(setSystem, m_system)
#undef FORM_RUNTIME_ATTRIBUTE_SETTER

void FileListBox::setMultiSelect(int mode) {
    // Indexed by mode: 0 single, 1 multi (each click toggles one entry), 2 extended. The range
    // check below keeps the index inside the table.
    static const QAbstractItemView::SelectionMode modes[] = {QAbstractItemView::SingleSelection,
                                                             QAbstractItemView::MultiSelection,
                                                             QAbstractItemView::ExtendedSelection};
    if (mode < 0 || mode > 2) {
        platform::raiseError(platform::vberr::InvalidPropertyValue, QString::number(mode));
    }
    m_multiSelect = mode;
    // Cleared first so that a selection of several entries does not carry over into single mode.
    clearSelection();
    setSelectionMode(modes[mode]);
}

// Applies the attribute filter to one name that refresh() already got with the hidden and system
// gates applied. Attributes are read only when one of Archive, Normal or ReadOnly is off.
bool FileListBox::wanted(const QString &name, bool hiddenName) const {
    if (m_archive && m_normal && m_readOnly) {
        return true; // every file that passed the hidden and system gates
    }
    int attributes = 0;
    if (!platform::silently(
            [&] { attributes = platform::GetAttr(detail::joinPath(m_path, name)); })) {
        return false; // gone meanwhile
    }
    // A name with a leading dot counts as hidden even without the hidden attribute bit.
    const bool isHidden = hiddenName || (attributes & platform::vbHidden);
    const bool isSystem = attributes & platform::vbSystem;
    const bool isReadOnly = attributes & platform::vbReadOnly;
    const bool isArchive = attributes & platform::vbArchive;
    // Example: Archive off, ReadOnly and Normal on. A file with only the archive attribute is
    // neither plain nor read-only, so it is left out unless Hidden or System matches it.
    const bool plain = !isHidden && !isSystem && !isReadOnly && !isArchive;
    return (isArchive && m_archive) || (isReadOnly && m_readOnly) || (plain && m_normal) ||
           (isHidden && m_hidden) || (isSystem && m_system);
}

// Clears first, so an error from listFolder (76 when the folder went away) leaves the list empty.
// With a name set, every file is fetched with "*" and then filtered by the set, so set members
// holding wildcards or ";" match only literally.
void FileListBox::refresh() {
    clear();
    int attributes = 0;
    if (m_hidden) {
        attributes |= platform::vbHidden;
    }
    if (m_system) {
        attributes |= platform::vbSystem;
    }
    const bool bySet = !m_nameSet.isEmpty();
    const QStringList names =
        platform::listFolder(m_path, bySet ? QStringLiteral("*") : m_pattern, attributes);
    // Case-folded on both sides, so "README.TXT" in the set matches a file named "readme.txt".
    QSet<QString> set;
    for (const QString &name : std::as_const(m_nameSet)) {
        set.insert(name.toCaseFolded());
    }
    QStringList shown;
    for (const QString &name : names) {
        if (bySet && !set.contains(name.toCaseFolded())) {
            continue;
        }
        // Names a Windows path cannot hold are dropped before the attribute check.
        if (platform::isValidFileName(name) && wanted(name, name.startsWith(QLatin1Char('.')))) {
            shown.append(name);
        }
    }
    addItems(shown);
    // A freshly read list has no current row and no selection.
    setCurrentRow(-1, QItemSelectionModel::Clear);
}

QString FileListBox::list(int index) const {
    const QListWidgetItem *entry = item(index);
    return entry ? entry->text() : QString();
}

// -1 is allowed and takes the focus off every entry. In single mode the current row is also the
// selection; in modes 1 and 2 only the focus moves. Click is raised even when the index stays the
// same.
void FileListBox::setListIndex(int index) {
    if (index < -1 || index >= count()) {
        platform::raiseError(platform::vberr::InvalidPropertyValue, QString::number(index));
    }
    if (index < 0) {
        setCurrentRow(-1, m_multiSelect == 0 ? QItemSelectionModel::Clear
                                             : QItemSelectionModel::NoUpdate);
    } else {
        setCurrentRow(index, m_multiSelect == 0 ? QItemSelectionModel::ClearAndSelect
                                                : QItemSelectionModel::NoUpdate);
    }
    emit Click();
}

bool FileListBox::selected(int index) const {
    const QListWidgetItem *entry = item(index);
    return entry && entry->isSelected();
}

void FileListBox::setSelected(int index, bool on) {
    QListWidgetItem *entry = item(index);
    if (!entry) {
        platform::raiseError(381, QString::number(index)); // invalid property array index
    }
    // In single mode, selecting moves the current row there and deselecting sets it to -1.
    if (m_multiSelect == 0) {
        setCurrentRow(on ? index : -1,
                      on ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::Clear);
    } else {
        entry->setSelected(on);
    }
}

QString FileListBox::fileName() const {
    return list(currentRow());
}

// Splits at the last backslash or colon: "C:\DL\*.txt" gives folder "C:\DL\" and name "*.txt", and
// "C:x" gives "C:" and "x". setPath may raise before the name part is applied.
void FileListBox::setFileName(const QString &fileName) {
    const int cut =
        std::max(fileName.lastIndexOf(QLatin1Char('\\')), fileName.lastIndexOf(QLatin1Char(':')));
    const QString folder = cut >= 0 ? fileName.left(cut + 1) : QString();
    const QString name = fileName.mid(cut + 1);
    if (!folder.isEmpty()) {
        setPath(folder);
    }
    if (name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?'))) {
        setPattern(name);
    } else if (!name.isEmpty()) {
        // MatchFixedString compares without regard to case; a name that is not listed changes
        // nothing.
        const auto found = findItems(name, Qt::MatchFixedString);
        if (!found.isEmpty()) {
            setListIndex(row(found.first()));
        }
    }
}

// A key that moves the current row raises Click, as a click would; keys that leave it where it is
// raise nothing.
void FileListBox::keyPressEvent(QKeyEvent *event) {
    const int before = currentRow();
    QListWidget::keyPressEvent(event);
    if (currentRow() != before) {
        emit Click();
    }
}

} // namespace form_runtime
