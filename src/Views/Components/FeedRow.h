#pragma once

#include "FeedRowPainter.h"
#include "Models/FeedItem.h"

#include <QWidget>

class QAction;

// One feed item as a row of the dashboard's section previews.
class FeedRow : public QWidget
{
    Q_OBJECT

public:
    explicit FeedRow(const FeedItem &item, QWidget *parent = nullptr);

    // The "Copy" of a row (Ctrl+C, and the row's context menu), named copyRowAction. Its
    // shortcut works while `parent` has the focus; the caller says what it copies.
    static QAction *createCopyAction(QWidget *parent);

    // Marks the row as sample data: a "Sample" badge, and the word in its description.
    void setSample(bool sample);
    bool isSample() const;

    const FeedItem &item() const;
    const FeedRowPainter &rowPainter() const;

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    FeedItem m_item;
    FeedRowPainter m_painter;
};
