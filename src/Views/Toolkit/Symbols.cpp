#include "Symbols.h"

#include "SymbolIconEngine.h"
#include "SymbolMasks.h"
#include "SymbolRendering.h"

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

// The symbol's coverage at `pixels` × `pixels`: drawn ahead when that size was, else
// rendered from the drawing. Black, so only the alpha carries the shape.
QImage coverage(const QString &name, int pixels)
{
    if (const unsigned char *alpha = SymbolMasks::find(name, pixels)) {
        QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < pixels; ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < pixels; ++x)
                line[x] = qRgba(0, 0, 0, alpha[y * pixels + x]);
        }
        return image;
    }
    if (QSvgRenderer *svg = renderer(name))
        return renderSymbol(*svg, pixels);
    QImage empty(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    empty.fill(Qt::transparent);
    return empty;
}

struct TintedKey
{
    QString name;
    int pixels;
    qreal dpr;
    QRgb tint;

    bool operator==(const TintedKey &) const = default;
};

size_t qHash(const TintedKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.name, key.pixels, key.dpr, key.tint);
}

// Tinted symbols as painted, so that a repaint (hover, selection, scrolling) draws a
// picture instead of rendering the drawing again. Views paint on the main thread only.
QHash<TintedKey, QImage> &tintedCache()
{
    static QHash<TintedKey, QImage> cache;
    return cache;
}

// Enough for every symbol, size and tint a session shows; a theme switch that
// brings in new tints starts afresh once the cache is full.
constexpr qsizetype tintedCacheLimit = 256;

} // namespace

QIcon Symbols::icon(const QString &name, const QColor &tint)
{
    if (!has(name))
        return {};
    return QIcon(new SymbolIconEngine(name, tint));
}

void Symbols::paint(QPainter *painter, const QRectF &rect, const QString &name, const QColor &tint)
{
    if (rect.isEmpty())
        return;
    // Drawn in device pixels, then tinted: the drawing's own colour only supplies the
    // shape (its alpha).
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const qreal side = qMin(rect.width(), rect.height());
    const QRectF square(rect.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    const int pixels = qCeil(side * dpr);
    const TintedKey key { name, pixels, dpr, tint.rgba() };
    QHash<TintedKey, QImage> &cache = tintedCache();
    if (const auto cached = cache.constFind(key); cached != cache.constEnd()) {
        painter->drawImage(square, *cached);
        return;
    }
    if (!has(name))
        return;
    QImage image = coverage(name, pixels);
    {
        QPainter imagePainter(&image);
        imagePainter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        imagePainter.fillRect(image.rect(), tint);
    }
    image.setDevicePixelRatio(dpr);
    if (cache.size() >= tintedCacheLimit)
        cache.clear();
    cache.insert(key, image);
    painter->drawImage(square, image);
}

bool Symbols::has(const QString &name)
{
    // A symbol drawn ahead was parsed when the app was built.
    return SymbolMasks::has(name) || renderer(name) != nullptr;
}
