#pragma once

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

// A symbol's drawing rendered into a `pixels` × `pixels` square. The one way symbols are
// rendered, at build time (tools/symbolmasks) and at run time (Symbols::paint), so a mask
// drawn ahead and a live render give the same pixels. Only the alpha counts: the views
// tint it.
inline QImage renderSymbol(QSvgRenderer &svg, int pixels)
{
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    svg.render(&painter, QRectF(0, 0, pixels, pixels));
    return image;
}
