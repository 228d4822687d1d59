#pragma once

#include "HttpRequest.h"
#include "HttpResponse.h"
#include "RequestRecord.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTcpServer>

#include <chrono>

class DocumentProvider;

// A minimal HTTP/1.1 server: GET and HEAD of a few fixed paths, each answered with a
// document; one request per connection. Request paths are only ever compared with the
// routes, never turned into file names.
class HttpServer : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds defaultRequestTimeout { 10000 };

    explicit HttpServer(QObject *parent = nullptr);

    // The provider must outlive the server.
    void addRoute(const QByteArray &path, DocumentProvider *provider, const QByteArray &contentType);
    // How long a client has to send a complete request head after connecting.
    void setRequestTimeout(std::chrono::milliseconds timeout);

    bool listen(const QHostAddress &address, quint16 port);
    QString errorString() const;
    QHostAddress serverAddress() const;
    quint16 serverPort() const;

    HttpResponse respond(const HttpRequest &request) const;

Q_SIGNALS:
    void requestFinished(const RequestRecord &record);

private:
    struct Route
    {
        DocumentProvider *provider = nullptr;
        QByteArray contentType;
    };

    void acceptConnections();

    QTcpServer m_server;
    QHash<QByteArray, Route> m_routes;
    std::chrono::milliseconds m_requestTimeout = defaultRequestTimeout;
};
