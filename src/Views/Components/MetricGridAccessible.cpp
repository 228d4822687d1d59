/*
 * Hands out one registered interface per card index and keeps its id in m_children, so asking
 * again finds the same object through Qt's registry. Lookups by point or by focus first become an
 * index, then go through child().
 */
#include "MetricGridAccessible.h"

#include "MetricCardAccessible.h"
#include "MetricGrid.h"

MetricGridAccessible::MetricGridAccessible(QWidget *grid)
    : QAccessibleWidget(grid, QAccessible::List)
{ }

MetricGridAccessible::~MetricGridAccessible()
{
    // Registering gave these interfaces to Qt's cache, which would keep them after the list is
    // gone.
    for (const QAccessible::Id id : std::as_const(m_children))
        QAccessible::deleteAccessibleInterface(id);
}

MetricGrid *MetricGridAccessible::grid() const
{
    return static_cast<MetricGrid *>(widget());
}

int MetricGridAccessible::childCount() const
{
    return grid()->count();
}

QAccessibleInterface *MetricGridAccessible::child(int index) const
{
    // Tested before the cache, so an index past a shrunken list gives null even if its id is still
    // stored.
    if (index < 0 || index >= childCount())
        return nullptr;
    if (const auto found = m_children.constFind(index); found != m_children.cend())
        return QAccessible::accessibleInterface(*found);
    auto *card = new MetricCardAccessible(grid(), index);
    m_children.insert(index, QAccessible::registerAccessibleInterface(card));
    return card;
}

int MetricGridAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    const auto *card = dynamic_cast<const MetricCardAccessible *>(child);
    return card && card->isValid() && card->parent() == this ? card->index() : -1;
}

QAccessibleInterface *MetricGridAccessible::childAt(int x, int y) const
{
    const int index = grid()->indexAt(grid()->mapFromGlobal(QPoint(x, y)));
    return index >= 0 ? child(index) : nullptr;
}

QAccessibleInterface *MetricGridAccessible::focusChild() const
{
    if (!grid()->hasFocus())
        return nullptr;
    // With no cards the current index is -1, which child() turns into null.
    return child(grid()->currentIndex());
}
