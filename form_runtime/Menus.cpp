#include "form_runtime/Menus.h"

#include "platform/RuntimeError.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>

namespace form_runtime {

namespace {
constexpr int ControlArrayElementMissing = 340;
constexpr int ObjectAlreadyLoaded = 360;

// Every item can carry a check mark, but only a checked one shows it, as on Windows: an
// unchecked item is drawn as an item that cannot be checked, so no empty box shows (the column
// of the marks stays, and the captions stay aligned).
class MenuStyle : public QProxyStyle {
public:
    // On the style the application uses (not only the desktop's default one).
    MenuStyle() : QProxyStyle(QApplication::style()->name()) {}

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override {
        if (element == CE_MenuItem) {
            const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
            if (item && item->checkType == QStyleOptionMenuItem::NonExclusive && !item->checked) {
                QStyleOptionMenuItem unchecked(*item);
                unchecked.checkType = QStyleOptionMenuItem::NotCheckable;
                QProxyStyle::drawControl(element, &unchecked, painter, widget);
                return;
            }
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }
};

QStyle *menuStyle() {
    static QPointer<QStyle> style;
    if (!style) {
        style = new MenuStyle;
        style->setParent(QCoreApplication::instance());
    }
    return style;
}
} // namespace

MenuArray::MenuArray(QObject *parent) : QObject(parent) {}

QString MenuArray::key(const QString &name, int index) {
    return name.toLower() + QLatin1Char('\x1f') + QString::number(index);
}

QAction *MenuArray::registerAction(QAction *action, QMenu *menu, const Item &item) {
    action->setObjectName(item.name);
    action->setProperty("menuIndex", item.index);
    if (item.caption == QLatin1String("-")) {
        action->setSeparator(true);
    } else {
        action->setText(item.caption);
    }
    if (!menu) {
        action->setShortcut(item.shortcut);
        action->setCheckable(true);
        action->setChecked(item.checked);
        // Undo QAction's own toggling before anyone else sees the click: the check mark is the
        // program's to set, as in VB. This connection is made first, so it runs first.
        connect(action, &QAction::triggered, action,
                [action](bool nowChecked) { action->setChecked(!nowChecked); });
        const QString name = item.name;
        const int index = item.index;
        connect(action, &QAction::triggered, this,
                [this, name, index] { raiseClick(name, index); });
    }
    if (menu) {
        // VB raises a menu's Click when it opens, so handlers can update its items first.
        const QString name = item.name;
        const int index = item.index;
        connect(menu, &QMenu::aboutToShow, this, [this, name, index] { raiseClick(name, index); });
    }
    action->setEnabled(item.enabled);
    action->setVisible(item.visible);
    m_entries.insert(key(item.name, item.index), Entry{action, menu, item.name, item.index});
    return action;
}

QMenu *MenuArray::makeMenu(QWidget *owner, const Item &item) {
    if (contains(item.name, item.index)) {
        platform::raiseError(ObjectAlreadyLoaded, item.name);
    }
    auto *menu = new QMenu(item.caption, owner);
    menu->setObjectName(item.name);
    menu->setStyle(menuStyle());
    registerAction(menu->menuAction(), menu, item);
    return menu;
}

QMenu *MenuArray::addMenu(QMenuBar *bar, const Item &item) {
    QMenu *menu = makeMenu(bar, item);
    bar->addMenu(menu);
    return menu;
}

QMenu *MenuArray::addSubMenu(QMenu *parent, const Item &item) {
    QMenu *menu = makeMenu(parent, item);
    parent->addMenu(menu);
    return menu;
}

QAction *MenuArray::addItem(QMenu *menu, const Item &item) {
    if (contains(item.name, item.index)) {
        platform::raiseError(ObjectAlreadyLoaded, item.name);
    }
    auto *action = new QAction(menu);
    menu->addAction(action);
    return registerAction(action, nullptr, item);
}

const MenuArray::Entry &MenuArray::entry(const QString &name, int index) const {
    const auto found = m_entries.constFind(key(name, index));
    if (found == m_entries.constEnd()) {
        platform::raiseError(ControlArrayElementMissing,
                             index == NoIndex ? name
                                              : QStringLiteral("%1(%2)").arg(name).arg(index));
    }
    return *found;
}

QAction *MenuArray::item(const QString &name, int index) const {
    return entry(name, index).action;
}

QMenu *MenuArray::menu(const QString &name, int index) const {
    const Entry &found = entry(name, index);
    if (!found.menu) {
        platform::raiseError(ControlArrayElementMissing,
                             QStringLiteral("%1(%2) is no menu").arg(name).arg(index));
    }
    return found.menu;
}

bool MenuArray::contains(const QString &name, int index) const {
    return m_entries.contains(key(name, index));
}

void MenuArray::raiseClick(const QString &name, int index) {
    if (!m_gate || m_gate(name, index)) {
        emit clicked(name, index);
    }
}

void MenuArray::setClickGate(ClickGate gate) {
    m_gate = std::move(gate);
}

void MenuArray::onClick(const QString &name, int index, std::function<void(int)> handler) {
    item(name, index); // raises 340 for a missing element
    connect(this, &MenuArray::clicked, this,
            [handler = std::move(handler), wanted = key(name, index)](const QString &n, int i) {
                if (key(n, i) == wanted) {
                    handler(i);
                }
            });
}

} // namespace form_runtime
