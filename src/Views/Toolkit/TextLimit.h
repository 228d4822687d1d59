#pragma once

#include <QString>

// Text from the backend is shown, never trusted to be short. Laying out text costs time
// on the UI thread that grows with its length, worst for a long word with no place to
// break, so every text the toolkit shows is cut to its beginning before any layout.
namespace TextLimit {

// The most characters (UTF-16 units) of one text that are laid out: some 30 lines of
// a wide window, more than any real title, headline or figure needs, and laid out in
// well under a frame.
inline constexpr qsizetype maxLength = 2000;

// `text` itself when it is at most maxLength long; otherwise its beginning, cut at a
// grapheme boundary at or before maxLength (never inside an emoji sequence or between
// a letter and its accents), followed by "…". Costs the same for 3 KB and for 50 MB.
QString bounded(const QString &text);

} // namespace TextLimit
