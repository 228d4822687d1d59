#pragma once

#include "TextStyle.h"

#include <QLabel>

#include <array>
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

    // The height a wrapped text takes at `width`, remembered for the last few widths.
    int heightForWidth(int width) const override;

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyFont();
    void applyForeground();

    TextStyle m_style;
    std::optional<QFont::Weight> m_weight;
    Foreground m_foreground;
    bool m_applying = false;

    // QLabel shapes the whole text again for every height it is asked, and while a
    // screen is built its layouts ask a wrapped label for the same few widths many
    // times over. Heights are kept for as long as everything they depend on is the same.
    struct MeasuredHeight
    {
        int width = -1;
        int height = 0;
    };
    struct HeightInputs
    {
        QString text;
        QFont font;
        QMargins contents;
        int margin = 0;
        int indent = 0;
        Qt::Alignment alignment;
        bool wordWrap = false;
        const QStyle *style = nullptr;
        int dpi = 0;

        bool operator==(const HeightInputs &) const = default;
    };
    HeightInputs heightInputs() const;
    mutable HeightInputs m_measuredFor;
    mutable std::array<MeasuredHeight, 4> m_heights {};
    mutable size_t m_nextHeight = 0;
};
