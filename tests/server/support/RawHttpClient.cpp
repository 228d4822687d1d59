/*
 * Performs one HTTP exchange over a plain TCP socket and splits the answer into status, headers
 * and body. request() only builds the bytes; exchange() sends them and runs a local event loop
 * until the peer disconnects, the socket fails or the time limit fires. Parsing starts after the
 * loop ends, on whatever has arrived by then.
 */
#include "RawHttpClient.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>

QByteArray RawHttpReply::header(QByteArrayView name) const
{
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

namespace RawHttpClient {

RawHttpReply exchange(quint16 port, const QByteArray &request, std::chrono::milliseconds timeout)
{
    RawHttpReply reply;
    QTcpSocket socket;
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(
        &socket, &QTcpSocket::connected, &socket, [&] { socket.write(request); });
    QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [&] { reply.raw += socket.readAll(); });
    QObject::connect(
        &socket, &QTcpSocket::disconnected, &socket,
        [&] {
            // Picks up bytes still buffered at the disconnect, before the loop ends and parsing
            // begins.
            reply.raw += socket.readAll();
            reply.closedByServer = true;
            loop.quit();
        });
    QObject::connect(&socket, &QTcpSocket::errorOccurred, &socket, [&](QAbstractSocket::SocketError error) {
        // A close by the peer is followed by disconnected, which ends the loop and sets
        // closedByServer. Other errors, such as a refused connection, may never lead there, so
        // they quit here.
        if (error != QAbstractSocket::RemoteHostClosedError) {
            loop.quit();
        }
    });
    QElapsedTimer elapsed;
    elapsed.start();
    limit.start(timeout);
    socket.connectToHost(QHostAddress::LocalHost, port);
    loop.exec();
    reply.elapsedMs = elapsed.elapsed();

    const qsizetype headEnd = reply.raw.indexOf("\r\n\r\n");
    // Without a complete head the status stays 0 and the headers stay empty; raw still holds what
    // came.
    if (headEnd < 0)
        return reply;
    const QList<QByteArray> lines = reply.raw.left(headEnd).split('\n');
    const QList<QByteArray> statusLine = lines.first().trimmed().split(' ');
    reply.status = statusLine.value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        reply.headers.append({ lines[i].left(colon), lines[i].mid(colon + 1).trimmed() });
    }
    // Skips the four bytes of the blank line. The body is kept as sent, so chunk framing or
    // compression is not undone.
    reply.body = reply.raw.mid(headEnd + 4);
    return reply;
}

RawHttpReply request(quint16 port, const QByteArray &method, const QByteArray &target,
                     const QByteArray &headers)
{
    return exchange(port,
                    method + ' ' + target
                        + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: application/json\r\nConnection: close\r\n"
                        + headers + "\r\n");
}

} // namespace RawHttpClient
