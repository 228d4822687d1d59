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
    // Dies on return, taking the timer with it, should no menu have opened.
    QObject guard;
    QTimer::singleShot(0, &guard, [&picked, actionName] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction *action : menu->actions()) {
            if (action->objectName() == actionName) {
                picked = true;
                action->trigger();
            }
        }
        menu->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
    QApplication::sendEvent(target, &event);
    return picked;
}

} // namespace ContextMenu
