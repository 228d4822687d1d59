#pragma once

#include <QByteArray>
#include <QList>

#include <utility>

// A complete answer; the connection closes after it.
struct HttpResponse
{
    int status = 200;
    QByteArray contentType;
    QByteArray body;
    QList<std::pair<QByteArray, QByteArray>> extraHeaders;
    bool omitBody = false; // HEAD: the headers describe the body that GET would send

    // A short text/plain answer for the status, e.g. "Not Found".
    static HttpResponse plain(int status, const QByteArray &text = {});
    static QByteArray reasonPhrase(int status);

    // The status line and headers, up to and with the empty line.
    QByteArray head() const;
    qint64 bytesSent() const;
};
