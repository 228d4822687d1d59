#pragma once

#include "Models/Metric.h"
#include "Views/Toolkit/TextMeasurer.h"

#include <QList>
#include <QWidget>

#include <optional>
#include <vector>

// The dashboard's metric cards as one widget: it lays out every card in adaptive columns
// (as many of at least minimumColumnWidth as fit, sharing the width equally) and paints
// only those in view, so that tens of thousands of metrics cost what a screenful does.
// Each card looks like a MetricCard. The cards are reached by the keyboard one by one
// (Tab, Shift+Tab, the arrows, Home and End) and read by screen readers as the items of
// a list, named by their label.
class MetricGrid : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int currentIndex READ currentIndex WRITE setCurrentIndex NOTIFY currentIndexChanged)

public:
    static constexpr int minimumColumnWidth = 150;
    static constexpr int spacing = 12;

    explicit MetricGrid(QWidget *parent = nullptr);

    void setMetrics(const QList<Metric> &metrics);
    const QList<Metric> &metrics() const;
    int count() const;
    // The lines card `index` shows, top to bottom: the label in capitals, the value and
    // the detail when there is one.
    QStringList cardLines(int index) const;

    // Columns at the current width.
    int columnCount() const;
    // Where card `index` is painted, in this widget's coordinates; empty if there is none.
    QRect cardRect(int index) const;
    // The card at `point`, or -1.
    int indexAt(const QPoint &point) const;
    // Cards painted by the last paint: the ones in view.
    int lastPaintedCount() const;

    // The card the keyboard is on; -1 when there are none.
    int currentIndex() const;
    void setCurrentIndex(int index);

    // What assistive technologies read for a card: its label as its name, and its value
    // and detail as its description.
    static QString accessibleName(const Metric &metric);
    static QString accessibleDescription(const Metric &metric);

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The current card as the focus rectangle: what a scroll area around the grid brings
    // into view when the grid takes the focus.
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

Q_SIGNALS:
    void metricsChanged();
    void currentIndexChanged(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void changeEvent(QEvent *event) override;

private:
    // One card's texts as shown: cut to their beginning, the label upper-cased.
    struct Card
    {
        QString label;
        QString value;
        std::optional<QString> detail;
    };
    // Cached advances of the card's three fonts: every card is measured for the layout.
    struct Measurers
    {
        TextMeasurer label;
        TextMeasurer value;
        TextMeasurer detail;
    };
    struct Layout
    {
        int width = -1;
        int columns = 1;
        // The top of each row, and one past the last row's bottom.
        std::vector<int> rowTops;
        std::vector<int> cardHeights;
    };

    const Layout &layoutFor(int width) const;
    int cardHeight(const Card &card, int width) const;
    int cellX(int column, int columns, int width) const;
    int cellWidth(int column, int columns, int width) const;
    void paintCard(QPainter *painter, const Card &card, const QRect &rect, bool focused) const;
    // Made at the first measuring: a grid without cards never opens their fonts.
    const Measurers &measurers() const;
    void resetFonts();
    void showCurrent();
    void announceFocus();

    QList<Metric> m_metrics;
    std::vector<Card> m_cards;
    int m_current = -1;
    int m_lastPainted = 0;
    mutable std::optional<Measurers> m_measurers;
    // The layout at the current width, and the one last asked for another width.
    mutable Layout m_layout;
    mutable Layout m_probe;
};
