#pragma once

#include <QIconEngine>
#include <QString>
#include <QSvgRenderer>

#include <memory>

// Draws an SVG file in its own colours at whatever size and scale factor it is asked
// for. QIcon's own SVG support lives in a plugin that Qt has to find and load first;
// this engine uses the SVG renderer the views already link.
class SvgIconEngine : public QIconEngine
{
public:
    explicit SvgIconEngine(const QString &fileName);

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override;
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QIconEngine *clone() const override;
    QString key() const override;
    bool isNull() override;

private:
    SvgIconEngine(const SvgIconEngine &other) = default;

    QString m_fileName;
    // Parsed when first drawn, shared between copies of the icon.
    std::shared_ptr<QSvgRenderer> m_renderer;

    QSvgRenderer *renderer();
};
