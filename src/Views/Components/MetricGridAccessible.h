#pragma once

#include <QAccessibleWidget>
#include <QHash>

class MetricGrid;

// The metric grid as assistive technologies see it: a list with one item per card,
// made when first asked for, so a screen reader reaches every card without the grid
// keeping an object per metric.
class MetricGridAccessible : public QAccessibleWidget
{
public:
    explicit MetricGridAccessible(QWidget *grid);
    ~MetricGridAccessible() override;

    MetricGrid *grid() const;

    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QAccessibleInterface *focusChild() const override;

private:
    mutable QHash<int, QAccessible::Id> m_children;
};
