/*
 * Renders an SVG file for QIcon, either straight onto a painter or into a pixmap of the requested
 * size. All drawing goes through renderer(), which loads the file on first use.
 */
#include "SvgIconEngine.h"

#include <QPainter>
#include <QPixmap>

SvgIconEngine::SvgIconEngine(const QString &fileName)
    : m_fileName(fileName)
{ }

QSvgRenderer *SvgIconEngine::renderer()
{
    if (!m_renderer)
        m_renderer = std::make_shared<QSvgRenderer>(m_fileName);
    // An invalid renderer is kept, so a file that fails to load is not read again at each paint;
    // callers then draw nothing.
    return m_renderer->isValid() ? m_renderer.get() : nullptr;
}

void SvgIconEngine::paint(QPainter *painter, const QRect &rect, QIcon::Mode, QIcon::State)
{
    if (QSvgRenderer *svg = renderer())
        svg->render(painter, rect);
}

QPixmap SvgIconEngine::pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state)
{
    return scaledPixmap(size, mode, state, 1.0);
}

QPixmap SvgIconEngine::scaledPixmap(const QSize &size, QIcon::Mode, QIcon::State, qreal scale)
{
    // QIcon asks for device pixels here (its size already multiplied by `scale`).
    QPixmap pixmap(size);
    pixmap.setDevicePixelRatio(scale);
    // A new pixmap's contents are undefined until filled.
    pixmap.fill(Qt::transparent);
    if (QSvgRenderer *svg = renderer()) {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // The painter works in logical units: 64 device pixels at scale 2 make a 32 by 32
        // rectangle.
        svg->render(&painter, QRectF(QPointF(0, 0), QSizeF(size) / scale));
    }
    return pixmap;
}

QSize SvgIconEngine::actualSize(const QSize &size, QIcon::Mode, QIcon::State)
{
    return size;
}

QIconEngine *SvgIconEngine::clone() const
{
    // A clone made before the first draw copies an empty pointer and loads the file itself.
    return new SvgIconEngine(*this);
}

QString SvgIconEngine::key() const
{
    return QStringLiteral("OstrelSvg");
}

bool SvgIconEngine::isNull()
{
    // This check alone can trigger loading the file.
    return renderer() == nullptr;
}
