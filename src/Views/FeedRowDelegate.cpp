/*
 * Draws and measures list rows by handing the item behind an index to one shared painter. Painting
 * and measuring take off the same margins, so a row's height is worked out for the width it is
 * drawn in.
 */
#include "FeedRowDelegate.h"

#include "SectionListModel.h"
#include "Views/Toolkit/FocusWash.h"

#include <QAbstractItemView>
#include <QPainter>

namespace {

const FeedItem *itemAt(const QModelIndex &index)
{
    // Null for an invalid index and for any other model, a proxy included; paint() then draws
    // nothing and sizeHint() returns an invalid size.
    const auto *model = qobject_cast<const SectionListModel *>(index.model());
    return model ? &model->item(index.row()) : nullptr;
}

int viewWidth(const QStyleOptionViewItem &option)
{
    // The row is as wide as the viewport; option.rect is not set yet when measuring.
    if (const auto *view = qobject_cast<const QAbstractItemView *>(option.widget))
        return view->viewport()->width();
    return option.rect.width();
}

} // namespace

FeedRowDelegate::FeedRowDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{ }

void FeedRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                            const QModelIndex &index) const
{
    const FeedItem *item = itemAt(index);
    if (!item)
        return;
    // The list's text sits on Base, not on Window.
    QPalette palette = option.palette;
    palette.setColor(QPalette::WindowText, option.palette.color(QPalette::Text));
    palette.setColor(QPalette::Window, option.palette.color(QPalette::Base));
    if (option.state & QStyle::State_HasFocus) {
        // No selection, but keyboard users must see which row they are on.
        FocusWash::paint(painter, QRectF(option.rect).adjusted(2, 1, -2, -1), palette);
    }
    // Comes after the focus wash, so the row's content lies on top of it.
    m_painter.paint(
        painter, option.rect.adjusted(horizontalMargin, verticalMargin, -horizontalMargin, -verticalMargin),
        *item, palette);
}

QSize FeedRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const FeedItem *item = itemAt(index);
    if (!item)
        return {};
    const int width = viewWidth(option);
    // In a 400 pixel wide viewport the item is measured at 376, and 8 is added to its height.
    return { width, m_painter.heightForWidth(*item, width - 2 * horizontalMargin) + 2 * verticalMargin };
}

void FeedRowDelegate::resetFonts()
{
    // Assigning a new painter discards the sample flag, so it is read first and put back
    // afterwards.
    const bool sample = m_painter.isSample();
    m_painter = FeedRowPainter();
    m_painter.setSample(sample);
}

void FeedRowDelegate::setSample(bool sample)
{
    m_painter.setSample(sample);
}
