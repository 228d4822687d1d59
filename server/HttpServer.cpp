#include "HttpServer.h"

#include "DocumentProvider.h"
#include "HttpConnection.h"

#include <QTcpSocket>

#include <algorithm>

HttpServer::HttpServer(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &HttpServer::acceptConnections);
    // Qt pauses the listener when accept() fails for want of resources.
    m_resumeAccepting.setSingleShot(true);
    m_resumeAccepting.setInterval(acceptRetryDelay);
    connect(&m_server, &QTcpServer::acceptError, &m_resumeAccepting, qOverload<>(&QTimer::start));
    connect(&m_resumeAccepting, &QTimer::timeout, this, [this] {
        m_server.resumeAccepting();
        acceptConnections();
    });
    m_shedReport.setSingleShot(true);
    m_shedReport.setInterval(shedReportInterval);
    connect(&m_shedReport, &QTimer::timeout, this, &HttpServer::reportShed);
}

void HttpServer::addRoute(const QByteArray &path, DocumentProvider *provider, const QByteArray &contentType)
{
    m_routes.insert(path, Route { provider, contentType });
}

void HttpServer::setRequestTimeout(std::chrono::milliseconds timeout)
{
    m_requestTimeout = timeout;
}

void HttpServer::setMaxConnections(int count)
{
    m_maxConnections = std::max(1, count);
}

int HttpServer::connectionCount() const
{
    return int(m_connections.size());
}

qint64 HttpServer::bufferedBytes() const
{
    qint64 bytes = 0;
    for (const HttpConnection *connection : m_connections)
        bytes += connection->bufferedBytes();
    return bytes;
}

bool HttpServer::listen(const QHostAddress &address, quint16 port)
{
    return m_server.listen(address, port);
}

QString HttpServer::errorString() const
{
    return m_server.errorString();
}

QHostAddress HttpServer::serverAddress() const
{
    return m_server.serverAddress();
}

quint16 HttpServer::serverPort() const
{
    return m_server.serverPort();
}

HttpResponse HttpServer::respond(const HttpRequest &request) const
{
    const auto route = m_routes.constFind(request.path);
    if (route == m_routes.cend())
        return HttpResponse::plain(404);
    if (request.method != "GET" && request.method != "HEAD") {
        HttpResponse response = HttpResponse::plain(405);
        response.extraHeaders.append(std::pair<QByteArray, QByteArray>("Allow", "GET, HEAD"));
        return response;
    }
    HttpResponse response;
    const DocumentProvider::Document document = route->provider->document();
    response.body = document->bytes;
    if (response.body.isEmpty())
        return HttpResponse::plain(503, document->unavailableReason.toUtf8());
    response.contentType = route->contentType;
    response.omitBody = request.method == "HEAD";
    return response;
}

void HttpServer::acceptConnections()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        if (!makeRoom()) {
            socket->abort();
            socket->deleteLater();
            ++m_refused;
            if (!m_shedReport.isActive())
                m_shedReport.start();
            continue;
        }
        auto *connection = new HttpConnection(
            socket, [this](const HttpRequest &request) { return respond(request); }, m_requestTimeout, this);
        m_connections.append(connection);
        connect(connection, &HttpConnection::finished, this, &HttpServer::requestFinished);
        connect(connection, &HttpConnection::closed, this,
                [this, connection] { m_connections.removeOne(connection); });
    }
}

bool HttpServer::makeRoom()
{
    if (m_connections.size() < m_maxConnections)
        return true;
    const auto idle
        = std::find_if(m_connections.cbegin(), m_connections.cend(),
                       [](const HttpConnection *connection) { return connection->isReadingHead(); });
    if (idle == m_connections.cend())
        return false;
    (*idle)->drop(); // leaves m_connections through its closed() signal
    ++m_dropped;
    if (!m_shedReport.isActive())
        m_shedReport.start();
    return m_connections.size() < m_maxConnections;
}

void HttpServer::reportShed()
{
    if (m_dropped > 0 || m_refused > 0)
        Q_EMIT connectionsShed(m_dropped, m_refused, m_maxConnections);
    m_dropped = 0;
    m_refused = 0;
}
