/*
 * Paints a list of metrics as cards in equal columns within a single widget and measures their
 * heights bit by bit, so that a long list need not be measured before the first frame. Rows are
 * measured strictly from the top: a height query measures a first portion and estimates the rest,
 * painting measures down to the exposed area, and a timer then finishes in batches. Whenever the
 * known height differs from the one last given out, noteHeight() tells the surrounding layout.
 * Keyboard, mouse and focus handling move one current index, which drives repainting, scrolling
 * and accessibility events.
 */
#include "MetricGrid.h"

#include "MetricCard.h"
#include "MetricGridAccessible.h"
#include "Views/Toolkit/Colors.h"
#include "Views/Toolkit/RoundedBackground.h"
#include "Views/Toolkit/TextLimit.h"
#include "Views/Toolkit/TextStyle.h"
#include "Views/Toolkit/WrappedText.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollArea>

#include <algorithm>
#include <cmath>

namespace {

// Cards measured when the layout first looks at a width: more than a screenful.
constexpr int firstLookCards = 128;
// Cards measured in one turn of the event loop once the grid has been painted.
constexpr int batchCards = 1024;

// Qt offers the class name of an object, then those of its base classes, to the installed
// factories. Returning null leaves the object to the others.
QAccessibleInterface *accessibleFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("MetricGrid") && object && object->isWidgetType())
        return new MetricGridAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

} // namespace

MetricGrid::MetricGrid(QWidget *parent)
    : QWidget(parent)
{
    // The static's initialiser runs for the first grid only, so the factory is installed once
    // however many grids there are.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(accessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setObjectName(QStringLiteral("metricGrid"));
    setAccessibleName(tr("Metrics"));
    setFocusPolicy(Qt::StrongFocus);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_batches.setSingleShot(true);
    // With no delay, the timer fires once the event loop gets round to it. Being single-shot, it
    // has to be started again for each batch, which leaves room for input and painting in between.
    m_batches.setInterval(0);
    connect(&m_batches, &QTimer::timeout, this, &MetricGrid::measureNextBatch);
}

// Created at the first use and kept until resetFonts() drops them, so the next call picks up the
// new fonts.
const MetricGrid::Measurers &MetricGrid::measurers() const
{
    if (!m_measurers)
        m_measurers.emplace(Measurers { TextMeasurer(TextStyles::font(TextStyle::caption2)),
                                        TextMeasurer(TextStyles::font(TextStyle::title2, QFont::DemiBold)),
                                        TextMeasurer(TextStyles::font(TextStyle::caption)) });
    return *m_measurers;
}

void MetricGrid::resetFonts()
{
    m_measurers.reset();
    resetLayouts();
}

// Needed whenever the metrics or the fonts change, as either makes the measured heights wrong. A
// given height of -1 equals no real height, so the next notice goes through.
void MetricGrid::resetLayouts()
{
    m_layout = Layout();
    m_probe = Layout();
    m_givenHeight = -1;
    m_batches.stop();
}

void MetricGrid::setMetrics(const QList<Metric> &metrics)
{
    m_metrics = metrics;
    // One empty slot per metric. It has to change together with m_metrics, because card() uses the
    // same index for both.
    m_cards.assign(size_t(metrics.size()), std::nullopt);
    resetLayouts();
    const int previous = m_current;
    // Keeps the current index if it still exists: 7 becomes 4 in a list of five, -1 becomes 0 in a
    // list that is no longer empty, and an empty list gives -1.
    m_current = m_metrics.isEmpty() ? -1 : qBound(0, m_current, count() - 1);
    updateGeometry();
    update();
    Q_EMIT metricsChanged();
    if (previous != m_current)
        Q_EMIT currentIndexChanged(m_current);
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&event);
    }
}

const QList<Metric> &MetricGrid::metrics() const
{
    return m_metrics;
}

int MetricGrid::count() const
{
    return int(m_metrics.size());
}

// Prepares the texts of a card at the first request and keeps them. The index must be valid, and
// the reference holds until setMetrics() replaces the slots.
const MetricGrid::Card &MetricGrid::card(int index) const
{
    std::optional<Card> &slot = m_cards[size_t(index)];
    if (!slot) {
        const Metric &metric = m_metrics[index];
        // Cut before upper-casing: that too takes time in proportion to the text.
        slot = Card { TextLimit::bounded(metric.label).toUpper(), TextLimit::bounded(metric.value),
                      metric.detail ? std::optional(TextLimit::bounded(*metric.detail)) : std::nullopt };
    }
    return *slot;
}

QStringList MetricGrid::cardLines(int index) const
{
    if (index < 0 || index >= count())
        return {};
    const Card &shown = card(index);
    QStringList lines { shown.label, shown.value };
    if (shown.detail)
        lines << *shown.detail;
    return lines;
}

int MetricGrid::cellX(int column, int columns, int width) const
{
    const int available = qMax(0, width - (columns - 1) * spacing);
    // Multiplying before dividing spreads the rounding over the columns, and 64 bits keep the
    // product from overflowing.
    return int(qint64(column) * available / columns) + column * spacing;
}

int MetricGrid::cellWidth(int column, int columns, int width) const
{
    const int available = qMax(0, width - (columns - 1) * spacing);
    // The difference between two rounded edges, so the widths add up exactly: 100 available pixels
    // in 3 columns give 33, 33 and 34.
    return int(qint64(column + 1) * available / columns - qint64(column) * available / columns);
}

// Has to add up the same parts as paintCard() draws. With text heights of 14, 26 and 16 that is 28
// + 14 + 6 + 26 + 6 + 16 = 96.
int MetricGrid::cardHeight(const Card &card, int width) const
{
    const Measurers &fonts = measurers();
    const qreal inner = qMax(1, width - 2 * MetricCard::padding);
    qreal height = 2 * MetricCard::padding
        + fonts.label.heightOfLines(fonts.label.lineCount(card.label, inner)) + MetricCard::lineSpacing
        + fonts.value.heightOfLines(fonts.value.lineCount(card.value, inner));
    if (card.detail)
        height += MetricCard::lineSpacing
            + fonts.detail.heightOfLines(fonts.detail.lineCount(*card.detail, inner));
    return int(std::ceil(height));
}

int MetricGrid::Layout::height() const
{
    const int measured = measuredRows();
    const int bottom = rowTops.back();
    if (measured >= rows || measured <= 0)
        return bottom;
    // Rows not yet measured count as average ones. With a spacing of 10 and 4 of 10 rows measured
    // down to 430, the average is (430 - 30) / 4 = 100 and the estimate 430 + 6 * 110 = 1090.
    const double averageRow = double(bottom - (measured - 1) * spacing) / measured;
    return bottom + int(std::lround((rows - measured) * (spacing + averageRow)));
}

// Returns the layout for a width, starting an unmeasured one if neither slot has it. There is one
// slot for other widths, so asking for yet another overwrites the layout an earlier reference
// points to.
MetricGrid::Layout &MetricGrid::layoutFor(int width) const
{
    if (m_layout.width == width)
        return m_layout;
    if (m_probe.width == width)
        return m_probe;
    // Widths other than the current one are asked for by the layout around the grid
    // before it settles; they are kept apart, so the current one is not measured again.
    Layout &layout = width == this->width() ? m_layout : m_probe;
    layout = Layout();
    layout.width = width;
    // The added spacing makes up for the last column having none after it. With a minimum of 150
    // and a spacing of 10, a width of 500 gives 510 / 160 = 3 columns. A grid narrower than one
    // column still gets one.
    layout.columns = qMax(1, (width + spacing) / (minimumColumnWidth + spacing));
    // Rounds up: 7 cards in 3 columns need 3 rows, and no cards need none.
    layout.rows = (count() + layout.columns - 1) / layout.columns;
    // The list holds one entry more than there are measured rows, the last being the bottom so
    // far. This first 0 makes back() valid before anything is measured.
    layout.rowTops.push_back(0);
    return layout;
}

// Measures up to and including the given row and goes on where the last call stopped. As no row is
// skipped, the heights are appended in card order and can be looked up by card index.
void MetricGrid::measureRows(Layout &layout, int row) const
{
    const int last = qMin(row, layout.rows - 1);
    const int columns = layout.columns;
    for (int current = layout.measuredRows(); current <= last; ++current) {
        const int rowStart = current * columns;
        const int rowEnd = qMin(count(), rowStart + columns);
        int rowHeight = 0;
        for (int i = rowStart; i < rowEnd; ++i) {
            const int height = cardHeight(card(i), cellWidth(i - rowStart, columns, layout.width));
            layout.cardHeights.push_back(height);
            rowHeight = qMax(rowHeight, height);
        }
        // The last entry turns from the bottom of the row above into this row's top.
        const int top = current == 0 ? 0 : layout.rowTops.back() + spacing;
        // With a spacing of 10 and rows of 50 and 60, the list goes from {0} to {0, 50} and then
        // to {0, 60, 120}.
        layout.rowTops.back() = top;
        layout.rowTops.push_back(top + rowHeight);
    }
}

// Measures row by row until the known bottom lies below y or no row is left.
void MetricGrid::measureBelow(Layout &layout, int y) const
{
    while (!layout.isComplete() && layout.rowTops.back() <= y)
        measureRows(layout, layout.measuredRows());
}

// Every row above the card has to be measured as well, since its position depends on their
// heights. The index must not be negative.
const MetricGrid::Layout &MetricGrid::layoutThrough(int index) const
{
    Layout &layout = layoutFor(width());
    measureRows(layout, index / layout.columns);
    noteHeight(false);
    return layout;
}

// Tells the surrounding layout about a changed height, either at once or from the event loop.
// Const queries and painting use the queued way, so that no new layout is requested in the middle
// of them.
void MetricGrid::noteHeight(bool now) const
{
    if (m_layout.width != width() || m_layout.height() == m_givenHeight)
        return;
    auto *self = const_cast<MetricGrid *>(this);
    if (now) {
        // Recorded before the request, so that another call with the same height returns early.
        m_givenHeight = m_layout.height();
        self->updateGeometry();
        return;
    }
    if (m_heightNoticeQueued)
        return;
    // Several queries in one turn share a single notice. It compares width and height again when
    // it runs, since both may have changed by then.
    m_heightNoticeQueued = true;
    QMetaObject::invokeMethod(
        self,
        [self] {
            self->m_heightNoticeQueued = false;
            self->noteHeight(true);
        },
        Qt::QueuedConnection);
}

void MetricGrid::measureNextBatch()
{
    Layout &layout = layoutFor(width());
    if (layout.isComplete())
        return;
    // The argument is the last row to measure, hence the -1: with 4 columns and 10 rows done, 1024
    // / 4 = 256 more rows end at row 265.
    measureRows(layout, layout.measuredRows() + qMax(1, batchCards / layout.columns) - 1);
    noteHeight(true);
    if (!layout.isComplete())
        m_batches.start();
}

int MetricGrid::columnCount() const
{
    return layoutFor(width()).columns;
}

QRect MetricGrid::cardRect(int index) const
{
    if (index < 0 || index >= count())
        return {};
    const Layout &layout = layoutThrough(index);
    const int row = index / layout.columns;
    const int column = index % layout.columns;
    const int top = layout.rowTops[size_t(row)];
    // The next entry is the top of the following row if that one is measured, and otherwise this
    // row's bottom. In {0, 60, 120} with a spacing of 10, row 0 ends at 60 - 10 = 50 and row 1 at
    // 120.
    const int rowBottom
        = layout.rowTops[size_t(row) + 1] - (size_t(row) + 2 < layout.rowTops.size() ? spacing : 0);
    const int height = layout.cardHeights[size_t(index)];
    // A shorter card sits in the middle of its row.
    return { cellX(column, layout.columns, layout.width), top + (rowBottom - top - height) / 2,
             cellWidth(column, layout.columns, layout.width), height };
}

int MetricGrid::indexAt(const QPoint &point) const
{
    Layout &layout = layoutFor(width());
    measureBelow(layout, point.y());
    noteHeight(false);
    if (layout.rowTops.size() < 2)
        return -1;
    // Finds the last row starting at or above the point; the final entry is left out because it is
    // a bottom. In {0, 60, 120} a y of 70 gives row 1, while 55 gives row 0, where the test below
    // rejects it if it lies in the gap.
    const auto next = std::upper_bound(layout.rowTops.begin(), layout.rowTops.end() - 1, point.y());
    const int row = int(next - layout.rowTops.begin()) - 1;
    if (row < 0)
        return -1;
    for (int column = 0; column < layout.columns; ++column) {
        const int index = row * layout.columns + column;
        if (index < count() && cardRect(index).contains(point))
            return index;
    }
    return -1;
}

int MetricGrid::lastPaintedCount() const
{
    return m_lastPainted;
}

int MetricGrid::currentIndex() const
{
    return m_current;
}

// Ignores an index that is out of range or already current. Both cards are repainted as the focus
// frame moves, and the card is scrolled into view before its focus is announced.
void MetricGrid::setCurrentIndex(int index)
{
    if (index < 0 || index >= count() || index == m_current)
        return;
    const int previous = m_current;
    m_current = index;
    update(cardRect(previous));
    update(cardRect(m_current));
    if (hasFocus()) {
        showCurrent();
        announceFocus();
    }
    Q_EMIT currentIndexChanged(m_current);
}

void MetricGrid::showCurrent()
{
    // The grid is taller than the screen for many metrics: the scroll area around it
    // brings the card the keyboard is on into view.
    if (cardRect(m_current).isEmpty())
        return;
    // Finding the card may have measured rows that change the grid's height: the scroll
    // area learns it first, or it could not scroll that far.
    if (m_layout.height() != m_givenHeight) {
        noteHeight(true);
        // Delivers the pending layout requests now instead of in the next turn of the event loop,
        // so the scroll range is up to date before scrolling.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
    // Asked for again because the layout pass may have resized the grid.
    const QRect card = cardRect(m_current);
    for (QWidget *ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        if (auto *area = qobject_cast<QScrollArea *>(ancestor); area && area->widget()) {
            const QPoint centre = mapTo(area->widget(), card.center());
            // The margins are half a card plus the spacing around its centre, so the whole card
            // comes into view with a gap, not just its middle point. The search ends at the
            // nearest scroll area.
            area->ensureVisible(centre.x(), centre.y(), card.width() / 2 + spacing,
                                card.height() / 2 + spacing);
            return;
        }
    }
}

void MetricGrid::announceFocus()
{
    if (!QAccessible::isActive() || m_current < 0)
        return;
    QAccessibleEvent event(this, QAccessible::Focus);
    // Names the card as the child that has the focus; without it the event would be about the grid
    // itself.
    event.setChild(m_current);
    QAccessible::updateAccessibility(&event);
}

QString MetricGrid::accessibleName(const Metric &metric)
{
    return TextLimit::bounded(metric.label);
}

QString MetricGrid::accessibleDescription(const Metric &metric)
{
    const QString value = TextLimit::bounded(metric.value);
    return metric.detail ? value + QStringLiteral(", ") + TextLimit::bounded(*metric.detail) : value;
}

bool MetricGrid::hasHeightForWidth() const
{
    return true;
}

int MetricGrid::heightForWidth(int width) const
{
    Layout &layout = layoutFor(width);
    // Turns the number of cards into the last row that holds them: 127 / 4 = 31 means rows 0 to
    // 31, which is 128 cards. What lies below is estimated by Layout::height().
    measureRows(layout, (firstLookCards - 1) / layout.columns);
    const int height = layout.height();
    // Heights asked for at other widths are trials and must not be taken for the one the grid was
    // given.
    if (width == this->width())
        m_givenHeight = height;
    return height;
}

QSize MetricGrid::sizeHint() const
{
    const int width = qMax(this->width(), minimumColumnWidth);
    return { width, heightForWidth(width) };
}

QSize MetricGrid::minimumSizeHint() const
{
    return { 0, 0 };
}

QVariant MetricGrid::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // QScrollArea asks for this rectangle when it scrolls to a focused widget, so it aims at the
    // current card and not at the whole grid.
    if (query == Qt::ImCursorRectangle && m_current >= 0)
        return cardRect(m_current);
    return QWidget::inputMethodQuery(query);
}

void MetricGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The current layout belongs to the old width by now. Swapping rather than copying keeps it as
    // the probe, ready if the grid goes back to that width.
    if (m_layout.width != width()) {
        // The probe may already hold this width.
        if (m_probe.width == width())
            std::swap(m_layout, m_probe);
        else
            m_layout = Layout();
        // The probe's height is what the layout around the grid gave it this size for.
        m_givenHeight = m_layout.width == width() ? m_layout.height() : -1;
    }
}

void MetricGrid::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRect area = event->rect();
    Layout &layout = layoutFor(width());
    measureBelow(layout, area.bottom());
    // Starts anew with each paint event, so lastPaintedCount() tells how many cards the latest one
    // drew.
    m_lastPainted = 0;
    // The rows further down are measured after the frame, so the scroll bar soon knows
    // the grid's whole length.
    noteHeight(false);
    if (!layout.isComplete())
        m_batches.start();
    if (layout.rowTops.size() < 2)
        return;
    // The first row whose bottom reaches into the area, then rows until one starts below it.
    const auto first = std::upper_bound(layout.rowTops.begin() + 1, layout.rowTops.end(), area.top());
    const bool focused = hasFocus();
    // In {0, 60, 120} an area starting at 70 finds 120 and steps back to row 1. An area below the
    // last bottom finds the end, and the loop does not run. The final entry is never taken for a
    // row, as it has none after it.
    for (auto row = first - 1; row + 1 != layout.rowTops.end() && *row <= area.bottom(); ++row) {
        const int rowIndex = int(row - layout.rowTops.begin());
        for (int column = 0; column < layout.columns; ++column) {
            const int index = rowIndex * layout.columns + column;
            if (index >= count())
                break;
            const QRect rect = cardRect(index);
            // Skips cards beside the area and those whose row is touched only in its gap or next
            // to a shorter card.
            if (!rect.intersects(area))
                continue;
            paintCard(&painter, card(index), rect, focused && index == m_current);
            ++m_lastPainted;
        }
    }
}

void MetricGrid::paintCard(QPainter *painter, const Card &card, const QRect &rect, bool focused) const
{
    const QPalette &colours = palette();
    RoundedBackground::paintRoundedRect(painter, QRectF(rect), MetricCard::cornerRadius,
                                        Colors::quaternary(colours), MetricCard::backgroundOpacity);
    if (focused) {
        // Keyboard users must see which card they are on.
        painter->save();
        painter->setPen(QPen(Colors::accent(), 2));
        painter->setBrush(Qt::NoBrush);
        // A pen 2 wide reaches 1 to either side of its path. Moving the path in by 1 keeps the
        // frame inside the card's rectangle, which is what gets repainted when the focus moves on.
        painter->drawRoundedRect(QRectF(rect).adjusted(1, 1, -1, -1), MetricCard::cornerRadius - 1,
                                 MetricCard::cornerRadius - 1);
        painter->restore();
    }
    const Measurers &fonts = measurers();
    const qreal inner = qMax(1, rect.width() - 2 * MetricCard::padding);
    QPointF at(rect.left() + MetricCard::padding, rect.top() + MetricCard::padding);
    // The return value moves the position down past the lines just drawn, so a wrapped text pushes
    // the next one down.
    at.ry()
        += WrappedText::draw(painter, at, inner, card.label, fonts.label.font(), Colors::secondary(colours));
    at.ry() += MetricCard::lineSpacing;
    at.ry()
        += WrappedText::draw(painter, at, inner, card.value, fonts.value.font(), Colors::primary(colours));
    if (card.detail) {
        at.ry() += MetricCard::lineSpacing;
        WrappedText::draw(painter, at, inner, *card.detail, fonts.detail.font(), Colors::secondary(colours));
    }
}

// Left and Right step through the list across row ends, Up and Down by a whole row. A target
// outside the list leaves the index alone: with 7 cards in 3 columns, Down from card 5 would be 8
// and does nothing.
void MetricGrid::keyPressEvent(QKeyEvent *event)
{
    const int columns = columnCount();
    int target = -1;
    switch (event->key()) {
    case Qt::Key_Left:
        target = m_current - 1;
        break;
    case Qt::Key_Right:
        target = m_current + 1;
        break;
    case Qt::Key_Up:
        target = m_current - columns;
        break;
    case Qt::Key_Down:
        target = m_current + columns;
        break;
    case Qt::Key_Home:
        target = 0;
        break;
    case Qt::Key_End:
        target = count() - 1;
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    if (target >= 0 && target < count())
        setCurrentIndex(target);
    // Accepted even when nothing moved, so that a scroll area around the grid does not scroll on
    // the same key.
    event->accept();
}

void MetricGrid::mousePressEvent(QMouseEvent *event)
{
    // A click in a gap between cards gives -1 and leaves the current card as it is.
    const int index = indexAt(event->position().toPoint());
    if (index >= 0)
        setCurrentIndex(index);
    QWidget::mousePressEvent(event);
}

// Sets the index directly, because setCurrentIndex() returns early for an unchanged one, and the
// card must be shown and announced on every arrival of the focus. Other reasons, such as a click,
// keep the current card.
void MetricGrid::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    const int previous = m_current;
    // Tab enters at the first card, Shift+Tab at the last, as if each were a stop.
    if (event->reason() == Qt::TabFocusReason && count() > 0)
        m_current = 0;
    else if (event->reason() == Qt::BacktabFocusReason && count() > 0)
        m_current = count() - 1;
    update();
    showCurrent();
    announceFocus();
    if (m_current != previous)
        Q_EMIT currentIndexChanged(m_current);
}

void MetricGrid::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    // Repaints the card without its focus frame.
    update(cardRect(m_current));
}

bool MetricGrid::focusNextPrevChild(bool next)
{
    // Tab moves from card to card, and past the last one on to the next control.
    if (hasFocus()) {
        // With 3 cards, Tab on card 2 aims at 3, which is out of range, so the base class passes
        // the focus on. Shift+Tab on card 0 leaves in the same way.
        const int target = m_current + (next ? 1 : -1);
        if (target >= 0 && target < count()) {
            setCurrentIndex(target);
            return true;
        }
    }
    return QWidget::focusNextPrevChild(next);
}

void MetricGrid::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ApplicationFontChange || event->type() == QEvent::FontChange) {
        // Drops the measurers and the heights taken with them before a new layout is requested, so
        // the next query measures with the new fonts. The prepared card texts do not depend on the
        // font and stay.
        resetFonts();
        updateGeometry();
        update();
    }
}
