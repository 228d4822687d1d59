/*
 * Turns snake-case keys into camel case and returns a key that needs no change as it came, without
 * touching the buffer. Otherwise convert() writes the leading underscores, the joined pieces and
 * the trailing underscores into the caller's buffer, with a byte loop for ASCII and
 * convertUnicode() for the rest. The returned view then points into that buffer and holds only
 * until the buffer changes.
 */
#include "SnakeCaseKey.h"

#include <QChar>
#include <QString>
#include <QStringList>

#include <algorithm>

namespace {

char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

char asciiUpper(char c)
{
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

// Non-ASCII letters need the full Unicode case mappings (a piece may start with a letter
// whose title case is ASCII); this path is rare, so it goes through QString.
void convertUnicode(std::string_view inner, std::string &buffer)
{
    const QString text = QString::fromUtf8(inner.data(), qsizetype(inner.size()));
    const QStringList pieces = text.split(QLatin1Char('_'), Qt::SkipEmptyParts);
    QString joined;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const QString &piece = pieces.at(i);
        if (i == 0) {
            joined += piece.toLower();
            continue;
        }
        // A letter outside the basic plane takes two UTF-16 units: both form the code point to
        // title-case, and firstLength skips both.
        const char32_t first = piece.at(0).isHighSurrogate() && piece.size() > 1
            ? QChar::surrogateToUcs4(piece.at(0), piece.at(1))
            : char32_t(piece.at(0).unicode());
        const qsizetype firstLength = QChar::requiresSurrogates(first) ? 2 : 1;
        const char32_t title = QChar::toTitleCase(first);
        joined += QString::fromUcs4(&title, 1);
        joined += piece.mid(firstLength).toLower();
    }
    const QByteArray utf8 = joined.toUtf8();
    buffer.append(utf8.constData(), size_t(utf8.size()));
}

} // namespace

std::string_view SnakeCaseKey::convert(std::string_view key, std::string &buffer)
{
    if (key.find('_') == std::string_view::npos)
        return key;
    const size_t first = key.find_first_not_of('_');
    if (first == std::string_view::npos)
        return key;
    const size_t last = key.find_last_not_of('_');
    const std::string_view inner = key.substr(first, last - first + 1);
    // "_id" ends here: its underscores are only at the edges, so it keeps its spelling and case.
    if (inner.find('_') == std::string_view::npos)
        return key;

    // "_owner__name_" has first 1 and last 11, so inner is "owner__name" and the result
    // "_ownerName_". The key must not view the buffer, which is overwritten here before inner is
    // read.
    buffer.assign(key.substr(0, first));
    const bool ascii = std::all_of(inner.begin(), inner.end(), [](char c) { return (c & 0x80) == 0; });
    if (ascii) {
        bool firstPiece = true;
        bool startOfPiece = true;
        for (const char c : inner) {
            if (c == '_') {
                // Empty pieces (doubled underscores) add nothing.
                if (!startOfPiece)
                    firstPiece = false;
                startOfPiece = true;
                continue;
            }
            buffer += startOfPiece && !firstPiece ? asciiUpper(c) : asciiLower(c);
            startOfPiece = false;
        }
    } else {
        convertUnicode(inner, buffer);
    }
    buffer.append(key.substr(last + 1));
    return buffer;
}
