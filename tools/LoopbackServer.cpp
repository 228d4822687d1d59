/*
 * Serves canned JSON bodies over HTTP on the loopback interface, one response per connection.
 * Bodies are stored by path, and each request is looked up when its head is complete, so a body
 * set or removed between requests affects the next answer. Call listen() before url(), which reads
 * the bound port.
 */
#include "LoopbackServer.h"

#include "Models/HttpWire.h"

#include <QTcpSocket>

LoopbackServer::LoopbackServer(QObject *parent)
    : QObject(parent)
{
    connect(
        &m_server, &QTcpServer::newConnection, this,
        [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                connect(
                    socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
}

bool LoopbackServer::listen()
{
    // Port 0 lets the system pick a free port.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QUrl LoopbackServer::url(const QString &path) const
{
    // The path is substituted last, so a percent escape in it is not taken for a placeholder.
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
}

void LoopbackServer::setBody(const QByteArray &path, const QByteArray &body)
{
    m_bodies.insert(path, body);
}

void LoopbackServer::remove(const QByteArray &path)
{
    m_bodies.remove(path);
}

void LoopbackServer::answer(QTcpSocket *socket)
{
    // Wait for the whole request head; the clients send no body.
    const QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    if (!buffer.contains("\r\n\r\n")) {
        // A head may arrive in pieces, so the partial bytes stay on the socket until the next
        // readyRead.
        socket->setProperty("buffer", buffer);
        return;
    }
    socket->setProperty("buffer", QByteArray());
    // "GET /a?x=1 HTTP/1.1" yields "/a?x=1"; the query is part of the lookup key.
    const QByteArray path = buffer.left(buffer.indexOf("\r\n")).split(' ').value(1);
    const auto statusLine = [](int status) {
        return "HTTP/1.1 " + QByteArray::number(status) + ' ' + HttpWire::reasonPhrase(status) + "\r\n";
    };
    QByteArray response;
    if (m_bodies.contains(path)) {
        const QByteArray body = m_bodies.value(path);
        response = statusLine(200) + "Content-Type: application/json\r\nContent-Length: "
            + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    } else {
        response = statusLine(404) + "Content-Length: 0\r\nConnection: close\r\n\r\n";
    }
    socket->write(response);
    // Pending bytes are written before the socket closes, and disconnected then schedules its
    // deletion.
    socket->disconnectFromHost();
}
