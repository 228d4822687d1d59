#pragma once

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QTimer>
#include <QWidget>

// For widget tests, which link the widgets themselves; header-only, so the support library
// needs no Qt Widgets of its own.
namespace ContextMenu {

// Opens `target`'s context menu at `at` as a right click does and picks the action named
// `actionName` in the menu that opens; false when no menu or no such action appeared.
inline bool pick(QWidget *target, const QPoint &at, const QString &actionName)
{
    bool picked = false;
    bool answered = false;
    const auto pickInMenu = [&picked, &answered, actionName] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        answered = true;
        for (QAction *action : menu->actions()) {
            if (action->objectName() == actionName) {
                picked = true;
                action->trigger();
            }
        }
        menu->close();
    };
    // A menu shown with exec() is picked from inside its own loop; one shown with popup()
    // is open when the event returns. Dies on return, taking the timer with it, should no
    // menu have opened.
    QObject guard;
    QTimer::singleShot(0, &guard, pickInMenu);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
    QApplication::sendEvent(target, &event);
    if (!answered)
        pickInMenu();
    return picked;
}

} // namespace ContextMenu
