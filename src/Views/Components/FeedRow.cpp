#include "FeedRow.h"

#include <QEvent>
#include <QPainter>

namespace {
// What a row asks for before its container gives it a width.
constexpr int preferredWidth = 320;
} // namespace

FeedRow::FeedRow(const FeedItem &item, QWidget *parent)
    : QWidget(parent)
    , m_item(item)
{
    setObjectName(QStringLiteral("feedRow"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(FeedRowPainter::accessibleName(m_item));
    setAccessibleDescription(FeedRowPainter::accessibleDescription(m_item));
}

const FeedItem &FeedRow::item() const
{
    return m_item;
}

const FeedRowPainter &FeedRow::rowPainter() const
{
    return m_painter;
}

bool FeedRow::hasHeightForWidth() const
{
    return true;
}

int FeedRow::heightForWidth(int width) const
{
    return m_painter.heightForWidth(m_item, width);
}

QSize FeedRow::sizeHint() const
{
    return m_painter.sizeHint(m_item, preferredWidth);
}

QSize FeedRow::minimumSizeHint() const
{
    return { FeedRowPainter::dotSize + FeedRowPainter::spacing + 40, heightForWidth(preferredWidth) };
}

void FeedRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    m_painter.paint(&painter, rect(), m_item, palette());
}

void FeedRow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ApplicationFontChange) {
        m_painter = FeedRowPainter();
        updateGeometry();
    }
}
