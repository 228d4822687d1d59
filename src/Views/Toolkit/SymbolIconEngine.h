#pragma once

#include <QColor>
#include <QIconEngine>
#include <QString>

// Draws one of our symbols in one colour at whatever size and scale factor the
// icon is asked for, so it stays sharp on HiDPI screens.
class SymbolIconEngine : public QIconEngine
{
public:
    SymbolIconEngine(QString name, QColor tint);

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override;
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QIconEngine *clone() const override;
    QString key() const override;
    QString iconName() override;
    bool isNull() override;

private:
    QColor colorFor(QIcon::Mode mode) const;

    QString m_name;
    QColor m_tint;
};
