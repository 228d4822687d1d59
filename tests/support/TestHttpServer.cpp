/*
 * Serves scripted HTTP answers on a loopback port. For a new socket the server makes a Connection,
 * which buffers input up to the blank line, passes the parsed request to record(), gets its script
 * from takeResponse() and plays it through answer(), sendHeaders() and sendBody(). A Connection
 * serves one request and is a child of the server, which keeps the routes and the list of
 * requests. The work is driven by socket signals and timers, so the event loop of the server's
 * thread has to keep turning while a client waits.
 */
#include "TestHttpServer.h"

#include "Models/HttpWire.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

namespace {

quint32 crc32(const QByteArray &data)
{
    // Works bit by bit from the low end: 0u - (crc & 1u) is all ones when the lowest bit is set
    // and 0 otherwise, so the constant is mixed in without a branch. The text "123456789" gives
    // 0xcbf43926.
    quint32 crc = 0xffffffffu;
    for (const char byte : data) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void appendLittleEndian(QByteArray &out, quint32 value)
{
    // 0x01020304 is appended as the bytes 04 03 02 01, the order the gzip trailer uses.
    for (int shift = 0; shift < 32; shift += 8)
        out += char((value >> shift) & 0xff);
}

bool hasHeader(const HeaderList &headers, QByteArrayView name)
{
    return std::any_of(
        headers.cbegin(), headers.cend(),
        [name](const auto &header) { return header.first.compare(name, Qt::CaseInsensitive) == 0; });
}

} // namespace

ScriptedResponse ScriptedResponse::json(QByteArray body, int status)
{
    ScriptedResponse response;
    response.status = status;
    response.headers = { { "Content-Type", "application/json" } };
    response.body = std::move(body);
    return response;
}

ScriptedResponse ScriptedResponse::redirect(QByteArray location, int status)
{
    ScriptedResponse response;
    response.status = status;
    response.headers = { { "Location", std::move(location) } };
    return response;
}

ScriptedResponse ScriptedResponse::gzipped(const QByteArray &body, int status)
{
    // qCompress gives Qt's 4-byte length, then a zlib stream: a 2-byte header, the raw
    // deflate data and a 4-byte checksum. gzip wraps the same deflate data differently.
    const QByteArray zlib = qCompress(body);
    // Skips 4 + 2 bytes in front and drops 4 at the end: 30 bytes from qCompress() leave 20 of
    // deflate data.
    const QByteArray deflate = zlib.mid(4 + 2, zlib.size() - 4 - 2 - 4);
    // The length is given because the literal contains zero bytes, at which a plain C string would
    // end.
    QByteArray gzip("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
    gzip += deflate;
    // The trailer describes the uncompressed body: its checksum first, then its length.
    appendLittleEndian(gzip, crc32(body));
    appendLittleEndian(gzip, quint32(body.size()));

    ScriptedResponse response;
    response.status = status;
    response.headers = { { "Content-Type", "application/json" }, { "Content-Encoding", "gzip" } };
    response.body = gzip;
    return response;
}

QByteArray RecordedRequest::header(QByteArrayView name) const
{
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

// One accepted socket: reads one request, then plays its script. Owned by the server;
// deletes itself once the peer is gone.
class TestHttpServer::Connection : public QObject
{
    Q_OBJECT

public:
    Connection(QTcpSocket *socket, TestHttpServer *server)
        : QObject(server)
        , m_server(server)
        , m_socket(socket)
    {
        m_socket->setParent(this);
        QObject::connect(
            m_socket, &QTcpSocket::readyRead, this, [this] { readRequest(); });
        QObject::connect(m_socket, &QTcpSocket::disconnected, this, [this] { deleteLater(); });
        // Data may have arrived before readyRead was connected, and no further signal might
        // announce it.
        readRequest();
    }

    ~Connection() override
    {
        // abort() can emit disconnected(), which must not reach an object that is being destroyed.
        m_socket->disconnect(this);
        m_socket->abort();
    }

private:
    void readRequest()
    {
        if (m_answering)
            return;
        m_buffer += m_socket->readAll();
        const auto headerEnd = m_buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;

        const auto lines = m_buffer.left(headerEnd).split('\n');
        RecordedRequest request;
        // "GET /feed?page=2 HTTP/1.1" gives the method GET and the path "/feed?page=2"; value()
        // turns a missing part into an empty one.
        const auto requestLine = lines.first().trimmed().split(' ');
        request.method = requestLine.value(0);
        request.path = requestLine.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const auto &line = lines.at(i);
            const auto colon = line.indexOf(':');
            // Only the first colon separates, so "Host: localhost:8080" keeps its port in the
            // value. A line without a name before the colon is skipped.
            if (colon > 0)
                request.headers.append({ line.left(colon).trimmed(), line.mid(colon + 1).trimmed() });
        }
        // A request body, if any, is not looked at: every answer is scripted.
        m_answering = true;
        // Recorded before the answer is taken, so a slot of requestReceived() can still change the
        // route for this very request.
        m_server->record(request);
        m_response = m_server->takeResponse(request.path);
        answer();
    }

    void answer()
    {
        if (m_response.neverAnswer)
            return;
        if (!m_response.rawBytes.isEmpty()) {
            m_socket->write(m_response.rawBytes);
            m_socket->disconnectFromHost();
            return;
        }
        if (m_response.delayBeforeHeaders.count() > 0)
            QTimer::singleShot(m_response.delayBeforeHeaders, this, [this] { sendHeaders(); });
        else
            sendHeaders();
    }

    void sendHeaders()
    {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(m_response.status) + ' '
            + HttpWire::reasonPhrase(m_response.status) + "\r\n";
        for (const auto &[name, value] : std::as_const(m_response.headers))
            head += name + ": " + value + "\r\n";
        // The length names the whole body even when closeMidBody sends half of it: 10 bytes
        // announced and 5 sent make a truncated answer. An endless body gets no length, so the
        // close is what ends it.
        if (!hasHeader(m_response.headers, "Content-Length")
            && !hasHeader(m_response.headers, "Transfer-Encoding") && m_response.repeatForever.isEmpty())
            head += "Content-Length: " + QByteArray::number(m_response.body.size()) + "\r\n";
        if (!hasHeader(m_response.headers, "Connection"))
            head += "Connection: close\r\n";
        head += "\r\n";
        m_socket->write(head);
        sendBody(0);
    }

    void sendBody(qsizetype offset)
    {
        const qsizetype end = m_response.closeMidBody ? m_response.body.size() / 2 : m_response.body.size();
        for (;;) {
            qsizetype next = end;
            std::chrono::milliseconds pause { 0 };
            // With 10 bytes and a chunkSize of 4 the pieces are 4, 4 and 2, with chunkInterval
            // after the first two; the last piece needs no pause.
            if (m_response.chunkSize > 0 && offset + m_response.chunkSize < end) {
                next = offset + m_response.chunkSize;
                pause = m_response.chunkInterval;
            }
            const auto stallAt = m_response.stallAfterBytes;
            // A stall cuts the piece short: 10 unchunked bytes with stallAfterBytes 3 go out as 3,
            // a pause, then 7. m_stalled makes it happen once; without it the resumed call,
            // starting at 3, would stall there again. A position at or past `end` does not match.
            if (!m_stalled && stallAt >= offset && stallAt < next) {
                next = stallAt;
                pause = m_response.stallDuration;
                m_stalled = true;
            }
            m_socket->write(m_response.body.mid(offset, next - offset));
            offset = next;
            if (offset >= end) {
                if (!m_response.repeatForever.isEmpty()) {
                    sendEndlessTail();
                    return;
                }
                m_socket->disconnectFromHost();
                return;
            }
            if (pause.count() > 0) {
                QTimer::singleShot(pause, this, [this, offset] { sendBody(offset); });
                return;
            }
        }
    }

    // Keeps a few pieces queued and adds more as the client takes them, so the server's
    // own memory stays small however long the client goes on reading.
    void sendEndlessTail()
    {
        constexpr qint64 queued = qint64 { 256 } * 1024;
        QObject::connect(m_socket, &QTcpSocket::bytesWritten, this, [this] { topUpEndlessTail(queued); });
        topUpEndlessTail(queued);
    }

    void topUpEndlessTail(qint64 queued)
    {
        // Closing changes the socket's state, so bytesWritten() signals that come later add
        // nothing.
        while (m_socket->state() == QAbstractSocket::ConnectedState && m_socket->bytesToWrite() < queued) {
            // The limit is checked before a piece is written, so the tail can pass it by part of a
            // piece: a limit of 100 with pieces of 30 sends 120.
            if (m_endlessSent >= m_response.endlessLimitBytes) {
                m_socket->disconnectFromHost();
                return;
            }
            m_socket->write(m_response.repeatForever);
            m_endlessSent += m_response.repeatForever.size();
        }
    }

    TestHttpServer *m_server;
    QTcpSocket *m_socket;
    qint64 m_endlessSent = 0;
    QByteArray m_buffer;
    // Kept as a member because timers and socket signals read it after readRequest() has returned.
    ScriptedResponse m_response;
    bool m_answering = false;
    bool m_stalled = false;
};

TestHttpServer::TestHttpServer(QObject *parent)
    : QObject(parent)
{
    if (!m_server.listen(QHostAddress::LocalHost, 0))
        qFatal("TestHttpServer: cannot listen on 127.0.0.1: %s", qPrintable(m_server.errorString()));
    QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
        // One signal may stand for several waiting sockets, so the queue is emptied.
        while (auto *socket = m_server.nextPendingConnection())
            new Connection(socket, this);
    });
}

TestHttpServer::~TestHttpServer()
{
    m_server.close();
    // Connections are the only children; drop them before the routes they read go away.
    const auto connections = children();
    // Works on a copy of the list, because each deletion takes the object out of the live one.
    qDeleteAll(connections);
}

quint16 TestHttpServer::port() const
{
    return m_server.serverPort();
}

QUrl TestHttpServer::url(const QString &path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
}

void TestHttpServer::setRoute(const QByteArray &path, ScriptedResponse response)
{
    m_routes.insert(path, { std::move(response) });
}

void TestHttpServer::enqueue(const QByteArray &path, ScriptedResponse response)
{
    m_routes[path].append(std::move(response));
}

QList<RecordedRequest> TestHttpServer::requests() const
{
    return m_requests;
}

int TestHttpServer::requestCount(QByteArrayView path) const
{
    return static_cast<int>(std::count_if(
        m_requests.cbegin(), m_requests.cend(),
        [path](const RecordedRequest &request) { return request.path == path; }));
}

void TestHttpServer::clearRequests()
{
    m_requests.clear();
}

quint16 TestHttpServer::unusedPort()
{
    // The kernel hands out a free port; once closed, connecting to it is refused.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        qFatal("TestHttpServer: cannot find a free port: %s", qPrintable(probe.errorString()));
    const auto port = probe.serverPort();
    probe.close();
    return port;
}

ScriptedResponse TestHttpServer::takeResponse(const QByteArray &target)
{
    auto route = m_routes.find(target);
    // An exact match, query included, comes before the path alone, so "/feed?page=2" can have its
    // own route beside "/feed".
    if (route == m_routes.end())
        route = m_routes.find(target.left(target.indexOf('?')));
    if (route == m_routes.end() || route->isEmpty())
        return ScriptedResponse::json(R"({"error":"not found"})", 404);
    return route->size() > 1 ? route->takeFirst() : route->first();
}

void TestHttpServer::record(const RecordedRequest &request)
{
    m_requests.append(request);
    // Emitted after the request is stored, so that a slot reading requests() finds it there.
    Q_EMIT requestReceived(request);
}

#include "TestHttpServer.moc"
