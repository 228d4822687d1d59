#pragma once

#include <QString>
#include <QWidget>

// For widget tests; header-only, like ContextMenu.h. Screens keep rows that come and go
// and hide them while they do not apply: such a child counts only while it is shown.
template <typename T> T *shownChild(const QWidget *parent, const QString &objectName)
{
    T *child = parent->findChild<T *>(objectName);
    return child && child->isVisibleTo(parent) ? child : nullptr;
}
