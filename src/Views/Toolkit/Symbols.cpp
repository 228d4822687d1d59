#include "Symbols.h"

#include "SymbolIconEngine.h"

#include <QFile>
#include <QHash>
#include <QImage>
#include <QSvgRenderer>
#include <QtMath>

#include <memory>

// Q_INIT_RESOURCE cannot stand inside a namespace.
static void initSymbolResources()
{
    Q_INIT_RESOURCE(resources);
}

namespace {

QString pathFor(const QString &name)
{
    return QStringLiteral(":/symbols/%1.svg").arg(name);
}

// Parsed drawings, one per name; the views only paint on the main thread.
QSvgRenderer *renderer(const QString &name)
{
    static const bool loaded = (initSymbolResources(), true);
    Q_UNUSED(loaded);
    static QHash<QString, std::shared_ptr<QSvgRenderer>> cache;
    auto it = cache.find(name);
    if (it == cache.end()) {
        std::shared_ptr<QSvgRenderer> parsed;
        if (QFile::exists(pathFor(name))) {
            parsed = std::make_shared<QSvgRenderer>(pathFor(name));
            if (!parsed->isValid())
                parsed.reset();
        }
        it = cache.insert(name, parsed);
    }
    return it->get();
}

} // namespace

QIcon Symbols::icon(const QString &name, const QColor &tint)
{
    if (!has(name))
        return {};
    return QIcon(new SymbolIconEngine(name, tint));
}

void Symbols::paint(QPainter *painter, const QRectF &rect, const QString &name, const QColor &tint)
{
    QSvgRenderer *svg = renderer(name);
    if (!svg || rect.isEmpty())
        return;
    // Render into device pixels first, then tint: the drawing's own colour only
    // supplies the shape (its alpha).
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const qreal side = qMin(rect.width(), rect.height());
    const QRectF square(rect.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    const QSize pixels(qCeil(side * dpr), qCeil(side * dpr));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter imagePainter(&image);
        imagePainter.setRenderHint(QPainter::Antialiasing);
        svg->render(&imagePainter, QRectF(QPointF(0, 0), QSizeF(pixels)));
        imagePainter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        imagePainter.fillRect(image.rect(), tint);
    }
    image.setDevicePixelRatio(dpr);
    painter->drawImage(square, image);
}

bool Symbols::has(const QString &name)
{
    return renderer(name) != nullptr;
}
