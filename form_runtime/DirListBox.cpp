/*
 * Shows VB's folder list, rebuilt from m_path each time: ancestor rows from the drive root down to
 * the path, then sub-folder rows read from disk. Each row carries its depth, which the delegate
 * uses for indenting. rowOf maps a VB index to a row by adding the ancestor count. m_rebuilding
 * keeps Click silent while the rows are replaced, so only the user or setListIndex raises it.
 * setPath and a double-click both resolve a folder and then rebuild.
 */
#include "form_runtime/DirListBox.h"

#include "form_runtime/ListPaths.h"

#include "platform/FileSystem.h"
#include "platform/Guard.h"
#include "platform/RuntimeError.h"
#include "platform/WinPath.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>

namespace form_runtime {

namespace {

constexpr int DepthRole = Qt::UserRole + 1;
constexpr int IndentPixels = 12;

/// Indents each entry by its depth, as the folder tree of the VB control does.
class IndentDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override {
        QStyleOptionViewItem indented = option;
        // Moving the left edge shifts icon and text right; sizeHint widens by the same amount, so
        // scrolling covers the indent.
        indented.rect.adjust(index.data(DepthRole).toInt() * IndentPixels, 0, 0, 0);
        QStyledItemDelegate::paint(painter, indented, index);
    }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.rwidth() += index.data(DepthRole).toInt() * IndentPixels;
        return size;
    }
};

} // namespace

DirListBox::DirListBox(QWidget *parent) : QListWidget(parent) {
    setItemDelegate(new IndentDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    m_path = detail::startFolder();
    rebuild();
    connect(this, &QListWidget::currentRowChanged, this, [this](int) {
        // clear() and setCurrentRow() inside rebuild also fire currentRowChanged.
        if (!m_rebuilding) {
            emit Click();
        }
    });
    connect(this, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem *item) { enter(row(item)); });
}

void DirListBox::setPath(const QString &path) {
    // resolveFolder raises for a bad path before m_path is touched, so Path stays unchanged.
    const QString resolved = detail::resolveFolder(path, m_path);
    const bool changed = resolved != m_path;
    m_path = resolved;
    // Rebuilds even for the same folder, which re-reads its sub-folders.
    rebuild();
    if (changed) {
        emit Change();
    }
}

QString DirListBox::list(int index) const {
    const int row = rowOf(index);
    if (row < 0) {
        return {};
    }
    // For example, with Path C:\Data\Sub there are 3 ancestors: index -3 is row 0 (C:\), -1 is row
    // 2 (Path), and 0 is row 3, the first sub-folder.
    if (row < m_ancestors.size()) {
        return m_ancestors[row];
    }
    return index < m_subfolders.size() ? m_subfolders[index] : QString();
}

int DirListBox::listIndex() const {
    return currentRow() < 0 ? -1 : currentRow() - int(m_ancestors.size());
}

void DirListBox::setListIndex(int index) {
    const int row = rowOf(index);
    if (row < 0 || row >= count()) {
        platform::raiseError(platform::vberr::InvalidPropertyValue, QString::number(index));
    }
    // Setting the current row to itself emits no currentRowChanged, so Click is raised here
    // instead.
    if (row == currentRow()) {
        emit Click();
    }
    setCurrentRow(row);
}

void DirListBox::refresh() {
    rebuild();
}

void DirListBox::rebuild() {
    m_rebuilding = true;
    m_ancestors.clear();
    m_subfolders.clear();
    // The first three characters form the root ("C:\"). Splitting with SkipEmptyParts means a
    // trailing separator adds no empty ancestor.
    m_ancestors.append(m_path.left(3));
    const QStringList parts = m_path.mid(3).split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        m_ancestors.append(detail::joinPath(m_ancestors.last(), part));
    }
    QStringList names;
    // A listing error is swallowed, so a folder that has gone away simply shows no sub-folders.
    platform::silently(
        [&] { names = platform::listFolder(m_path, QStringLiteral("*"), platform::vbDirectory); });
    for (const QString &name : names) {
        if (platform::isValidFileName(name)) {
            m_subfolders.append(detail::joinPath(m_path, name));
        }
    }

    clear();
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
    for (int i = 0; i < m_ancestors.size(); ++i) {
        // The root is shown in lower case; every other ancestor shows only its own name.
        const QString text = i == 0 ? m_ancestors[0].toLower() : parts[i - 1];
        auto *item = new QListWidgetItem(open, text, this);
        item->setData(DepthRole, i);
        item->setToolTip(m_ancestors[i]);
    }
    const int depth = int(m_ancestors.size());
    for (const QString &folder : m_subfolders) {
        auto *item = new QListWidgetItem(
            closed, folder.mid(folder.lastIndexOf(QLatin1Char('\\')) + 1), this);
        item->setData(DepthRole, depth);
    }
    // Highlights the row of Path itself, which is listIndex -1.
    setCurrentRow(depth - 1);
    m_rebuilding = false;
}

void DirListBox::enter(int row) {
    if (row < 0 || row >= count()) {
        return;
    }
    // Turns the row back into a VB index; double-clicking Path's own row re-reads it.
    const QString target = list(row - int(m_ancestors.size()));
    // A double-click has no caller to hand an error to: report it as every guarded step does.
    platform::guarded([&] { setPath(target); });
}

void DirListBox::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter belongs to the dialog's default button, as in VB.
        event->ignore();
        return;
    }
    QListWidget::keyPressEvent(event);
}

} // namespace form_runtime
