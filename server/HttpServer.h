#pragma once

#include "HttpRequest.h"
#include "HttpResponse.h"
#include "RequestRecord.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QTimer>

#include <chrono>

class DocumentProvider;
class HttpConnection;

// A minimal HTTP/1.1 server: GET and HEAD of a few fixed paths, each answered with a
// document; one request per connection. Request paths are only ever compared with the
// routes, never turned into file names.
//
// Connections are capped. At the cap, a new client takes the place of the connection
// that has waited longest for its request head, so idle sockets cannot lock others out;
// when every connection is busy answering, the new one is closed at once. Running out of
// descriptors pauses accepting briefly instead of ending it.
class HttpServer : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds defaultRequestTimeout { 10000 };
    // Enough for many apps at once, and far below the descriptors a process usually gets
    // (1,024 where the hard limit cannot be raised), so that the folder scan and the
    // watched files always find one free.
    static constexpr int defaultMaxConnections = 512;
    // After accepting failed for want of descriptors (or memory): trying again at once
    // would spin while nothing is freed, and waiting longer would keep clients waiting.
    static constexpr std::chrono::milliseconds acceptRetryDelay { 100 };
    // Connections turned away are logged as one line per this interval, not one each.
    static constexpr std::chrono::milliseconds shedReportInterval { 1000 };

    explicit HttpServer(QObject *parent = nullptr);

    // The provider must outlive the server.
    void addRoute(const QByteArray &path, DocumentProvider *provider, const QByteArray &contentType);
    // How long a client has to send a complete request head after connecting.
    void setRequestTimeout(std::chrono::milliseconds timeout);
    void setMaxConnections(int count);

    int connectionCount() const;
    // Answer bytes the connections hold in their own buffers (the shared documents aside).
    qint64 bufferedBytes() const;

    bool listen(const QHostAddress &address, quint16 port);
    QString errorString() const;
    QHostAddress serverAddress() const;
    quint16 serverPort() const;

    HttpResponse respond(const HttpRequest &request) const;

Q_SIGNALS:
    void requestFinished(const RequestRecord &record);
    // At the cap: since the last report, `dropped` idle connections made room for new
    // ones and `refused` new ones were closed at once.
    void connectionsShed(qint64 dropped, qint64 refused, int cap);

private:
    struct Route
    {
        DocumentProvider *provider = nullptr;
        QByteArray contentType;
    };

    void acceptConnections();
    bool makeRoom();
    void reportShed();

    QTcpServer m_server;
    QHash<QByteArray, Route> m_routes;
    std::chrono::milliseconds m_requestTimeout = defaultRequestTimeout;
    int m_maxConnections = defaultMaxConnections;
    QList<HttpConnection *> m_connections; // oldest first
    QTimer m_resumeAccepting;
    QTimer m_shedReport;
    qint64 m_dropped = 0;
    qint64 m_refused = 0;
};
