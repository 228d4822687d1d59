/*
 * A widget that shows one named symbol at a fixed size. The setters only store their value and ask
 * for a repaint; the colour is worked out anew at each paint, so it follows the palette unless a
 * tint is set.
 */
#include "SymbolView.h"

#include "Colors.h"
#include "Symbols.h"

#include <QFontMetrics>
#include <QPainter>

SymbolView::SymbolView(const QString &name, int size, QWidget *parent)
    : QWidget(parent)
    , m_name(name)
    , m_size(size)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

int SymbolView::sizeFor(const QFont &font)
{
    return QFontMetrics(font).height();
}

QString SymbolView::name() const
{
    return m_name;
}

int SymbolView::symbolSize() const
{
    return m_size;
}

void SymbolView::setTint(std::optional<QColor> tint)
{
    m_tint = tint;
    update();
}

void SymbolView::setSecondary(bool secondary)
{
    m_secondary = secondary;
    update();
}

QColor SymbolView::effectiveTint() const
{
    if (m_tint)
        return *m_tint;
    return m_secondary ? Colors::secondary(palette()) : Colors::primary(palette());
}

QSize SymbolView::sizeHint() const
{
    return { m_size, m_size };
}

QSize SymbolView::minimumSizeHint() const
{
    return sizeHint();
}

void SymbolView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Centred in whatever space the widget has: at size 18 in a width of 25 the left edge is 3.5.
    const QRectF square(QPointF((width() - m_size) / 2.0, (height() - m_size) / 2.0), QSizeF(m_size, m_size));
    Symbols::paint(&painter, square, m_name, effectiveTint());
}
