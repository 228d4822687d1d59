/*
 * Reduces parts of a server's answer to values the app can use: a body to one line of text, a
 * media type to a yes or no on JSON, a date header to a UTC time. The functions share no state,
 * and input that fails a check gives none, not a partial result.
 */
#include "ServerText.h"

#include <QLocale>
#include <QStringDecoder>

using namespace Qt::StringLiterals;

namespace {

// "Text/Plain; charset=utf-8" gives "text/plain"; a missing header gives an empty type, which
// matches nothing below.
QByteArray mediaType(const HttpGet::Response &response)
{
    QByteArray type = response.header("Content-Type");
    if (const auto semicolon = type.indexOf(';'); semicolon >= 0)
        type.truncate(semicolon);
    return type.trimmed().toLower();
}

} // namespace

std::optional<QString> ServerText::oneLine(QByteArrayView bytes)
{
    if (bytes.contains('\0'))
        return std::nullopt;
    // Stateless makes a multi-byte sequence cut off at the end count as an error instead of
    // waiting for more input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    QString line;
    line.reserve(text.size());
    bool pendingSpace = false;
    for (const QChar c : text) {
        const auto category = c.category();
        if (c.isSpace() || c == u'\t') {
            // A space is written only before a later visible character, so " a \n b " becomes "a
            // b".
            pendingSpace = !line.isEmpty();
            continue;
        }
        // Control characters and the invisible formatting ones (bidirectional overrides,
        // zero-width marks) could make the words read other than they are.
        if (category == QChar::Other_Control || category == QChar::Other_Format)
            continue;
        if (pendingSpace)
            line.append(u' ');
        pendingSpace = false;
        line.append(c);
    }
    if (line.isEmpty())
        return std::nullopt;
    return line;
}

std::optional<QString> ServerText::plainReason(const HttpGet::Response &response)
{
    if (response.body.size() > maxReasonBytes || mediaType(response) != "text/plain")
        return std::nullopt;
    return oneLine(response.body);
}

bool ServerText::isJson(const HttpGet::Response &response)
{
    const QByteArray type = mediaType(response);
    return type == "application/json" || type.endsWith("+json");
}

std::optional<QDateTime> ServerText::httpDate(QByteArrayView value)
{
    // "Thu, 17 Dec 2026 10:05:00 GMT": the C locale's day and month names, always GMT.
    const QString text = QString::fromLatin1(value).trimmed();
    if (!text.endsWith(u" GMT"_s))
        return std::nullopt;
    QDateTime when = QLocale::c().toDateTime(text.chopped(4), u"ddd, dd MMM yyyy HH:mm:ss"_s);
    if (!when.isValid())
        return std::nullopt;
    // Relabels the parsed clock time without shifting it: 10:05 stays 10:05, where a conversion
    // would apply the local offset.
    when.setTimeSpec(Qt::UTC);
    return when;
}
