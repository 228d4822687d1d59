/*
 * Derives the interface's colours from the palette passed to each call, so that only the accent is
 * stored and a new palette takes effect at the next call. The translucent text levels share
 * textAt, while fixedSecondary goes through blend to get an opaque result.
 */
#include "Colors.h"

namespace {

QColor textAt(const QPalette &palette, qreal alpha)
{
    QColor color = palette.color(QPalette::WindowText);
    // Replaces the palette's alpha, whereas withOpacity multiplies it.
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

} // namespace

const QColor &Colors::accent()
{
    // A function-local static is initialised exactly once, even on concurrent first reads.
    static const QColor colour = QColor::fromRgbF(
        static_cast<float>(accentRed), static_cast<float>(accentGreen), static_cast<float>(accentBlue), 1.0f);
    return colour;
}

QColor Colors::primary(const QPalette &palette)
{
    return palette.color(QPalette::WindowText);
}

QColor Colors::secondary(const QPalette &palette)
{
    return textAt(palette, 0.55);
}

QColor Colors::quaternary(const QPalette &palette)
{
    return textAt(palette, 0.16);
}

QColor Colors::fixedSecondary(const QPalette &palette)
{
    // Halfway between the window and its text: opaque, so it does not change with
    // what lies beneath it.
    return blend(palette.color(QPalette::Window), palette.color(QPalette::WindowText), 0.5);
}

QColor Colors::systemYellow(const QPalette &palette)
{
    return isDark(palette) ? QColor(255, 214, 10) : QColor(255, 204, 0);
}

QColor Colors::blend(const QColor &from, const QColor &to, qreal amount)
{
    // Linear per channel: from 0.2 to 0.6 at 0.5 gives 0.4. Alpha is not mixed, so translucent
    // inputs still give an opaque colour.
    const auto mix = [amount](float a, float b) { return static_cast<float>(a + (b - a) * amount); };
    return QColor::fromRgbF(mix(from.redF(), to.redF()), mix(from.greenF(), to.greenF()),
                            mix(from.blueF(), to.blueF()));
}

QColor Colors::withOpacity(QColor color, qreal opacity)
{
    // For example, the quaternary level's 0.16 at an opacity of 0.8 becomes 0.128.
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

bool Colors::isDark(const QPalette &palette)
{
    // Equal lightness counts as light.
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}
