/*
 * Turns a status, a body and some headers into the bytes of an HTTP/1.1 answer. plain() fills in a
 * one-line text body, while head() writes everything before the body, which the sender adds
 * itself.
 */
#include "HttpResponse.h"

#include "BuildConfig.h"

#include <QDateTime>
#include <QLocale>

using namespace Qt::StringLiterals;

namespace {

QByteArray httpDate()
{
    // The C locale keeps day and month names English, as HTTP requires, whatever the system's
    // language.
    return QLocale::c()
        .toString(QDateTime::currentDateTimeUtc(), u"ddd, dd MMM yyyy hh:mm:ss 'GMT'"_s)
        .toLatin1();
}

} // namespace

HttpResponse HttpResponse::plain(int status, const QByteArray &text)
{
    HttpResponse response;
    response.status = status;
    response.contentType = "text/plain; charset=utf-8";
    // Without a text the reason phrase is the body: for 404 that is "Not Found" and a newline, 10
    // bytes.
    response.body = (text.isEmpty() ? reasonPhrase(status) : text) + '\n';
    return response;
}

QByteArray HttpResponse::reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    case 505:
        return "HTTP Version Not Supported";
    default:
        // A status not listed still gets a well-formed status line, but needs a case above to be
        // named.
        return "Unknown";
    }
}

QByteArray HttpResponse::head() const
{
    QByteArray out;
    out.reserve(256);
    out += "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    out += "Date: " + httpDate() + "\r\n";
    out += "Server: ostrel-server/" OSTREL_VERSION "\r\n";
    if (!contentType.isEmpty())
        out += "Content-Type: " + contentType + "\r\n";
    // Taken from the body even when omitBody is set, so HEAD reports the length GET would send.
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    // Every answer reflects the folder or file as it is now; no cache may keep it.
    out += "Cache-Control: no-store\r\n";
    // Names and values are written as given, so callers must keep line breaks out of them.
    for (const auto &[name, value] : extraHeaders)
        out += name + ": " + value + "\r\n";
    out += "Connection: close\r\n\r\n";
    return out;
}

qint64 HttpResponse::bytesSent() const
{
    return omitBody ? 0 : body.size();
}
