#pragma once

#include "Components/FeedRowPainter.h"

#include <QStyledItemDelegate>

// Paints the rows of a SectionListModel with the feed row's own painter.
class FeedRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    // The list's own insets around each row, outside the row's padding.
    static constexpr int horizontalMargin = 12;
    static constexpr int verticalMargin = 4;

    explicit FeedRowDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Fonts are taken when built; call after the application font changed.
    void resetFonts();
    // Paints every row as sample data.
    void setSample(bool sample);

private:
    FeedRowPainter m_painter;
};
