#pragma once

#include <QColor>
#include <QPalette>

// The hierarchical foreground levels and the system colours, derived from a palette
// so that a dark palette stays readable.
namespace Colors {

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
// `color` at `opacity` times its own alpha.
QColor withOpacity(QColor color, qreal opacity);
// True when the palette's window is darker than its text.
bool isDark(const QPalette &palette);

} // namespace Colors
