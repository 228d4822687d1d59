#include "IconLabel.h"

#include "StyledLabel.h"
#include "SymbolView.h"

#include <QHBoxLayout>

IconLabel::IconLabel(const QString &symbol, const QString &text, TextStyle style,
                     std::optional<QFont::Weight> weight, QWidget *parent)
    : QWidget(parent)
    , m_text(new StyledLabel(text, style, weight, StyledLabel::Foreground::primary, this))
    , m_symbol(new SymbolView(symbol, SymbolView::sizeFor(TextStyles::font(style, weight)), this))
{
    m_text->setWordWrap(true);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(qMax(4, m_symbol->symbolSize() / 3));
    layout->addWidget(m_symbol, 0, Qt::AlignTop);
    layout->addWidget(m_text, 1);
    // No name of its own: the text label inside is read, and a screen reader walking the
    // screen should hear the text once, not once per box around it.
}

StyledLabel *IconLabel::textLabel() const
{
    return m_text;
}

SymbolView *IconLabel::symbolView() const
{
    return m_symbol;
}
