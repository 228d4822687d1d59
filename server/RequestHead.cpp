/*
 * Finds where a request head ends in the bytes received so far, then splits that head into request
 * line and headers. end() gives the index to cut at and the length to skip, and parse() takes the
 * part before it. Both accept CRLF and bare LF.
 */
#include "RequestHead.h"

#include <QByteArrayView>
#include <QList>

#include <algorithm>

namespace {

bool isToken(QByteArrayView text)
{
    if (text.isEmpty())
        return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
    });
}

bool isHttpVersion(QByteArrayView version)
{
    return version.size() == 8 && version.startsWith("HTTP/") && version[5] >= '0' && version[5] <= '9'
        && version[6] == '.' && version[7] >= '0' && version[7] <= '9';
}

} // namespace

namespace RequestHead {

int parse(const QByteArray &head, HttpRequest *request)
{
    // split gives at least one element even for an empty head, so first() below has a line to
    // return.
    QList<QByteArray> lines = head.split('\n');
    for (QByteArray &line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    const QList<QByteArray> parts = lines.first().split(' ');
    request->method = parts.value(0);
    request->target = parts.value(1);
    // Exactly two single spaces are required: a doubled space yields a fourth, empty part and a
    // 400.
    if (parts.size() != 3 || !isToken(request->method) || !request->target.startsWith('/'))
        return 400;
    request->version = parts[2];
    // A well-formed version that is not spoken here gets 505 ("HTTP/2.0"); anything else gets 400
    // ("HTTP/2").
    if (request->version != "HTTP/1.1" && request->version != "HTTP/1.0")
        return isHttpVersion(request->version) ? 505 : 400;
    const qsizetype query = request->target.indexOf('?');
    request->path = query < 0 ? request->target : request->target.left(query);

    int hostCount = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        const qsizetype colon = line.indexOf(':');
        // A line starting with white space would be an obsolete folded continuation.
        if (colon <= 0 || !isToken(QByteArrayView(line).first(colon)))
            return 400;
        const QByteArray name = line.left(colon);
        request->headers.append({ name, line.mid(colon + 1).trimmed() });
        if (name.compare("host", Qt::CaseInsensitive) == 0)
            ++hostCount;
    }
    // HTTP/1.1 requires exactly one Host header.
    if (request->version == "HTTP/1.1" && hostCount != 1)
        return 400;
    return 0;
}

// For "GET / HTTP/1.1\r\n\r\n" the index is 15 with a length of 3, so what follows the head starts
// at 18; the '\r' left at 14 is chopped by parse().
qsizetype end(const QByteArray &buffer, qsizetype *terminatorLength)
{
    const qsizetype crlf = buffer.indexOf("\n\r\n");
    const qsizetype lf = buffer.indexOf("\n\n");
    if (crlf >= 0 && (lf < 0 || crlf < lf)) {
        *terminatorLength = 3;
        return crlf;
    }
    *terminatorLength = 2;
    return lf;
}

} // namespace RequestHead
