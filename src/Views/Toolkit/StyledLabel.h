#pragma once

#include "TextStyle.h"

#include <QLabel>

#include <optional>

// A text in one of the semantic text styles, in the default (primary) or the
// secondary foreground level. The colour follows palette changes (dark mode). The text
// shown is TextLimit::bounded(text): a text of megabytes shows its beginning.
class StyledLabel : public QLabel
{
    Q_OBJECT

public:
    enum class Foreground
    {
        primary,
        secondary,
    };

    explicit StyledLabel(const QString &text, TextStyle style,
                         std::optional<QFont::Weight> weight = std::nullopt,
                         Foreground foreground = Foreground::primary, QWidget *parent = nullptr);

    // Hides QLabel::setText so that no text reaches layout unbounded.
    void setText(const QString &text);

    Foreground foreground() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyFont();
    void applyForeground();

    TextStyle m_style;
    std::optional<QFont::Weight> m_weight;
    Foreground m_foreground;
    bool m_applying = false;
};
