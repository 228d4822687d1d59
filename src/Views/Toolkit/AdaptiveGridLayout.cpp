/*
 * Places items row by row in equal columns whose number follows from the width. arrange() does the
 * work for both measuring and placing: heightForWidth() runs it without moving anything,
 * setGeometry() runs it to position the items, so the two agree on the height. Adding or taking an
 * item invalidates the layout, so that it is measured again.
 */
#include "AdaptiveGridLayout.h"

#include <QWidget>

AdaptiveGridLayout::AdaptiveGridLayout(QWidget *parent)
    : QLayout(parent)
{
    setSpacing(defaultSpacing);
    setContentsMargins(0, 0, 0, 0);
}

AdaptiveGridLayout::~AdaptiveGridLayout()
{
    // The layout owns its items, and takeAt() returns null once the list is empty, which ends the
    // loop.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

int AdaptiveGridLayout::columnCount(int width) const
{
    // n columns fit when n * minimum + (n - 1) * gap <= width.
    const int gap = horizontalGap();
    // With a gap of 12, a width of 311 gives 323 / 162 = 1 column and 312 gives 2.
    return qMax(1, (width + gap) / (minimumColumnWidth + gap));
}

void AdaptiveGridLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
    invalidate();
}

QLayoutItem *AdaptiveGridLayout::itemAt(int index) const
{
    // value() yields null past the end, which callers walking a layout rely on to stop.
    return m_items.value(index);
}

QLayoutItem *AdaptiveGridLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    QLayoutItem *item = m_items.takeAt(index);
    invalidate();
    return item;
}

int AdaptiveGridLayout::count() const
{
    return int(m_items.size());
}

QSize AdaptiveGridLayout::sizeHint() const
{
    // Ask for two columns' worth; the container decides the real width.
    const QMargins margins = contentsMargins();
    const int width = 2 * minimumColumnWidth + horizontalGap();
    return QSize(width + margins.left() + margins.right(),
                 heightForWidth(width + margins.left() + margins.right()));
}

// One column is the narrowest arrangement, so the widest single item sets the width. The height
// holds only the margins, because the real one depends on the width.
QSize AdaptiveGridLayout::minimumSize() const
{
    const QMargins margins = contentsMargins();
    int width = 0;
    for (const QLayoutItem *item : m_items)
        width = qMax(width, item->minimumSize().width());
    return QSize(width + margins.left() + margins.right(), margins.top() + margins.bottom());
}

Qt::Orientations AdaptiveGridLayout::expandingDirections() const
{
    return Qt::Horizontal;
}

bool AdaptiveGridLayout::hasHeightForWidth() const
{
    return true;
}

int AdaptiveGridLayout::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

void AdaptiveGridLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int AdaptiveGridLayout::horizontalGap() const
{
    // A negative spacing counts as no gap, which also keeps the divisor in columnCount() positive.
    return qMax(0, spacing());
}

int AdaptiveGridLayout::verticalGap() const
{
    return qMax(0, spacing());
}

int AdaptiveGridLayout::arrange(const QRect &rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    const QMargins margins = contentsMargins();
    QList<QLayoutItem *> visible;
    for (QLayoutItem *item : m_items)
        if (!item->isEmpty())
            visible.append(item);
    if (visible.isEmpty())
        return margins.top() + margins.bottom();

    const int columns = columnCount(area.width());
    const int gap = horizontalGap();
    const int available = qMax(0, area.width() - (columns - 1) * gap);
    auto cellHeight = [](QLayoutItem *item, int width) {
        return item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
    };

    int y = area.top();
    for (qsizetype rowStart = 0; rowStart < visible.size(); rowStart += columns) {
        const qsizetype rowEnd = qMin(visible.size(), rowStart + columns);
        // Spread the pixels the division leaves over the first columns so the row is exactly full.
        auto cellX = [&](qsizetype column) {
            // Both edges are rounded from the same running product, so no pixel is lost: 476 over
            // 3 columns gives widths of 158, 159 and 159, starting at 0, 170 and 341 with a gap of
            // 12.
            return area.left() + int(column * available / columns) + int(column) * gap;
        };
        auto cellWidth = [&](qsizetype column) {
            return int((column + 1) * available / columns - column * available / columns);
        };
        int rowHeight = 0;
        for (qsizetype i = rowStart; i < rowEnd; ++i)
            rowHeight = qMax(rowHeight, cellHeight(visible[i], cellWidth(i - rowStart)));
        if (apply) {
            for (qsizetype i = rowStart; i < rowEnd; ++i) {
                const int width = cellWidth(i - rowStart);
                const int height = qMin(rowHeight, cellHeight(visible[i], width));
                visible[i]->setGeometry(
                    QRect(cellX(i - rowStart), y + (rowHeight - height) / 2, width, height));
            }
        }
        y += rowHeight;
        // The gap goes only between rows, so the last one adds none to the height.
        if (rowEnd < visible.size())
            y += verticalGap();
    }
    return y - area.top() + margins.top() + margins.bottom();
}
