/*
 * Lets QIcon show a named symbol in a fixed tint, redrawing it through Symbols for each size and
 * mode. Only the name and the tint are stored, so a clone is built from those two.
 */
#include "SymbolIconEngine.h"

#include "Symbols.h"

#include <QPainter>
#include <QPixmap>

SymbolIconEngine::SymbolIconEngine(QString name, QColor tint)
    : m_name(std::move(name))
    , m_tint(tint)
{ }

void SymbolIconEngine::paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State)
{
    Symbols::paint(painter, rect, m_name, colorFor(mode));
}

QPixmap SymbolIconEngine::pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state)
{
    return scaledPixmap(size, mode, state, 1.0);
}

QPixmap SymbolIconEngine::scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State, qreal scale)
{
    // QIcon asks for device pixels here (its size already multiplied by `scale`).
    QPixmap pixmap(size);
    pixmap.setDevicePixelRatio(scale);
    // Clears the undefined contents of a new pixmap, so the area around the symbol stays
    // transparent.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    // Logical units again: 48 device pixels at scale 1.5 give a 32 by 32 rectangle.
    Symbols::paint(&painter, QRectF(QPointF(0, 0), QSizeF(size) / scale), m_name, colorFor(mode));
    return pixmap;
}

QSize SymbolIconEngine::actualSize(const QSize &size, QIcon::Mode, QIcon::State)
{
    // Square drawings: fit the square into the asked size.
    const int side = qMin(size.width(), size.height());
    // A request for 24 by 16 yields 16 by 16.
    return { side, side };
}

QIconEngine *SymbolIconEngine::clone() const
{
    return new SymbolIconEngine(m_name, m_tint);
}

QString SymbolIconEngine::key() const
{
    // The same for every symbol: it identifies the kind of engine, while iconName() tells symbols
    // apart.
    return QStringLiteral("OstrelSymbol");
}

QString SymbolIconEngine::iconName()
{
    return m_name;
}

bool SymbolIconEngine::isNull()
{
    return !Symbols::has(m_name);
}

QColor SymbolIconEngine::colorFor(QIcon::Mode mode) const
{
    // Active and Selected icons keep the full tint, like Normal ones.
    if (mode != QIcon::Disabled)
        return m_tint;
    QColor faded = m_tint;
    // Scales the tint's own alpha, so 0.5 becomes 0.2.
    faded.setAlphaF(faded.alphaF() * 0.4f);
    return faded;
}
