#include "MetricGrid.h"

#include "MetricCard.h"
#include "MetricGridAccessible.h"
#include "Views/Toolkit/Colors.h"
#include "Views/Toolkit/RoundedBackground.h"
#include "Views/Toolkit/TextLimit.h"
#include "Views/Toolkit/TextStyle.h"
#include "Views/Toolkit/WrappedText.h"

#include <QAccessible>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollArea>

#include <algorithm>
#include <cmath>

namespace {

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
    resetFonts();
}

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
    m_layout = Layout();
    m_probe = Layout();
}

void MetricGrid::setMetrics(const QList<Metric> &metrics)
{
    m_metrics = metrics;
    m_cards.clear();
    m_cards.reserve(size_t(metrics.size()));
    for (const Metric &metric : metrics) {
        // Cut before upper-casing: that too takes time in proportion to the text.
        m_cards.push_back(
            Card { TextLimit::bounded(metric.label).toUpper(), TextLimit::bounded(metric.value),
                   metric.detail ? std::optional(TextLimit::bounded(*metric.detail)) : std::nullopt });
    }
    m_layout = Layout();
    m_probe = Layout();
    const int previous = m_current;
    m_current = m_cards.empty() ? -1 : qBound(0, m_current, int(m_cards.size()) - 1);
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
    return int(m_cards.size());
}

QStringList MetricGrid::cardLines(int index) const
{
    if (index < 0 || index >= count())
        return {};
    const Card &card = m_cards[size_t(index)];
    QStringList lines { card.label, card.value };
    if (card.detail)
        lines << *card.detail;
    return lines;
}

int MetricGrid::cellX(int column, int columns, int width) const
{
    const int available = qMax(0, width - (columns - 1) * spacing);
    return int(qint64(column) * available / columns) + column * spacing;
}

int MetricGrid::cellWidth(int column, int columns, int width) const
{
    const int available = qMax(0, width - (columns - 1) * spacing);
    return int(qint64(column + 1) * available / columns - qint64(column) * available / columns);
}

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

const MetricGrid::Layout &MetricGrid::layoutFor(int width) const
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
    layout.columns = qMax(1, (width + spacing) / (minimumColumnWidth + spacing));
    const int columns = layout.columns;
    const int count = int(m_cards.size());
    layout.cardHeights.resize(m_cards.size());
    layout.rowTops.reserve(size_t((count + columns - 1) / columns) + 1);
    int y = 0;
    for (int rowStart = 0; rowStart < count; rowStart += columns) {
        if (rowStart > 0)
            y += spacing;
        layout.rowTops.push_back(y);
        int rowHeight = 0;
        const int rowEnd = qMin(count, rowStart + columns);
        for (int i = rowStart; i < rowEnd; ++i) {
            const int height = cardHeight(m_cards[size_t(i)], cellWidth(i - rowStart, columns, width));
            layout.cardHeights[size_t(i)] = height;
            rowHeight = qMax(rowHeight, height);
        }
        y += rowHeight;
    }
    layout.rowTops.push_back(y);
    return layout;
}

int MetricGrid::columnCount() const
{
    return layoutFor(width()).columns;
}

QRect MetricGrid::cardRect(int index) const
{
    if (index < 0 || index >= count())
        return {};
    const Layout &layout = layoutFor(width());
    const int row = index / layout.columns;
    const int column = index % layout.columns;
    const int top = layout.rowTops[size_t(row)];
    const int rowBottom
        = layout.rowTops[size_t(row) + 1] - (size_t(row) + 2 < layout.rowTops.size() ? spacing : 0);
    const int height = layout.cardHeights[size_t(index)];
    // A shorter card sits in the middle of its row.
    return { cellX(column, layout.columns, layout.width), top + (rowBottom - top - height) / 2,
             cellWidth(column, layout.columns, layout.width), height };
}

int MetricGrid::indexAt(const QPoint &point) const
{
    const Layout &layout = layoutFor(width());
    if (layout.rowTops.size() < 2)
        return -1;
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
    const QRect card = cardRect(m_current);
    if (card.isEmpty())
        return;
    for (QWidget *ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        if (auto *area = qobject_cast<QScrollArea *>(ancestor); area && area->widget()) {
            const QPoint centre = mapTo(area->widget(), card.center());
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
    return layoutFor(width).rowTops.back();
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
    if (query == Qt::ImCursorRectangle && m_current >= 0)
        return cardRect(m_current);
    return QWidget::inputMethodQuery(query);
}

void MetricGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_layout.width != width()) {
        // The probe may already hold this width.
        if (m_probe.width == width())
            std::swap(m_layout, m_probe);
        else
            m_layout = Layout();
    }
}

void MetricGrid::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const Layout &layout = layoutFor(width());
    m_lastPainted = 0;
    if (layout.rowTops.size() < 2)
        return;
    const QRect area = event->rect();
    // The first row whose bottom reaches into the area, then rows until one starts below it.
    const auto first = std::upper_bound(layout.rowTops.begin() + 1, layout.rowTops.end(), area.top());
    const bool focused = hasFocus();
    for (auto row = first - 1; row + 1 != layout.rowTops.end() && *row <= area.bottom(); ++row) {
        const int rowIndex = int(row - layout.rowTops.begin());
        for (int column = 0; column < layout.columns; ++column) {
            const int index = rowIndex * layout.columns + column;
            if (index >= count())
                break;
            const QRect rect = cardRect(index);
            if (!rect.intersects(area))
                continue;
            paintCard(&painter, m_cards[size_t(index)], rect, focused && index == m_current);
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
        painter->drawRoundedRect(QRectF(rect).adjusted(1, 1, -1, -1), MetricCard::cornerRadius - 1,
                                 MetricCard::cornerRadius - 1);
        painter->restore();
    }
    const Measurers &fonts = measurers();
    const qreal inner = qMax(1, rect.width() - 2 * MetricCard::padding);
    QPointF at(rect.left() + MetricCard::padding, rect.top() + MetricCard::padding);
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
    event->accept();
}

void MetricGrid::mousePressEvent(QMouseEvent *event)
{
    const int index = indexAt(event->position().toPoint());
    if (index >= 0)
        setCurrentIndex(index);
    QWidget::mousePressEvent(event);
}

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
    update(cardRect(m_current));
}

bool MetricGrid::focusNextPrevChild(bool next)
{
    // Tab moves from card to card, and past the last one on to the next control.
    if (hasFocus()) {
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
        resetFonts();
        updateGeometry();
        update();
    }
}
