#pragma once

#include <QLayout>
#include <QList>

// As many equal columns as fit with each at least `minimumColumnWidth` wide and
// `spacing` between them (one column when even that does not fit). Items fill the
// width of their cell and sit centred in their row, which is as tall as its
// tallest item.
class AdaptiveGridLayout : public QLayout
{
    Q_OBJECT

public:
    static constexpr int minimumColumnWidth = 150;
    static constexpr int defaultSpacing = 12;

    explicit AdaptiveGridLayout(QWidget *parent = nullptr);
    ~AdaptiveGridLayout() override;

    // Columns for a contents width (margins already taken off).
    int columnCount(int width) const;

    void addItem(QLayoutItem *item) override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    int count() const override;

    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    void setGeometry(const QRect &rect) override;

private:
    int horizontalGap() const;
    int verticalGap() const;
    // Lays the items out in `rect`; only measures when `apply` is false. Returns the height used.
    int arrange(const QRect &rect, bool apply) const;

    QList<QLayoutItem *> m_items;
};
