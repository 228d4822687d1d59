#pragma once

#include "StyledLabel.h"
#include "TextStyle.h"

// A styled text that wraps to at most `maxLines` lines and ends the last one with
// an ellipsis when the text is longer. Its text() is the whole text (up to
// TextLimit::maxLength), so assistive technologies read all of it.
class ElidedLabel : public StyledLabel
{
    Q_OBJECT

public:
    ElidedLabel(const QString &text, int maxLines, TextStyle style,
                std::optional<QFont::Weight> weight = std::nullopt,
                Foreground foreground = Foreground::primary, QWidget *parent = nullptr);

    int maxLines() const;
    // Lines shown at the current width.
    int visibleLineCount() const;

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_maxLines;
};
