#pragma once

#include <QColor>
#include <QPalette>

// The app's accent, the hierarchical foreground levels and the system colours, the
// latter derived from a palette so that a dark palette stays readable.
namespace Colors {

// Components of the accent colour as fractions, exactly as designed.
inline constexpr double accentRed = 0.0;
inline constexpr double accentGreen = 0.6588;
inline constexpr double accentBlue = 0.4196;

// The one accent of the interface: sRGB (0.0, 0.6588, 0.4196), opaque, the same in
// light and dark palettes. Created once, safe to read from any thread.
const QColor &accent();

// The default text colour.
QColor primary(const QPalette &palette);
// Second level of the text colour: captions, details, notes.
QColor secondary(const QPalette &palette);
// Fourth level: faint fills such as the metric cards' background.
QColor quaternary(const QPalette &palette);
// The fixed secondary grey (a read dot, for instance).
QColor fixedSecondary(const QPalette &palette);
// The system yellow; lighter on a dark palette.
QColor systemYellow(const QPalette &palette);
// Opaque, `amount` of the way from `from` to `to` (0: `from`, 1: `to`).
QColor blend(const QColor &from, const QColor &to, qreal amount);
// `color` at `opacity` times its own alpha.
QColor withOpacity(QColor color, qreal opacity);
// True when the palette's window is darker than its text.
bool isDark(const QPalette &palette);

} // namespace Colors
