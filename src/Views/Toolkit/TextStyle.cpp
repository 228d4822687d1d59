#include "TextStyle.h"

#include <QApplication>

namespace {

// Sizes relative to the body text: one ladder from the dashboard's large title down to
// captions, so the screens keep their hierarchy at whatever base font the desktop sets.
qreal scale(TextStyle style)
{
    switch (style) {
    case TextStyle::largeTitle:
        return 2.0;
    case TextStyle::title2:
        return 1.3;
    case TextStyle::title3:
        return 1.15;
    case TextStyle::headline:
    case TextStyle::body:
        return 1.0;
    case TextStyle::subheadline:
        return 0.85;
    case TextStyle::caption:
        return 0.77;
    case TextStyle::caption2:
        return 0.7;
    }
    return 1.0;
}

// Below this the small styles stop being legible with the usual Linux UI fonts.
constexpr qreal minimumPointSize = 7.0;
constexpr int minimumPixelSize = 9;

} // namespace

QFont TextStyles::font(TextStyle style, std::optional<QFont::Weight> weight)
{
    QFont font = QApplication::font();
    const qreal factor = scale(style);
    if (font.pointSizeF() > 0)
        font.setPointSizeF(qMax(minimumPointSize, font.pointSizeF() * factor));
    else if (font.pixelSize() > 0)
        font.setPixelSize(qMax(minimumPixelSize, qRound(font.pixelSize() * factor)));
    if (style == TextStyle::headline)
        font.setWeight(QFont::DemiBold);
    if (weight)
        font.setWeight(*weight);
    return font;
}
