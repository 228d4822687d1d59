/*
 * Stateless helpers for writing HTTP addresses, judging whether a body is complete and naming a
 * status. The -1 that defaultPort gives for an unknown scheme is a port hostAndPort leaves out.
 */
#include "HttpWire.h"

using namespace Qt::StringLiterals;

int HttpWire::defaultPort(QStringView scheme)
{
    if (scheme.compare(u"https", Qt::CaseInsensitive) == 0)
        return 443;
    if (scheme.compare(u"http", Qt::CaseInsensitive) == 0)
        return 80;
    return -1;
}

QString HttpWire::bracketedHost(const QString &host)
{
    // Only an IPv6 literal contains a colon, so "::1" becomes "[::1]". Pass the host without a
    // port or brackets, since either would be wrapped again.
    return host.contains(u':') ? u'[' + host + u']' : host;
}

QString HttpWire::hostAndPort(const QString &host, int port)
{
    const QString shown = bracketedHost(host);
    // Port 0 is not negative, so it is printed as ":0".
    return port < 0 ? shown : shown + u':' + QString::number(port);
}

bool HttpWire::isCutShort(qint64 received, std::optional<qint64> announcedLength,
                          QByteArrayView contentEncoding)
{
    const QByteArrayView encoding = contentEncoding.trimmed();
    // Without an announced length, or with an encoding such as gzip, the two numbers cannot be
    // compared, so the answer is false.
    if (!announcedLength || !(encoding.isEmpty() || encoding.compare("identity", Qt::CaseInsensitive) == 0))
        return false;
    // 500 bytes of an announced 1000 is short; exactly 1000, or more, is not.
    return received < *announcedLength;
}

QByteArray HttpWire::reasonPhrase(int status)
{
    switch (status) {
    case 100:
        return "Continue";
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 202:
        return "Accepted";
    case 204:
        return "No Content";
    case 206:
        return "Partial Content";
    case 207:
        return "Multi-Status";
    case 300:
        return "Multiple Choices";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 304:
        return "Not Modified";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 410:
        return "Gone";
    case 414:
        return "URI Too Long";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        // Any other int lands here, even zero or a negative one, so the phrase is never empty.
        return "Status";
    }
}
