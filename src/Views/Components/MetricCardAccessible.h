#pragma once

#include <QAccessibleInterface>
#include <QPointer>

class MetricGrid;

// One card of a MetricGrid for assistive technologies: a list item named by the metric's
// label and described by its value and detail, read from the grid when asked.
class MetricCardAccessible : public QAccessibleInterface
{
public:
    MetricCardAccessible(MetricGrid *grid, int index);

    int index() const;

    bool isValid() const override;
    QObject *object() const override;
    QWindow *window() const override;
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QAccessibleInterface *focusChild() const override;
    QString text(QAccessible::Text type) const override;
    void setText(QAccessible::Text type, const QString &text) override;
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;

private:
    QPointer<MetricGrid> m_grid;
    int m_index;
};
