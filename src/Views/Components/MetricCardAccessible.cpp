/*
 * Presents one painted card of a grid to assistive technologies, although no widget stands behind
 * it. An instance holds just a guarded pointer to the grid and an index; names, position and state
 * are fetched from the grid at each request, so they follow its current metrics. Once the grid is
 * destroyed or its list has become too short, the queries answer with empty values or an invalid
 * state.
 */
#include "MetricCardAccessible.h"

#include "MetricGrid.h"

#include <QWidget>
#include <QWindow>

MetricCardAccessible::MetricCardAccessible(MetricGrid *grid, int index)
    : m_grid(grid)
    , m_index(index)
{ }

int MetricCardAccessible::index() const
{
    return m_index;
}

bool MetricCardAccessible::isValid() const
{
    // Kept while the grid lives; a card past a shorter list of metrics is gone.
    return m_grid && m_index < m_grid->count();
}

QObject *MetricCardAccessible::object() const
{
    // There is no QObject for a card, so the window and the parent have to be reached through the
    // grid below.
    return nullptr;
}

QWindow *MetricCardAccessible::window() const
{
    // The handle is null until the top-level widget has a native window.
    return m_grid ? m_grid->window()->windowHandle() : nullptr;
}

QAccessibleInterface *MetricCardAccessible::parent() const
{
    return m_grid ? QAccessible::queryAccessibleInterface(m_grid) : nullptr;
}

QAccessibleInterface *MetricCardAccessible::child(int) const
{
    return nullptr;
}

int MetricCardAccessible::childCount() const
{
    return 0;
}

int MetricCardAccessible::indexOfChild(const QAccessibleInterface *) const
{
    return -1;
}

QAccessibleInterface *MetricCardAccessible::childAt(int, int) const
{
    return nullptr;
}

QAccessibleInterface *MetricCardAccessible::focusChild() const
{
    return nullptr;
}

QString MetricCardAccessible::text(QAccessible::Text type) const
{
    if (!isValid())
        return {};
    const Metric &metric = m_grid->metrics().at(m_index);
    switch (type) {
    case QAccessible::Name:
        return MetricGrid::accessibleName(metric);
    case QAccessible::Description:
        return MetricGrid::accessibleDescription(metric);
    default:
        return {};
    }
}

void MetricCardAccessible::setText(QAccessible::Text, const QString &) { }

QRect MetricCardAccessible::rect() const
{
    if (!isValid())
        return {};
    // Asking for a card far down makes the grid measure the rows above it first. The result is in
    // the grid's coordinates, while assistive technologies expect screen coordinates.
    const QRect card = m_grid->cardRect(m_index);
    return { m_grid->mapToGlobal(card.topLeft()), card.size() };
}

QAccessible::Role MetricCardAccessible::role() const
{
    return QAccessible::ListItem;
}

QAccessible::State MetricCardAccessible::state() const
{
    QAccessible::State state;
    if (!isValid()) {
        state.invalid = true;
        return state;
    }
    state.focusable = true;
    // The keyboard focus belongs to the grid as a whole, so a card counts as focused when the grid
    // has it and this is its current card.
    state.focused = m_grid->hasFocus() && m_grid->currentIndex() == m_index;
    // Cards outside the part of the grid on screen are there, but not in view.
    const QRect card = m_grid->cardRect(m_index);
    state.offscreen = !m_grid->visibleRegion().intersects(card);
    return state;
}
