#pragma once

#include "Models/Metric.h"
#include "Views/Toolkit/TextMeasurer.h"

#include <QList>
#include <QTimer>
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
    // Rows are measured from the top as far as something needs them (the layout's first
    // look, a paint, a card's place) and the rest a batch at a time after a paint; until
    // then the rows below count at the average height of those measured.
    struct Layout
    {
        int width = -1;
        int columns = 1;
        int rows = 0;
        // The top of each measured row, and one past the last measured row's bottom.
        std::vector<int> rowTops;
        // Of the cards in the measured rows.
        std::vector<int> cardHeights;

        int measuredRows() const { return int(rowTops.size()) - 1; }
        bool isComplete() const { return measuredRows() >= rows; }
        // Exact once every row is measured.
        int height() const;
    };

    Layout &layoutFor(int width) const;
    // Measures the rows of `layout` up to and including `row`.
    void measureRows(Layout &layout, int row) const;
    // Measures rows of `layout` until one reaches below `y`.
    void measureBelow(Layout &layout, int y) const;
    // The layout at the current width, measured up to the row of card `index`.
    const Layout &layoutThrough(int index) const;
    const Card &card(int index) const;
    int cardHeight(const Card &card, int width) const;
    int cellX(int column, int columns, int width) const;
    int cellWidth(int column, int columns, int width) const;
    void paintCard(QPainter *painter, const Card &card, const QRect &rect, bool focused) const;
    // Made at the first measuring: a grid without cards never opens their fonts.
    const Measurers &measurers() const;
    void resetFonts();
    void resetLayouts();
    // Tells the layout around the grid when the height at the current width has changed
    // since it last asked: at once, or from the event loop when measuring happened while
    // it was busy (a paint, a query).
    void noteHeight(bool now) const;
    void measureNextBatch();
    void showCurrent();
    void announceFocus();

    QList<Metric> m_metrics;
    // Made from the metrics as they are first measured or shown.
    mutable std::vector<std::optional<Card>> m_cards;
    int m_current = -1;
    int m_lastPainted = 0;
    mutable std::optional<Measurers> m_measurers;
    // The layout at the current width, and the one last asked for another width.
    mutable Layout m_layout;
    mutable Layout m_probe;
    // The height the layout around the grid was last given for the current width.
    mutable int m_givenHeight = -1;
    mutable bool m_heightNoticeQueued = false;
    QTimer m_batches;
};
