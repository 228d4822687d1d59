#pragma once

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>

// Filled backgrounds without border or shadow: rounded rectangles with continuous
// (curvature-smooth) corners, and capsules.
namespace RoundedBackground {

QPainterPath roundedRect(const QRectF &rect, qreal radius);
QPainterPath capsule(const QRectF &rect);

void paintRoundedRect(QPainter *painter, const QRectF &rect, qreal radius, const QColor &color,
                      qreal opacity = 1.0);
void paintCapsule(QPainter *painter, const QRectF &rect, const QColor &color, qreal opacity = 1.0);

} // namespace RoundedBackground
