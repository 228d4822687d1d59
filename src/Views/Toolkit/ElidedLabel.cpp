/*
 * Hands both measuring and painting to WrappedText with the same text, font and line limit, so the
 * height a layout reserves matches the lines that are drawn. A layout starts from sizeHint, may
 * narrow the label, then asks heightForWidth for the final width.
 */
#include "ElidedLabel.h"

#include "WrappedText.h"

#include <QFontMetrics>
#include <QPainter>

ElidedLabel::ElidedLabel(const QString &text, int maxLines, TextStyle style,
                         std::optional<QFont::Weight> weight, Foreground foreground, QWidget *parent)
    : StyledLabel(text, style, weight, foreground, parent)
    , m_maxLines(maxLines)
{
    setWordWrap(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int ElidedLabel::maxLines() const
{
    return m_maxLines;
}

int ElidedLabel::visibleLineCount() const
{
    return WrappedText::lineCount(text(), font(), contentsRect().width(), m_maxLines);
}

bool ElidedLabel::hasHeightForWidth() const
{
    return true;
}

int ElidedLabel::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    // WrappedText gets the width inside the margins, as in paintEvent: 200 with margins of 10 on
    // both sides leaves 180.
    const int inner = width - margins.left() - margins.right();
    return int(WrappedText::height(text(), font(), inner, m_maxLines)) + margins.top() + margins.bottom();
}

QSize ElidedLabel::sizeHint() const
{
    // As wide as the text on one line; the layout narrows it and asks heightForWidth.
    const QMargins margins = contentsMargins();
    // The extra pixel is slack for an advance rounded to whole pixels, which could otherwise wrap
    // the text at its own hint.
    const int width = QFontMetrics(font()).horizontalAdvance(text()) + 1 + margins.left() + margins.right();
    return { width, heightForWidth(width) };
}

QSize ElidedLabel::minimumSizeHint() const
{
    const QFontMetrics metrics(font());
    // Small on purpose: a hint based on the text would stop a layout from narrowing the label
    // enough to wrap it.
    return { metrics.horizontalAdvance(QStringLiteral("…")) * 4, metrics.height() };
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect area = contentsRect();
    // QLabel's painting is bypassed, so its alignment has no effect here.
    WrappedText::draw(&painter, area.topLeft(), area.width(), text(), font(),
                      palette().color(QPalette::WindowText), m_maxLines);
}
