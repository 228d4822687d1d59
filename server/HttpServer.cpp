#include "HttpServer.h"

#include "DocumentProvider.h"
#include "HttpConnection.h"

#include <QTcpSocket>

HttpServer::HttpServer(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &HttpServer::acceptConnections);
}

void HttpServer::addRoute(const QByteArray &path, DocumentProvider *provider, const QByteArray &contentType)
{
    m_routes.insert(path, Route { provider, contentType });
}

void HttpServer::setRequestTimeout(std::chrono::milliseconds timeout)
{
    m_requestTimeout = timeout;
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
    if (route == m_routes.cend()) {
        return HttpResponse::plain(404);
    }
    if (request.method != "GET" && request.method != "HEAD") {
        HttpResponse response = HttpResponse::plain(405);
        response.extraHeaders.append(std::pair<QByteArray, QByteArray>("Allow", "GET, HEAD"));
        return response;
    }
    HttpResponse response;
    response.body = route->provider->document();
    if (response.body.isEmpty()) {
        return HttpResponse::plain(503, route->provider->unavailableReason().toUtf8());
    }
    response.contentType = route->contentType;
    response.omitBody = request.method == "HEAD";
    return response;
}

void HttpServer::acceptConnections()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        auto *connection = new HttpConnection(
            socket, [this](const HttpRequest &request) { return respond(request); }, m_requestTimeout, this);
        connect(connection, &HttpConnection::finished, this, &HttpServer::requestFinished);
    }
}
