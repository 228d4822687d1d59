#pragma once

#include <QFont>

#include <optional>

// The semantic text styles, as fonts derived from the application font.
enum class TextStyle
{
    largeTitle,
    title2,
    title3,
    headline,
    subheadline,
    body,
    caption,
    caption2,
};

namespace TextStyles {

QFont font(TextStyle style, std::optional<QFont::Weight> weight = std::nullopt);

} // namespace TextStyles
