/*
 * Turns one request record into a single log line of space-separated fields, with client bytes
 * escaped and cut to a bounded length.
 */
#include "RequestRecord.h"

using namespace Qt::StringLiterals;

namespace {

// Counts bytes before escaping; fully escaped, they become up to 600 characters.
constexpr qsizetype maxLoggedBytes = 200;

QString printable(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return u"-"_s;
    QString text;
    const qsizetype shown = std::min(bytes.size(), maxLoggedBytes);
    for (qsizetype i = 0; i < shown; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        // Space is escaped along with control bytes, which keeps the fields apart: a newline comes
        // out as %0A.
        if (byte <= 0x20 || byte >= 0x7f)
            text += u'%' + QString::number(byte, 16).toUpper().rightJustified(2, u'0');
        else
            text += QLatin1Char(char(byte));
    }
    if (shown < bytes.size())
        text += u"..."_s;
    return text;
}

} // namespace

QString RequestRecord::toLogLine() const
{
    // Joined piece by piece: escaped text holds '%' and must not meet QString::arg again.
    return time.toString(Qt::ISODateWithMs) + u' ' + peer + u' ' + printable(method) + u' '
        + printable(target) + u' ' + (status ? QString::number(status) : u"-"_s) + u' '
        + QString::number(bytes) + u' ' + QString::number(durationMs, 'f', 1) + u"ms"_s;
}
