/*
 * Appends at the end, so a binding from the platform stays an action's primary shortcut.
 */
#include "StandardShortcuts.h"

QList<QKeySequence> StandardShortcuts::keys(QKeySequence::StandardKey key, const QKeySequence &documented)
{
    QList<QKeySequence> shortcuts = QKeySequence::keyBindings(key);
    if (!shortcuts.contains(documented))
        shortcuts.append(documented);
    return shortcuts;
}
