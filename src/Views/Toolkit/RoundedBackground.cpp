#include "RoundedBackground.h"

#include "Colors.h"

namespace {

// A continuous corner starts farther from the corner than a circular one of the
// same radius and bends more gently: one cubic per corner, starting `reach` radii
// from the corner, with its handles `handle` radii from it.
constexpr qreal reach = 1.28;
constexpr qreal handle = 0.32;

void fill(QPainter *painter, const QPainterPath &path, const QColor &color, qreal opacity)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(Colors::withOpacity(color, opacity));
    painter->drawPath(path);
    painter->restore();
}

} // namespace

QPainterPath RoundedBackground::roundedRect(const QRectF &rect, qreal radius)
{
    QPainterPath path;
    if (rect.isEmpty())
        return path;
    const qreal extent = qMin(radius * reach, qMin(rect.width(), rect.height()) / 2);
    if (extent <= 0) {
        path.addRect(rect);
        return path;
    }
    // Keep the curve's proportions when a small rectangle squeezes the corner.
    const qreal h = extent * (handle / reach);
    const qreal l = rect.left(), r = rect.right(), t = rect.top(), b = rect.bottom();
    path.moveTo(l + extent, t);
    path.lineTo(r - extent, t);
    path.cubicTo(r - h, t, r, t + h, r, t + extent);
    path.lineTo(r, b - extent);
    path.cubicTo(r, b - h, r - h, b, r - extent, b);
    path.lineTo(l + extent, b);
    path.cubicTo(l + h, b, l, b - h, l, b - extent);
    path.lineTo(l, t + extent);
    path.cubicTo(l, t + h, l + h, t, l + extent, t);
    path.closeSubpath();
    return path;
}

QPainterPath RoundedBackground::capsule(const QRectF &rect)
{
    QPainterPath path;
    const qreal radius = qMin(rect.width(), rect.height()) / 2;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

void RoundedBackground::paintRoundedRect(QPainter *painter, const QRectF &rect, qreal radius,
                                         const QColor &color, qreal opacity)
{
    fill(painter, roundedRect(rect, radius), color, opacity);
}

void RoundedBackground::paintCapsule(QPainter *painter, const QRectF &rect, const QColor &color,
                                     qreal opacity)
{
    fill(painter, capsule(rect), color, opacity);
}
