#pragma once

/// @file
/// Menus whose items are addressed, as in VB, by name and index.

#include <QHash>
#include <QKeySequence>
#include <QObject>
#include <QString>

#include <functional>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace form_runtime {

/**
 * The menu items of one window, each an indexed control: an item is found by its name
 * (case-insensitive, as VB names are) and its index. Items made without an index (a plain
 * separator, say) are found with MenuArray::NoIndex.
 *
 * Items behave as VB menu items:
 * - a caption of "-" makes a separator; "&" marks the access key ("&&" is a literal "&");
 * - Checked is the program's business: choosing an item never changes its check mark
 *   (QAction would toggle it); handlers read isChecked() as it stood before the click and
 *   set it themselves with QAction::setChecked();
 * - a hidden top-level menu stays usable as a pop-up (menu(...)->exec()).
 *
 * Asking for an element that does not exist raises run-time error 340 (control array element
 * does not exist); adding a second element with the same name and index raises 360 (object
 * already loaded).
 */
class MenuArray : public QObject {
    Q_OBJECT
public:
    static constexpr int NoIndex = -1;

    /// What an item looks like when made.
    struct Item {
        QString name;
        int index = NoIndex;
        QString caption;
        QKeySequence shortcut = {};
        bool checked = false;
        bool enabled = true;
        bool visible = true;
    };

    explicit MenuArray(QObject *parent = nullptr);

    /// Adds a top-level menu to a menu bar.
    QMenu *addMenu(QMenuBar *bar, const Item &item);
    /// Adds a sub-menu to a menu.
    QMenu *addSubMenu(QMenu *parent, const Item &item);
    /// Adds an item (or, with caption "-", a separator) to a menu.
    QAction *addItem(QMenu *menu, const Item &item);

    /// The action of an element; for a menu, its menu action (caption, enabled, visible).
    QAction *item(const QString &name, int index = NoIndex) const;
    /// The menu of an element that is a (sub-)menu; 340 when it is no menu.
    QMenu *menu(const QString &name, int index = NoIndex) const;
    bool contains(const QString &name, int index = NoIndex) const;

    /// Calls handler(index) on the element's Click: an item chosen, or a menu about to open.
    void onClick(const QString &name, int index, std::function<void(int index)> handler);

    /// Decides for each Click whether it happens: while gate(name, index) is false, choosing
    /// the element raises no Click and none of its handlers runs, however it was reached (menu
    /// bar, pop-up, shortcut). An empty gate lets every Click happen.
    using ClickGate = std::function<bool(const QString &name, int index)>;
    void setClickGate(ClickGate gate);

signals:
    /// The Click of any element: an item chosen (by mouse, key or shortcut) or a menu opening.
    void clicked(const QString &name, int index);

private:
    struct Entry {
        QAction *action = nullptr;
        QMenu *menu = nullptr;
        QString name;
        int index = NoIndex;
    };
    QMenu *makeMenu(QWidget *owner, const Item &item);
    QAction *registerAction(QAction *action, QMenu *menu, const Item &item);
    const Entry &entry(const QString &name, int index) const;
    static QString key(const QString &name, int index);

    void raiseClick(const QString &name, int index);

    QHash<QString, Entry> m_entries;
    ClickGate m_gate;
};

} // namespace form_runtime
