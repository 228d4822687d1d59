/*
 * Paints a push button entirely by itself, while QPushButton still supplies clicks, focus and the
 * pressed state. event() records hovering and asks for a repaint; paintEvent then draws the fill,
 * the focus ring and the text in that order, taking its colours from fillColor and textColor.
 */
#include "ProminentButton.h"

#include "Colors.h"
#include "RoundedBackground.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

namespace {
constexpr int horizontalPadding = 12;
constexpr int verticalPadding = 5;
constexpr qreal cornerRadius = 6;
} // namespace

ProminentButton::ProminentButton(const QString &text, QWidget *parent)
    : QPushButton(text, parent)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Without this attribute Qt sends no HoverEnter and HoverLeave events, and m_hovered would
    // never change.
    setAttribute(Qt::WA_Hover);
}

QColor ProminentButton::fillColor() const
{
    QColor fill = Colors::accent();
    // Pressed wins over hovered, since the pointer is normally over the button while it is held
    // down.
    if (isDown())
        fill = fill.darker(120);
    else if (m_hovered)
        fill = fill.lighter(110);
    // Applied last, so that it fades whichever shade was chosen above.
    if (!isEnabled())
        fill.setAlphaF(0.4f);
    return fill;
}

QColor ProminentButton::textColor() const
{
    // White on the usual dark-enough accent; black if the fill is light.
    const QColor fill = Colors::accent();
    // The present accent gives 0.7152 * 0.6588 + 0.0722 * 0.4196, about 0.50, which is below 0.6
    // and so selects white. The plain accent is used rather than fillColor(), so the text does not
    // flip colour on hover or press.
    const qreal luminance = 0.2126 * fill.redF() + 0.7152 * fill.greenF() + 0.0722 * fill.blueF();
    QColor text = luminance > 0.6 ? QColor(Qt::black) : QColor(Qt::white);
    if (!isEnabled())
        text.setAlphaF(0.6f);
    return text;
}

QSize ProminentButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    return { metrics.horizontalAdvance(text()) + 2 * horizontalPadding,
             metrics.height() + 2 * verticalPadding };
}

QSize ProminentButton::minimumSizeHint() const
{
    return sizeHint();
}

void ProminentButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The one-pixel inset leaves room for the focus ring.
    const QRectF area = QRectF(rect()).adjusted(1, 1, -1, -1);
    RoundedBackground::paintRoundedRect(&painter, area, cornerRadius, fillColor());
    if (hasFocus()) {
        // Keyboard users need to see where they are; a ring outside the fill.
        QPen ring(Colors::accent().lighter(140), 1.5);
        painter.setPen(ring);
        painter.setBrush(Qt::NoBrush);
        // Half of the 1.5 pen width is 0.75, so the stroke's outer edge meets the widget's edge
        // and is not clipped.
        painter.drawPath(RoundedBackground::roundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75),
                                                        cornerRadius + 1));
    }
    painter.setPen(textColor());
    painter.setFont(font());
    // TextShowMnemonic underlines the character after an ampersand instead of drawing the
    // ampersand.
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextShowMnemonic, text());
}

bool ProminentButton::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::HoverEnter:
        m_hovered = true;
        update();
        break;
    case QEvent::HoverLeave:
        m_hovered = false;
        update();
        break;
    default:
        break;
    }
    // Hover events are passed on as well, so QPushButton's own handling still runs.
    return QPushButton::event(event);
}
