#pragma once

#include "Models/Metric.h"

#include <QWidget>

class StyledLabel;

// One dashboard figure as a tile: the label in capitals, the value, and the
// detail when there is one. Fills the width it is given.
class MetricCard : public QWidget
{
    Q_OBJECT

public:
    static constexpr int padding = 14;
    static constexpr int lineSpacing = 6;
    static constexpr qreal cornerRadius = 14;
    static constexpr qreal backgroundOpacity = 0.4;

    explicit MetricCard(const Metric &metric, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
