#include "TextLimit.h"

#include <QTextBoundaryFinder>

namespace {

// Characters after the cut that the boundary rules look at. Finding boundaries over
// the whole text would itself take time in proportion to its length.
constexpr qsizetype lookAhead = 32;

} // namespace

QString TextLimit::bounded(const QString &text)
{
    if (text.size() <= maxLength)
        return text;
    // A text just past the bound has fewer characters than the window would take.
    const QString window = text.first(qMin(text.size(), maxLength + lookAhead));
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, window);
    finder.setPosition(maxLength);
    qsizetype cut = finder.isAtBoundary() ? maxLength : finder.toPreviousBoundary();
    if (cut <= 0) {
        // One cluster longer than the whole bound (a letter under thousands of
        // combining marks): cut it, but never between the halves of a surrogate pair.
        cut = maxLength;
        if (text.at(cut - 1).isHighSurrogate())
            --cut;
    }
    return text.first(cut) + QChar(0x2026);
}
