/*
 * Keeps a label's font and colour tied to its text style: both are set at construction and set
 * again from changeEvent when the application font, the palette or the parent changes. The
 * m_applying flag separates the label's own changes from outside ones. Heights are cached
 * separately, under a snapshot of the inputs they depend on.
 */
#include "StyledLabel.h"

#include "Colors.h"
#include "TextLimit.h"

#include <QApplication>
#include <QEvent>

StyledLabel::StyledLabel(const QString &text, TextStyle style, std::optional<QFont::Weight> weight,
                         Foreground foreground, QWidget *parent)
    : QLabel(TextLimit::bounded(text), parent)
    , m_style(style)
    , m_weight(weight)
    , m_foreground(foreground)
{
    // Markup in the text is shown literally instead of being detected as rich text.
    setTextFormat(Qt::PlainText);
    applyFont();
    applyForeground();
}

void StyledLabel::setText(const QString &text)
{
    QLabel::setText(TextLimit::bounded(text));
}

// Anything that affects QLabel's height must be listed here, in the order of the struct's fields;
// a missing input would let heightForWidth return a stale height.
StyledLabel::HeightInputs StyledLabel::heightInputs() const
{
    return { text(),      font(),     contentsMargins(), margin(),     indent(),
             alignment(), wordWrap(), style(),           logicalDpiY() };
}

int StyledLabel::heightForWidth(int width) const
{
    HeightInputs inputs = heightInputs();
    if (!(inputs == m_measuredFor)) {
        m_measuredFor = std::move(inputs);
        // Resets the widths to -1, which marks the slots as empty.
        m_heights.fill({});
        m_nextHeight = 0;
    }
    for (const MeasuredHeight &measured : m_heights)
        if (measured.width == width)
            return measured.height;
    const int height = QLabel::heightForWidth(width);
    m_heights[m_nextHeight] = { width, height };
    // Once all four slots are used, the index goes from 3 back to 0 and the oldest entry is
    // overwritten.
    m_nextHeight = (m_nextHeight + 1) % m_heights.size();
    return height;
}

StyledLabel::Foreground StyledLabel::foreground() const
{
    return m_foreground;
}

void StyledLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    // setFont and setPalette send their change events before they return, so without this check
    // the label would react to its own changes.
    if (m_applying)
        return;
    switch (event->type()) {
    case QEvent::PaletteChange:
    case QEvent::ParentChange:
        applyForeground();
        break;
    case QEvent::ApplicationFontChange:
        applyFont();
        break;
    default:
        break;
    }
}

void StyledLabel::applyFont()
{
    m_applying = true;
    setFont(TextStyles::font(m_style, m_weight));
    m_applying = false;
}

void StyledLabel::applyForeground()
{
    // A primary label sets no colours, so it goes on inheriting them from its parent.
    if (m_foreground == Foreground::primary)
        return;
    // Derive from what we would inherit, not from our own (already tinted) palette.
    const QPalette base = parentWidget() ? parentWidget()->palette() : QApplication::palette();
    QPalette own = palette();
    const QColor color = Colors::secondary(base);
    if (own.color(QPalette::WindowText) == color && own.color(QPalette::Text) == color)
        return;
    own.setColor(QPalette::WindowText, color);
    own.setColor(QPalette::Text, color);
    m_applying = true;
    setPalette(own);
    m_applying = false;
}
