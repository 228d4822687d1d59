/*
 * Checks the geometry rules of AdaptiveGridLayout: how many columns fit a width, how the width is
 * split among them, how tall the rows get and which widgets count. The column count is tested as
 * plain arithmetic. The other tests fill a container with Cell widgets, ask heightForWidth for the
 * height, or pass one known in advance, then call setGeometry and compare the cells' rectangles.
 * The expected numbers rest on a least column width of 150 and a gap of 12 in both directions, so
 * changing either in the layout means reworking these tables.
 */
#include "Views/Toolkit/AdaptiveGridLayout.h"

#include <QTest>
#include <QWidget>

// A cell of a fixed height that takes any width.
class Cell : public QWidget
{
public:
    explicit Cell(int height)
        : m_height(height)
    { }
    QSize sizeHint() const override { return { 10, m_height }; }
    // The zero minimum width lets a column be squeezed below 150 without the cell objecting, which
    // the 140 pixel case relies on.
    QSize minimumSizeHint() const override { return { 0, m_height }; }

private:
    int m_height;
};

class tst_AdaptiveGridLayout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void columnCount_data();
    void columnCount();
    void cellsShareTheWidth_data();
    void cellsShareTheWidth();
    void rowsTakeTheTallestCell();
    void hiddenCellsTakeNoPlace();
};

void tst_AdaptiveGridLayout::columnCount_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("columns");
    // With n columns the least width is 150n + 12(n - 1), so the count is (width + 12) / 162
    // rounded down, and at least 1. Width 311 gives 323 / 162, still 1; 312 gives exactly 2; 1000
    // gives 1012 / 162, which rounds down to 6.
    QTest::newRow("0") << 0 << 1;
    QTest::newRow("149: narrower than one column") << 149 << 1;
    QTest::newRow("150") << 150 << 1;
    QTest::newRow("311: two columns need 312") << 311 << 1;
    QTest::newRow("312") << 312 << 2;
    QTest::newRow("473") << 473 << 2;
    QTest::newRow("474") << 474 << 3;
    QTest::newRow("1000") << 1000 << 6;
}

void tst_AdaptiveGridLayout::columnCount()
{
    QFETCH(int, width);
    QFETCH(int, columns);
    AdaptiveGridLayout layout;
    QCOMPARE(layout.columnCount(width), columns);
}

void tst_AdaptiveGridLayout::cellsShareTheWidth_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QList<QRect>>("cells");
    // Five cells of height 20.
    QTest::newRow("140: one column") << 140
                                     << QList<QRect> { { 0, 0, 140, 20 },
                                                       { 0, 32, 140, 20 },
                                                       { 0, 64, 140, 20 },
                                                       { 0, 96, 140, 20 },
                                                       { 0, 128, 140, 20 } };
    QTest::newRow("312: two columns of 150") << 312
                                             << QList<QRect> { { 0, 0, 150, 20 },
                                                               { 162, 0, 150, 20 },
                                                               { 0, 32, 150, 20 },
                                                               { 162, 32, 150, 20 },
                                                               { 0, 64, 150, 20 } };
    // The room left after the gap is shared equally: (400 - 12) / 2 = 194, so the second column
    // starts at 194 + 12 = 206.
    QTest::newRow("400: two wider columns") << 400
                                            << QList<QRect> { { 0, 0, 194, 20 },
                                                              { 206, 0, 194, 20 },
                                                              { 0, 32, 194, 20 },
                                                              { 206, 32, 194, 20 },
                                                              { 0, 64, 194, 20 } };
    // Two gaps leave 475 - 24 = 451 for three columns, which is 150 each and one pixel over. The
    // last column takes it, so the grid ends exactly at 324 + 151 = 475.
    QTest::newRow("475: three columns, one pixel spread") << 475
                                                          << QList<QRect> { { 0, 0, 150, 20 },
                                                                            { 162, 0, 150, 20 },
                                                                            { 324, 0, 151, 20 },
                                                                            { 0, 32, 150, 20 },
                                                                            { 162, 32, 150, 20 } };
}

void tst_AdaptiveGridLayout::cellsShareTheWidth()
{
    QFETCH(int, width);
    QFETCH(QList<QRect>, cells);
    QWidget container;
    auto *layout = new AdaptiveGridLayout(&container);
    QList<Cell *> widgets;
    for (qsizetype i = 0; i < cells.size(); ++i) {
        // The container is not shown in this test, so cells must get their place without being
        // visible.
        widgets << new Cell(20);
        layout->addWidget(widgets.last());
    }
    const int height = layout->heightForWidth(width);
    // QRect::bottom() is top + height - 1, hence the + 1. In the 140 case the last cell gives 128
    // + 20 = 148, with no gap after the last row.
    QCOMPARE(height, cells.last().bottom() + 1);
    layout->setGeometry(QRect(0, 0, width, height));
    for (qsizetype i = 0; i < cells.size(); ++i)
        QCOMPARE(widgets[i]->geometry(), cells[i]);
}

void tst_AdaptiveGridLayout::rowsTakeTheTallestCell()
{
    QWidget container;
    auto *layout = new AdaptiveGridLayout(&container);
    auto *shortCell = new Cell(20);
    auto *tallCell = new Cell(40);
    auto *nextRow = new Cell(20);
    layout->addWidget(shortCell);
    layout->addWidget(tallCell);
    layout->addWidget(nextRow);
    QCOMPARE(layout->heightForWidth(312), 40 + 12 + 20);
    layout->setGeometry(QRect(0, 0, 312, 72));
    // The short cell keeps its own height, centred in the row.
    QCOMPARE(shortCell->geometry(), QRect(0, 10, 150, 20));
    QCOMPARE(tallCell->geometry(), QRect(162, 0, 150, 40));
    // The second row starts below the tall cell and the gap, at 40 + 12 = 52. A cell alone in its
    // row keeps the column width of 150.
    QCOMPARE(nextRow->geometry(), QRect(0, 52, 150, 20));
}

void tst_AdaptiveGridLayout::hiddenCellsTakeNoPlace()
{
    QWidget container;
    auto *layout = new AdaptiveGridLayout(&container);
    // With no cells there is no row and no gap either, so the height is 0.
    QCOMPARE(layout->heightForWidth(500), 0);
    auto *hidden = new Cell(20);
    auto *shown = new Cell(20);
    layout->addWidget(hidden);
    layout->addWidget(shown);
    // Hidden explicitly before the container is shown: showing a parent does not bring such a
    // child back, while the other cell appears with it.
    hidden->hide();
    container.show();
    layout->setGeometry(QRect(0, 0, 312, 20));
    // The second widget moves up into the first place instead of starting at 162. It stays 150
    // wide, since the columns follow from the width and not from the number of cells.
    QCOMPARE(shown->geometry(), QRect(0, 0, 150, 20));
}

QTEST_MAIN(tst_AdaptiveGridLayout)
#include "tst_adaptivegridlayout.moc"
