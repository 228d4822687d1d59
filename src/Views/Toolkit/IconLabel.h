#pragma once

#include "TextStyle.h"

#include <QWidget>

#include <optional>

class StyledLabel;
class SymbolView;

// A symbol followed by a text, both in one text style; the symbol is one line high
// and stays beside the first line when the text wraps.
class IconLabel : public QWidget
{
    Q_OBJECT

public:
    IconLabel(const QString &symbol, const QString &text, TextStyle style,
              std::optional<QFont::Weight> weight = std::nullopt, QWidget *parent = nullptr);

    StyledLabel *textLabel() const;
    SymbolView *symbolView() const;

private:
    StyledLabel *m_text;
    SymbolView *m_symbol;
};
