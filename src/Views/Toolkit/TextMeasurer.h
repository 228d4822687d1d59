#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QString>

#include <vector>

// Line counts of wrapped text in one font, as WrappedText::lineCount gives them, fast
// enough to measure a million rows.
//
// Shaping a string costs tens of microseconds; this adds up cached advances of single
// characters and the kerning of character pairs instead, each shaped once. That sum is the
// shaped width for text of plain Latin letters, digits, spaces and punctuation that offers
// no line break but after a space, so such text is wrapped here word by word as the text
// layout would. Any other text, and any decision that falls within a small margin of the
// line's width (where a glyph's overhang or a rounding could tip it), is left to
// WrappedText itself.
//
// The caches are not shared between threads: use a measurer from one thread only.
class TextMeasurer
{
public:
    explicit TextMeasurer(const QFont &font = QFont());

    const QFont &font() const;
    // WrappedText::heightOfLines for this font, without building metrics each time.
    qreal heightOfLines(int lines) const;
    // WrappedText::lineCount(text, font(), width, maxLines).
    int lineCount(const QString &text, qreal width, int maxLines = 0) const;
    // Shaped width of one line of text (QFontMetricsF::horizontalAdvance). Texts other than
    // plain ones are cached as they are, for the short repeated texts of a list (a date, a
    // badge).
    qreal advance(const QString &text) const;

private:
    // Plain characters get a slot in the tables; -1 for any other character.
    static int slotOf(char16_t c);
    double charAdvance(int slot, char16_t c) const;
    double pairKerning(int first, int second, char16_t a, char16_t b) const;
    // The sum of advances and kerning of a plain text, and with `withPrefix` its running
    // sums in m_prefix; -1 for any other text.
    double sumOfAdvances(const QString &text, bool withPrefix) const;
    // Greedy wrapping at spaces; -1 when a decision is too close to call.
    int estimateLines(const QString &text, qreal width, int maxLines) const;

    QFont m_font;
    QFontMetricsF m_metrics;
    qreal m_height;
    qreal m_lineSpacing;
    // How close to the line's width a sum of advances is too close to call.
    qreal m_margin;
    mutable std::vector<float> m_advances;
    // Kerning of pairs of ASCII characters in a table, other pairs in a hash.
    mutable std::vector<float> m_asciiKerning;
    mutable QHash<quint32, float> m_otherKerning;
    mutable QHash<QString, qreal> m_advanceCache;
    mutable std::vector<double> m_prefix;
};
