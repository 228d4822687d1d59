#pragma once

#include "RequestRecord.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QMutex>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

class DocumentProvider;
class QSocketNotifier;
struct MHD_Connection;
struct MHD_Daemon;
struct MHD_Response;

// The HTTP/1.1 front of ostrel-server, on libmicrohttpd: GET and HEAD of a few fixed
// paths, each answered with a document. Request paths are only ever compared with the
// routes, never turned into file names. Keep-alive and pipelining are on; the library's
// threads answer, each from the immutable version its provider hands out, so answers
// share the document's bytes and a version is freed when its last answer is done.
//
// A private route wants `Authorization: Bearer <token>` once a token is set; without it,
// or with another one, the answer is 401 and names nothing of what is served.
class HttpServer : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds defaultRequestTimeout { 10000 };
    // Far below the descriptors a process usually gets (1,024 where the hard limit cannot
    // be raised), so that the folder scan and the watched files always find one free.
    static constexpr int defaultMaxConnections = 512;
    // Every local user shares 127.0.0.1, so one address may not take every connection;
    // still room for a benchmark's 200 clients.
    static constexpr int defaultMaxConnectionsPerAddress = 256;
    // The request line and headers together; the library answers 414 or 431 beyond.
    static constexpr qsizetype maxHeadBytes = qsizetype(16) * 1024;
    // The request target alone; longer ones are answered 414.
    static constexpr qsizetype maxTargetBytes = qsizetype(8) * 1024;
    static constexpr int listenBacklog = 511;
    // One thread polling with epoll. A pool splits the connection caps among its threads and
    // hands each connection to a thread by its descriptor's number, so it refuses clients while
    // the server as a whole is below its caps. bench_server measures both.
    static constexpr int defaultThreadCount = 0;
    // After accepting failed for want of descriptors (or memory): trying again at once
    // would spin while nothing is freed, and waiting longer would keep clients waiting.
    static constexpr std::chrono::milliseconds acceptRetryDelay { 100 };

    enum class Access
    {
        publicRoute,
        tokenRequired
    };

    explicit HttpServer(QObject *parent = nullptr);
    ~HttpServer() override;

    // The provider must outlive the server. Routes and settings are read by listen().
    void addRoute(const QByteArray &path, DocumentProvider *provider, const QByteArray &contentType,
                  Access access = Access::publicRoute);
    // Empty: private routes are open to anyone who can connect.
    void setAccessToken(const QByteArray &token);
    // How long a connection may stay silent, before its request or between two. Whole
    // seconds, at least one.
    void setRequestTimeout(std::chrono::milliseconds timeout);
    void setMaxConnections(int count);
    void setMaxConnectionsPerAddress(int count);
    // PEM certificate chain and key: https only.
    void setTls(const QByteArray &certificatePem, const QByteArray &keyPem);
    // Library threads answering (0: one thread polling with epoll).
    void setThreadCount(int count);

    bool listen(const QHostAddress &address, quint16 port);
    void close();
    bool isListening() const;
    QString errorString() const;
    QHostAddress serverAddress() const;
    quint16 serverPort() const;
    int connectionCount() const;

    // The value of "Accept-Language" picked down to "en", "de" or "fr".
    static QByteArray preferredLanguage(QByteArrayView acceptLanguage);
    // Whether "Accept-Encoding" accepts gzip.
    static bool acceptsGzip(QByteArrayView acceptEncoding);
    // Whether "If-None-Match" names `etag` (or is "*").
    static bool noneMatchNames(QByteArrayView ifNoneMatch, QByteArrayView etag);
    // The token of "Authorization: Bearer <token>"; empty for any other form.
    static QByteArray bearerToken(QByteArrayView authorization);
    // Compares in time that depends on neither content nor length.
    static bool sameSecret(QByteArrayView a, QByteArrayView b);

Q_SIGNALS:
    // On this object's thread, once per request that got as far as its request line.
    void requestFinished(const RequestRecord &record);

private:
    friend struct HttpServerCallbacks;
    struct Route;
    struct Exchange;

    static constexpr int answerLater = -1;
    // The status queued (0 when the library could not be given an answer), or answerLater.
    void acceptConnections();
    int answer(MHD_Connection *connection, Exchange *exchange, QByteArrayView version, QByteArrayView method,
               bool firstCall);
    void record(Exchange *exchange, int status, qint64 bytes);

    QHash<QByteArray, std::shared_ptr<Route>> m_routes;
    QByteArray m_tokenHash;
    std::chrono::milliseconds m_requestTimeout = defaultRequestTimeout;
    int m_maxConnections = defaultMaxConnections;
    int m_maxPerAddress = defaultMaxConnectionsPerAddress;
    int m_threadCount = defaultThreadCount;
    QByteArray m_certificatePem;
    QByteArray m_keyPem;
    MHD_Daemon *m_daemon = nullptr;
    int m_listenSocket = -1;
    std::unique_ptr<QSocketNotifier> m_acceptNotifier;
    QHostAddress m_address;
    quint16 m_port = 0;
    QString m_error;
};
