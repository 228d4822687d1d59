#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QTcpServer>
#include <QUrl>

#include <chrono>
#include <utility>

using HeaderList = QList<std::pair<QByteArray, QByteArray>>;

// One scripted answer of the test server.
struct ScriptedResponse
{
    int status = 200;
    HeaderList headers;
    QByteArray body;
    // Wait this long before sending anything.
    std::chrono::milliseconds delayBeforeHeaders { 0 };
    // Send the headers and the first `stallAfterBytes` bytes of the body, then pause
    // for `stallDuration` before the rest (-1: no stall).
    qsizetype stallAfterBytes = -1;
    std::chrono::milliseconds stallDuration { 0 };
    // Send the body in pieces of `chunkSize` bytes, `chunkInterval` apart (0: at once).
    qsizetype chunkSize = 0;
    std::chrono::milliseconds chunkInterval { 0 };
    // Announce the whole body in Content-Length, send half of it and close.
    bool closeMidBody = false;
    // Accept the request and never send a byte.
    bool neverAnswer = false;
    // When set, sent verbatim instead of an HTTP response (e.g. garbage), then closed.
    QByteArray rawBytes;
    // When set, the body is followed by this piece again and again, as fast as the
    // client takes it, with no Content-Length: a body without end. The server stops
    // when the client closes, or after `endlessLimitBytes` as a safety net.
    QByteArray repeatForever;
    qint64 endlessLimitBytes = qint64(1) << 30;

    // Unless the headers name them, the answer carries "Content-Length" (of the whole
    // body) and "Connection: close"; the connection is closed once the body is out.

    static ScriptedResponse json(QByteArray body, int status = 200);
    static ScriptedResponse redirect(QByteArray location, int status = 302);
    // `body` gzip-compressed, with "Content-Encoding: gzip".
    static ScriptedResponse gzipped(const QByteArray &body, int status = 200);
};

// A request as the server received it.
struct RecordedRequest
{
    QByteArray method;
    QByteArray path; // with the query, as sent in the request line
    HeaderList headers;

    // First header of that name, compared case-insensitively; empty when missing.
    QByteArray header(QByteArrayView name) const;
};

Q_DECLARE_METATYPE(ScriptedResponse)
Q_DECLARE_METATYPE(RecordedRequest)

// A scripted HTTP/1.1 server on 127.0.0.1 with an ephemeral port, for network tests.
// It runs on the thread that creates it, driven by that thread's event loop, and
// serves one request per connection. A route matches the request target exactly
// (path and query); failing that, its path without the query. Paths without a script
// answer 404. Destroying the server drops every open connection.
class TestHttpServer : public QObject
{
    Q_OBJECT

public:
    explicit TestHttpServer(QObject *parent = nullptr);
    ~TestHttpServer() override;

    quint16 port() const;
    // http://127.0.0.1:<port> followed by `path`.
    QUrl url(const QString &path = {}) const;

    // Every request to `path` gets this answer (drops anything queued for it).
    void setRoute(const QByteArray &path, ScriptedResponse response);
    // Answers are used in order; the last one left keeps answering.
    void enqueue(const QByteArray &path, ScriptedResponse response);

    QList<RecordedRequest> requests() const;
    int requestCount(QByteArrayView path) const;
    void clearRequests();

    // A loopback port with nothing listening on it (for "connection refused").
    static quint16 unusedPort();

Q_SIGNALS:
    void requestReceived(const RecordedRequest &request);

private:
    class Connection;
    friend class Connection;
    ScriptedResponse takeResponse(const QByteArray &target);
    void record(const RecordedRequest &request);

    QTcpServer m_server;
    QHash<QByteArray, QList<ScriptedResponse>> m_routes;
    QList<RecordedRequest> m_requests;
};
