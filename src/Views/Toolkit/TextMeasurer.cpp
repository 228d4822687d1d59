#include "TextMeasurer.h"

#include "WrappedText.h"

#include <array>
#include <cmath>
#include <limits>

namespace {

constexpr int asciiFirst = 0x20;
constexpr int asciiCount = 0x7f - asciiFirst;
constexpr char16_t latinFirst = 0xc0;
constexpr char16_t latinLast = 0x17f;
constexpr int latinSlots = latinLast - latinFirst + 1;
constexpr int middleDotSlot = asciiCount + latinSlots;
constexpr int apostropheSlot = middleDotSlot + 1;
constexpr int slotCount = apostropheSlot + 1;
// Where a glyph's ink may reach past its advance, and the rounding of the line's width,
// a line can take a little more or less than the sum of advances says.
constexpr qreal baseMargin = 2.0;
// Strings of measured texts kept for cachedAdvance() before the cache starts over.
constexpr qsizetype advanceCacheLimit = 4096;

constexpr float unknown = std::numeric_limits<float>::quiet_NaN();

// Punctuation that neither offers a line break nor changes the breaks around it
// (full stop, comma, colon and semicolon only sit between or after letters and digits).
bool isPlainPunctuation(char16_t c)
{
    switch (c) {
    case '.':
    case ',':
    case ':':
    case ';':
    case '\'':
    case '"':
    case '&':
    case '#':
    case '@':
    case '*':
    case '_':
    case '=':
    case '<':
    case '>':
    case '~':
    case '^':
    case '`':
        return true;
    default:
        return false;
    }
}

} // namespace

TextMeasurer::TextMeasurer(const QFont &font)
    : m_font(font)
    , m_metrics(font)
    , m_height(m_metrics.height())
    , m_lineSpacing(m_metrics.lineSpacing())
    , m_margin(baseMargin + qMax<qreal>(0, -m_metrics.minRightBearing()))
    , m_advances(slotCount, unknown)
{ }

const QFont &TextMeasurer::font() const
{
    return m_font;
}

qreal TextMeasurer::heightOfLines(int lines) const
{
    return lines <= 0 ? 0 : std::ceil(m_height + (lines - 1) * m_lineSpacing);
}

namespace {

int computeSlot(char16_t c)
{
    if (c >= asciiFirst && c < 0x7f) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' '
            || isPlainPunctuation(c))
            return c - asciiFirst;
        return -1;
    }
    if (c >= latinFirst && c <= latinLast)
        return QChar::isLetter(c) ? asciiCount + (c - latinFirst) : -1;
    if (c == 0xb7)
        return middleDotSlot;
    if (c == 0x2019)
        return apostropheSlot;
    return -1;
}

// Slots of the characters up to the end of Latin Extended-A, looked up rather than worked out
// for each character of a million rows.
struct SlotTable
{
    SlotTable()
    {
        for (char16_t c = 0; c <= latinLast; ++c)
            slots[c] = qint16(computeSlot(c));
    }
    std::array<qint16, latinLast + 1> slots;
};

// Built on first use, from the first thread that asks.
const SlotTable &slotTable()
{
    static const SlotTable table;
    return table;
}

} // namespace

int TextMeasurer::slotOf(char16_t c)
{
    if (c <= latinLast)
        return slotTable().slots[c];
    return computeSlot(c);
}

double TextMeasurer::charAdvance(int slot, char16_t c) const
{
    float &advance = m_advances[size_t(slot)];
    if (std::isnan(advance))
        advance = float(m_metrics.horizontalAdvance(QString(QChar(c))));
    return advance;
}

double TextMeasurer::pairKerning(int first, int second, char16_t a, char16_t b) const
{
    const auto measure = [&] {
        const QChar pair[] = { QChar(a), QChar(b) };
        return float(m_metrics.horizontalAdvance(QString(pair, 2)) - charAdvance(first, a)
                     - charAdvance(second, b));
    };
    if (first < asciiCount && second < asciiCount) {
        if (m_asciiKerning.empty())
            m_asciiKerning.assign(size_t(asciiCount) * size_t(asciiCount), unknown);
        float &entry = m_asciiKerning[size_t(first) * size_t(asciiCount) + size_t(second)];
        if (std::isnan(entry))
            entry = measure();
        return entry;
    }
    const quint32 key = (quint32(first) << 16) | quint32(second);
    if (const auto found = m_otherKerning.constFind(key); found != m_otherKerning.cend())
        return *found;
    const float measured = measure();
    m_otherKerning.insert(key, measured);
    return measured;
}

qreal TextMeasurer::advance(const QString &text) const
{
    if (const double sum = sumOfAdvances(text, false); sum >= 0)
        return sum;
    if (const auto found = m_advanceCache.constFind(text); found != m_advanceCache.cend())
        return *found;
    if (m_advanceCache.size() >= advanceCacheLimit)
        m_advanceCache.clear();
    const qreal advance = m_metrics.horizontalAdvance(text);
    m_advanceCache.insert(text, advance);
    return advance;
}

double TextMeasurer::sumOfAdvances(const QString &text, bool withPrefix) const
{
    const qsizetype size = text.size();
    const char16_t *chars = reinterpret_cast<const char16_t *>(text.constData());
    // prefix[i]: the shaped width of chars [0, i), each advance including the kerning with
    // the character after it, as the shaper applies it.
    if (withPrefix)
        m_prefix.resize(size_t(size) + 1);
    double carried = 0;
    int slot = size > 0 ? slotOf(chars[0]) : 0;
    if (slot < 0)
        return -1;
    for (qsizetype i = 0; i < size; ++i) {
        if (withPrefix)
            m_prefix[size_t(i)] = carried;
        carried += charAdvance(slot, chars[i]);
        if (i + 1 < size) {
            const int next = slotOf(chars[i + 1]);
            if (next < 0)
                return -1;
            carried += pairKerning(slot, next, chars[i], chars[i + 1]);
            slot = next;
        }
    }
    if (withPrefix)
        m_prefix[size_t(size)] = carried;
    return carried;
}

int TextMeasurer::estimateLines(const QString &text, qreal width, int maxLines) const
{
    const double total = sumOfAdvances(text, false);
    if (total < 0)
        return -1;
    const qsizetype size = text.size();
    const char16_t *chars = reinterpret_cast<const char16_t *>(text.constData());
    const qreal margin = m_margin;
    if (total <= width - margin)
        return 1;
    if (total <= width + margin)
        return -1;
    // As WrappedText: a text wider than the line takes two lines when two is the limit.
    if (maxLines == 1 || maxLines == 2)
        return maxLines;
    // Longer than one line: in this text every break opportunity is after a run of spaces,
    // and a line's trailing spaces do not count towards its width.
    sumOfAdvances(text, true);
    int lines = 1;
    qsizetype lineStart = 0;
    bool lineHasWord = false;
    qsizetype i = 0;
    while (i < size) {
        const qsizetype wordStart = i;
        while (i < size && chars[i] == ' ')
            ++i;
        while (i < size && chars[i] != ' ')
            ++i;
        const qsizetype wordEnd = i;
        if (wordEnd == wordStart)
            break;
        const qsizetype nonSpaceStart = [&] {
            qsizetype start = wordStart;
            while (start < wordEnd && chars[start] == ' ')
                ++start;
            return start;
        }();
        if (nonSpaceStart == wordEnd)
            break; // trailing spaces only
        const double used = m_prefix[size_t(wordEnd)] - m_prefix[size_t(lineStart)];
        if (used <= width - margin) {
            lineHasWord = true;
            continue;
        }
        if (used <= width + margin)
            return -1;
        if (!lineHasWord)
            return -1; // a word wider than the line is broken anywhere
        // The word starts the next line, after the spaces that end this one.
        ++lines;
        if (maxLines > 0 && lines >= maxLines)
            return maxLines;
        lineStart = nonSpaceStart;
        const double alone = m_prefix[size_t(wordEnd)] - m_prefix[size_t(lineStart)];
        if (alone > width - margin)
            return -1;
        lineHasWord = true;
    }
    return lines;
}

int TextMeasurer::lineCount(const QString &text, qreal width, int maxLines) const
{
    const int estimate = estimateLines(text, width, maxLines);
    return estimate > 0 ? estimate : WrappedText::lineCount(text, m_font, width, maxLines);
}
