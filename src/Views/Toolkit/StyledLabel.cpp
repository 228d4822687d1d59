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
    setTextFormat(Qt::PlainText);
    applyFont();
    applyForeground();
}

void StyledLabel::setText(const QString &text)
{
    QLabel::setText(TextLimit::bounded(text));
}

StyledLabel::Foreground StyledLabel::foreground() const
{
    return m_foreground;
}

void StyledLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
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
