#pragma once

#include <QColor>
#include <QIcon>
#include <QPainter>
#include <QRectF>
#include <QString>

// Our own SVG drawings for the system symbol names the views use
// ("doc", "clock", "wifi.slash", ...), tinted and sharp at any scale factor.
namespace Symbols {

QIcon icon(const QString &name, const QColor &tint);
void paint(QPainter *painter, const QRectF &rect, const QString &name, const QColor &tint);
bool has(const QString &name);

} // namespace Symbols
