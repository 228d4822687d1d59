/*
 * Drives a real HttpServer over loopback sockets and checks the bytes, headers, connection
 * handling and log records a client and an operator get from it. Before each test, init() builds a
 * server whose routes point at FixedDocument providers owned by the test class, and starts it on a
 * port the system picks; cleanup() destroys it again. Tests that need other limits or timeouts set
 * them and call start() a second time. Most checks go through RawHttpClient, while tests about
 * timing, sharing or connection state hold QTcpSocket objects themselves.
 */
#include "DocumentProvider.h"
#include "Fixtures.h"
#include "HttpServer.h"
#include "RawHttpClient.h"

#include <QMutex>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

#include <algorithm>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

using namespace Qt::StringLiterals;
using Fixtures::feedPath;
using Fixtures::snapshotPath;
using namespace std::chrono_literals;

namespace {

// The ë takes two bytes in UTF-8, so the expected lengths taken from size() are bytes, not
// characters. accessToken() looks for the start of this owner name in refusals, so the name has to
// keep beginning with the letters it searches for.
const QByteArray snapshotJson = R"({"owner_name":"Zoë","headline":"Hi","metrics":[],"items":[]})";
const QByteArray feedJson = R"({"version":"2.0"})";
// Uses each kind of punctuation a test wants to see pass through a Bearer header unquoted. Its
// first bytes are also searched for in log lines, so they should not occur in a path or an address
// used here.
const QByteArray token = "k3y-Of_the.Owner~";
const QByteArray largePath = "/large";
const QByteArray privatePath = "/private";
const QByteArray downPath = "/down";
// Larger than what the kernel buffers of a loopback connection take in.
const QByteArray largeDocument = [] {
    // 32,000,000 bytes of filler. Every 1000 bytes the loop overwrites ten of them with their own
    // offset, for example 0000005000 at offset 5000, so a block that is lost, repeated or moved
    // makes the comparison fail. The replacement is as long as what it replaces, which keeps the
    // size. The text still compresses well, which compression() relies on.
    QByteArray bytes(32 * 1000 * 1000, 'x');
    for (qsizetype i = 0; i < bytes.size(); i += 1000)
        bytes.replace(i, 10, QByteArray::number(i).rightJustified(10, '0'));
    return bytes;
}();

// A provider whose version a test can replace, and which remembers the language asked for.
class FixedDocument : public DocumentProvider
{
public:
    // The time is fixed, because documentHeaders() compares the Last-Modified header it leads to
    // letter by letter.
    explicit FixedDocument(QByteArray bytes)
        : m_document(
            ServedDocument::make(std::move(bytes), QDateTime(QDate(2025, 3, 4), QTime(10, 5), Qt::UTC)))
    { }
    explicit FixedDocument(Document document)
        : m_document(std::move(document))
    { }
    // Notes the language and hands out a shared reference to the current version. The lock covers
    // both members, so a call from another thread never sees a version half replaced.
    Document document(QStringView language) override
    {
        const QMutexLocker lock(&m_lock);
        m_language = language.toString();
        return m_document;
    }
    // Gives up only the provider's own reference to the old version. Whoever got it from
    // document() before keeps it alive, which answersShareTheDocument() measures.
    void replace(Document document)
    {
        const QMutexLocker lock(&m_lock);
        m_document = std::move(document);
    }
    // The language of the latest document() call, whoever made it; a test has to read it after its
    // own request has been answered.
    QString language()
    {
        const QMutexLocker lock(&m_lock);
        return m_language;
    }

private:
    QMutex m_lock;
    Document m_document;
    QString m_language;
};

// Each header in `headers` must bring its own line end; the last one added here is the empty line
// that ends the head. The default asks the server to close after its answer, and a test that wants
// the connection kept passes headers without that.
QByteArray requestHead(const QByteArray &requestLine,
                       const QByteArray &headers = "Host: 127.0.0.1\r\nConnection: close\r\n")
{
    return requestLine + "\r\n" + headers + "\r\n";
}

// Inflates one gzip stream held whole in memory. A failure comes back as a readable text instead
// of the data, so the caller's comparison fails and no error has to be passed on separately.
QByteArray gunzip(const QByteArray &compressed)
{
    z_stream stream {};
    // 15 is the largest window, 32 KiB, and adding 16 makes zlib accept a gzip wrapper only: a
    // bare zlib or deflate stream fails here, as it should for an answer labelled gzip.
    if (inflateInit2(&stream, 15 + 16) != Z_OK)
        return "(inflateInit2 failed)";
    QByteArray out;
    char buffer[65536];
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(compressed.constData()));
    stream.avail_in = uInt(compressed.size());
    int result = Z_OK;
    // Each round refills the same 64 KiB buffer. Input that stops early ends the loop too, because
    // inflate() then can make no progress and returns Z_BUF_ERROR instead of Z_OK.
    while (result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef *>(buffer);
        stream.avail_out = sizeof buffer;
        result = inflate(&stream, Z_NO_FLUSH);
        // avail_out is what inflate() left unused, so the difference is what this round produced;
        // the last round usually fills only part of the buffer.
        out.append(buffer, qsizetype(sizeof buffer - stream.avail_out));
    }
    inflateEnd(&stream);
    // Only Z_STREAM_END means that the end of the stream was reached and its checksum matched.
    // Without this test a truncated answer would pass for a shorter document.
    return result == Z_STREAM_END ? out : "(not a whole gzip stream)"_ba;
}

// A client that asks for a document and then reads nothing: its socket takes in no more
// than a few KiB, and the rest stays with the kernel and the server.
std::unique_ptr<QTcpSocket> stalledClient(quint16 port, const QByteArray &path)
{
    // The buffer limit is set before connecting, so not even the first bytes exceed it. The
    // request is written while the connection is still being made; QTcpSocket keeps it and sends
    // it once connected, so the function returns without waiting.
    auto client = std::make_unique<QTcpSocket>();
    client->setReadBufferSize(4096);
    client->connectToHost(QHostAddress::LocalHost, port);
    client->write(requestHead("GET " + path + " HTTP/1.1"));
    return client;
}

// Reads what is left of an answer up to the server's close.
QByteArray readToEnd(QTcpSocket *client)
{
    // The caller's client outlives this function but `received` does not. `scope` is the context
    // of the connection below, and its destruction on return disconnects the lambda that refers to
    // `received`.
    QByteArray received;
    QObject scope;
    // Zero lifts the limit that stalledClient() set, so the socket starts taking in data again.
    client->setReadBufferSize(0);
    QObject::connect(client, &QTcpSocket::readyRead, &scope, [&] { received += client->readAll(); });
    // Bytes that were buffered before the connection was made may not be announced again, so they
    // are fetched here.
    received += client->readAll();
    if (!QTest::qWaitFor([&] { return client->state() == QAbstractSocket::UnconnectedState; }, 60000))
        return "(the server did not close)";
    // Data that came in together with the close may still be in the buffer when the wait ends.
    received += client->readAll();
    return received;
}

// User and system time of the whole process, all threads together, so the server's work counts
// wherever it runs. Only the difference of two calls is of use.
qint64 cpuTimeMs()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    // Seconds and microseconds are added up separately before scaling: 1 s 200,000 µs of user time
    // and 0 s 300,000 µs of system time give 1000 + 500 = 1500 ms.
    return (qint64(usage.ru_utime.tv_sec) + usage.ru_stime.tv_sec) * 1000
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
}

} // namespace

// Owns the providers and the server that reads from them. The server is declared last and
// therefore destroyed first, so its routes do not outlive the documents they point at. The
// providers live through all tests, so a test that replaces a version must see to it that the old
// one comes back.
class tst_HttpServer : public QObject
{
    Q_OBJECT

    FixedDocument m_snapshot { snapshotJson };
    FixedDocument m_feed { feedJson };
    FixedDocument m_large { largeDocument };
    FixedDocument m_private { snapshotJson };
    // The reason has a line break in it on purpose: unavailable() expects it to arrive as a single
    // line.
    FixedDocument m_down { ServedDocument::unavailable(
        u"No walk of https://dav.example/ has completed yet:\n"
        u"the server refused the user name or password (HTTP 401)."_s) };
    std::unique_ptr<HttpServer> m_server;

    // The system picks the port at each listen, so this has to be asked after the last start() and
    // not be kept across one.
    quint16 port() const { return m_server->serverPort(); }

    // Settings are read when the server starts listening: a test that changes them starts
    // it again.
    void start() { QVERIFY(m_server->listen(QHostAddress::LocalHost, 0)); }

private Q_SLOTS:
    // Qt Test calls this before every test function and every data row, so connection counts and
    // settings start afresh each time.
    void init()
    {
        m_server = std::make_unique<HttpServer>();
        m_server->addRoute(snapshotPath, &m_snapshot, "application/json; charset=utf-8");
        m_server->addRoute(feedPath, &m_feed, "application/json");
        m_server->addRoute(largePath, &m_large, "application/octet-stream");
        m_server->addRoute(privatePath, &m_private, "application/json", HttpServer::Access::tokenRequired);
        m_server->addRoute(downPath, &m_down, "application/json");
        // Has to come before start(), since settings are read when listening begins.
        m_server->setAccessToken(token);
        start();
    }

    void cleanup()
    {
        // The server goes first, and its references to documents with it, before the provider gets
        // another version.
        m_server.reset();
        // Undoes the replace() of answersShareTheDocument() and changedDocumentChangesItsTag(),
        // also when they fail halfway. Other providers are not reset here; documentHeaders() puts
        // its own back.
        m_large.replace(ServedDocument::make(largeDocument, QDateTime::currentDateTimeUtc()));
    }

    // What a client sees for well-formed and malformed requests: each the answer RFC 9112
    // asks for.
    void routes_data()
    {
        // Each row is a complete request as bytes, with the status, body and Allow header expected
        // for it. An empty `allow` means that the header must not carry a value.
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body"); // null: the library's own page, not compared
        QTest::addColumn<QByteArray>("allow");

        const QByteArray get = "GET /api/v1/snapshot HTTP/1.1";
        // The rows about message framing append their own header lines to this, so it must end
        // with a line break.
        const QByteArray host = "Host: x\r\nConnection: close\r\n";
        QTest::newRow("snapshot") << requestHead(get) << 200 << snapshotJson << QByteArray();
        QTest::newRow("snapshot with a query")
            << requestHead("GET /api/v1/snapshot?t=1 HTTP/1.1") << 200 << snapshotJson << QByteArray();
        QTest::newRow("absolute-form target") << requestHead("GET http://127.0.0.1/api/v1/snapshot HTTP/1.1")
                                              << 200 << snapshotJson << QByteArray();
        // No Connection header is needed here: an HTTP/1.0 connection closes after the answer by
        // default, and routes() insists on the close.
        QTest::newRow("HTTP/1.0 without a host")
            << "GET /api/v1/snapshot HTTP/1.0\r\n\r\n"_ba << 200 << snapshotJson << QByteArray();
        QTest::newRow("feed") << requestHead("GET /apps/ostrel/appcast.json HTTP/1.1") << 200 << feedJson
                              << QByteArray();
        // An empty but not null body, so it is compared: routes() skips the comparison for null
        // arrays only.
        QTest::newRow("HEAD has no body")
            << requestHead("HEAD /api/v1/snapshot HTTP/1.1") << 200 << QByteArray("") << QByteArray();
        QTest::newRow("root") << requestHead("GET / HTTP/1.1") << 404 << "Not Found\n"_ba << QByteArray();
        QTest::newRow("trailing slash")
            << requestHead("GET /api/v1/snapshot/ HTTP/1.1") << 404 << "Not Found\n"_ba << QByteArray();
        // Paths are compared with the added routes, so this is expected to get the same answer as
        // any unknown path.
        QTest::newRow("a file name") << requestHead("GET /../../etc/passwd HTTP/1.1") << 404
                                     << "Not Found\n"_ba << QByteArray();
        QTest::newRow("POST") << requestHead("POST /api/v1/snapshot HTTP/1.1") << 405
                              << "Method Not Allowed\n"_ba
                              << "GET, HEAD"_ba;
        QTest::newRow("DELETE of the feed")
            << requestHead("DELETE /apps/ostrel/appcast.json HTTP/1.1") << 405 << "Method Not Allowed\n"_ba
            << "GET, HEAD"_ba;
        // Method names are case-sensitive in HTTP, so `get` is a different method from `GET` and
        // is refused like one.
        QTest::newRow("lower-case method")
            << requestHead("get /api/v1/snapshot HTTP/1.1") << 405 << "Method Not Allowed\n"_ba
            << "GET, HEAD"_ba;
        // The two lengths disagree about where the request ends, so whatever follows on the
        // connection could not be told from its body.
        QTest::newRow("two Content-Length values")
            << requestHead(get, host + "Content-Length: 0\r\nContent-Length: 40\r\n") << 400
            << "Bad Request\n"_ba << QByteArray();
        QTest::newRow("negative Content-Length")
            << requestHead(get, host + "Content-Length: -1\r\n") << 400 << QByteArray() << QByteArray();
        QTest::newRow("Content-Length not a number")
            << requestHead(get, host + "Content-Length: abc\r\n") << 400 << QByteArray() << QByteArray();
        // The end of a request body can only be found when chunked is the last coding applied;
        // here gzip comes after it.
        QTest::newRow("chunked not last") << requestHead(get, host + "Transfer-Encoding: chunked, gzip\r\n")
                                          << 400 << "Bad Request\n"_ba << QByteArray();
        QTest::newRow("both framings")
            << requestHead(get, host + "Transfer-Encoding: chunked\r\nContent-Length: 3\r\n") << 400
            << "Bad Request\n"_ba << QByteArray();
        QTest::newRow("host with a space and an at sign")
            << requestHead(get, "Host: a b@c\r\nConnection: close\r\n") << 400 << "Bad Request\n"_ba
            << QByteArray();
        QTest::newRow("two hosts") << requestHead(get, "Host: a\r\nHost: b\r\nConnection: close\r\n") << 400
                                   << "Bad Request\n"_ba << QByteArray();
        QTest::newRow("HTTP/1.1 without a host")
            << "GET /api/v1/snapshot HTTP/1.1\r\n\r\n"_ba << 400 << QByteArray() << QByteArray();
        // 20,480 bytes of path. The answer names the target as too long, unlike the 431 that
        // oversizedHeads() expects for headers.
        QTest::newRow("20 KB request target")
            << requestHead("GET /" + QByteArray(20 * 1024, 'a') + " HTTP/1.1") << 414 << QByteArray()
            << QByteArray();
        QTest::newRow("HTTP/2.0") << requestHead("GET /api/v1/snapshot HTTP/2.0") << 505 << QByteArray()
                                  << QByteArray();
        // The library closes without an answer, where a 400 would be more helpful.
        QTest::newRow("not HTTP") << "HELLO\r\n\r\n"_ba << 0 << QByteArray() << QByteArray();
    }

    // Sends the row's bytes unchanged and checks the status and the Allow header for every row,
    // the rest only where the row gives a body.
    void routes()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, allow);

        const RawHttpReply reply = RawHttpClient::exchange(port(), request);
        QVERIFY2(reply.closedByServer, reply.raw.left(500).constData());
        QCOMPARE(reply.status, status);
        // QByteArray counts null and empty as equal, so rows without an `allow` value pass only if
        // the answer has none either.
        QCOMPARE(reply.header("Allow"), allow);
        if (body.isNull())
            return;
        QCOMPARE(reply.body, body);
        const bool head = request.startsWith("HEAD ");
        // HEAD must announce the length GET would send although its body is empty. The HEAD row
        // asks for the snapshot, hence that size.
        QCOMPARE(reply.header("Content-Length").toLongLong(), head ? snapshotJson.size() : body.size());
        if (status >= 400)
            QCOMPARE(reply.header("Content-Type"), "text/plain; charset=utf-8");
    }

    // Two requests sent at once, and a third after their answers, on one connection: all
    // answered, in order.
    void keepAliveAndPipelining()
    {
        QTcpSocket client;
        QByteArray received;
        connect(&client, &QTcpSocket::readyRead, this, [&] { received += client.readAll(); });
        client.connectToHost(QHostAddress::LocalHost, port());
        // Without a Connection header an HTTP/1.1 connection stays open after an answer, which
        // this test depends on.
        const QByteArray keep = "Host: x\r\n";
        client.write(requestHead("GET /api/v1/snapshot HTTP/1.1", keep)
                     + requestHead("GET /apps/ostrel/appcast.json HTTP/1.1", keep));
        // The feed was asked for second, so with answers in order its body is the last thing to
        // arrive.
        QTRY_VERIFY(received.endsWith(feedJson));
        QCOMPARE(received.count("HTTP/1.1 200 OK\r\n"), 2);
        QVERIFY(received.indexOf(snapshotJson) < received.indexOf(feedJson));
        QCOMPARE(client.state(), QAbstractSocket::ConnectedState);

        // Cleared so that the checks below see nothing but the third answer.
        received.clear();
        client.write(requestHead("HEAD /api/v1/snapshot HTTP/1.1", keep));
        // An answer to HEAD ends with the empty line of its head; a body sent by mistake would
        // follow it.
        QTRY_VERIFY(received.endsWith("\r\n\r\n"));
        QVERIFY(received.startsWith("HTTP/1.1 200 OK\r\n"));
        QCOMPARE(client.state(), QAbstractSocket::ConnectedState);
        QCOMPARE(m_server->connectionCount(), 1);
    }

    // The answer must arrive whole even when the client sent more than was read.
    void unreadBodyDoesNotLoseTheAnswer()
    {
        // The request is refused for its method, so the server has no need for these 204,800
        // bytes. Closing a TCP socket with unread input can reset the connection, and a reset can
        // discard an answer the client has not read yet.
        const QByteArray upload(200 * 1024, 'u');
        const QByteArray request = requestHead("POST /api/v1/snapshot HTTP/1.1",
                                               "Host: x\r\nConnection: close\r\nContent-Length: "
                                                   + QByteArray::number(upload.size()) + "\r\n")
            + upload;
        const RawHttpReply reply = RawHttpClient::exchange(port(), request);
        QVERIFY(reply.closedByServer);
        QCOMPARE(reply.status, 405);
        QCOMPARE(reply.body, "Method Not Allowed\n");
    }

    // Rows on both sides of the head limit. The last two never send the empty line that ends a
    // head, so the server has to answer from the size alone instead of waiting for the rest.
    void oversizedHeads_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");

        const QByteArray line = "GET /api/v1/snapshot HTTP/1.1\r\n";
        const QByteArray host = "Host: x\r\nConnection: close\r\n";
        const qsizetype limit = HttpServer::maxHeadBytes;
        // Pads a head with one header so that it is `total` bytes long with its empty line.
        const auto headOf = [&](qsizetype total) {
            // The same head without padding, built only to be measured: 31 + 28 + 7 + 4 = 70
            // bytes. A total of 1000 therefore gets 930 bytes of padding, and a total below 70
            // cannot be made.
            const QByteArray fixed = line + host + "X-Pad: " + "\r\n\r\n";
            return line + host + "X-Pad: " + QByteArray(total - fixed.size(), 'p') + "\r\n\r\n";
        };
        // The limit itself is still allowed.
        QTest::newRow("head at the limit") << headOf(limit) << 200;
        QTest::newRow("head far over") << headOf(4 * limit) << 431;
        QTest::newRow("endless request line") << "GET /" + QByteArray(64 * 1024, 'a') << 414;
        // 4,000 lines of 17 bytes are 68,000 bytes of headers, none of them long by itself.
        QTest::newRow("many headers") << line + QByteArray("X-Header: value\r\n").repeated(4'000) << 431;
    }

    void oversizedHeads()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, status);

        const RawHttpReply reply = RawHttpClient::exchange(port(), request);
        QVERIFY(reply.closedByServer);
        QCOMPARE(reply.status, status);
    }

    // The stages at which a client can fall silent: before, within and after a request. The last
    // row leaves out Connection: close, so only the timeout can end that connection.
    void silentClientsAreDropped_data()
    {
        QTest::addColumn<QByteArray>("sent");

        QTest::newRow("nothing") << QByteArray();
        QTest::newRow("half a request line") << "GET /api/v1/sn"_ba;
        QTest::newRow("a head without its end") << "GET /api/v1/snapshot HTTP/1.1\r\nHost: x\r\n"_ba;
        QTest::newRow("idle after an answer") << requestHead("GET /api/v1/snapshot HTTP/1.1", "Host: x\r\n");
    }

    void silentClientsAreDropped()
    {
        QFETCH(QByteArray, sent);

        // Short enough for a test; it takes effect through the start() that follows.
        m_server->setRequestTimeout(1s);
        start();
        const RawHttpReply reply = RawHttpClient::exchange(port(), sent, 10s);
        QVERIFY2(reply.closedByServer, "the server kept an idle connection open");
        // The close must come from the timeout and not at once. The bound is 100 ms below it, so a
        // timer that fires a little early does not fail the test.
        QVERIFY2(reply.elapsedMs >= 900, qPrintable(QString::number(reply.elapsedMs)));
        // Only the row with a complete head ends in an empty line and gets an answer. The head
        // without its end stops after a single line break, so it counts as unanswered like the
        // others.
        QCOMPARE(reply.status, sent.endsWith("\r\n\r\n") ? 200 : 0);
    }

    void manyClientsAtOnce()
    {
        std::vector<std::unique_ptr<QTcpSocket>> clients;
        int answered = 0;
        for (int i = 0; i < 50; ++i) {
            auto client = std::make_unique<QTcpSocket>();
            auto *socket = client.get();
            // Shared by the two lambdas below, so each client's bytes live as long as its
            // connections do.
            auto received = std::make_shared<QByteArray>();
            connect(
                socket, &QTcpSocket::readyRead, this, [socket, received] { *received += socket->readAll(); });
            // Counted at the close, when the answer has to be complete: right beginning, right
            // end. An answer cut short is not counted, and the total then stays below 50.
            connect(socket, &QTcpSocket::disconnected, this, [received, &answered] {
                if (received->startsWith("HTTP/1.1 200 OK") && received->endsWith(snapshotJson))
                    ++answered;
            });
            socket->connectToHost(QHostAddress::LocalHost, port());
            socket->write(requestHead("GET /api/v1/snapshot HTTP/1.1"));
            clients.push_back(std::move(client));
        }
        QTRY_COMPARE(answered, 50);
    }

    // Clients that do not read a large document share its one version; a version replaced
    // meanwhile lives until its last answer is done, and not longer.
    void answersShareTheDocument()
    {
        // Long enough that the stalled clients are not dropped as idle while the test is looking
        // at them.
        m_server->setRequestTimeout(60s);
        start();
        // A weak pointer, so that watching the version does not keep it alive. The shared one
        // returned by document() is gone at the end of this statement and is not in the count
        // below.
        std::weak_ptr<const ServedDocument> first = m_large.document(u"en");
        std::vector<std::unique_ptr<QTcpSocket>> clients;
        for (int i = 0; i < 20; ++i)
            clients.push_back(stalledClient(port(), largePath));
        // A full 4096-byte buffer shows that the client's answer is under way; counting references
        // earlier could miss some.
        QTRY_VERIFY(std::all_of(clients.cbegin(), clients.cend(),
                                [](const auto &client) { return client->bytesAvailable() >= 4096; }));
        // The provider's reference, and those of the answer made once for all clients (its
        // cache entry and the answer itself): not one per client.
        QCOMPARE(first.use_count(), 3);

        m_large.replace(ServedDocument::make("new", QDateTime::currentDateTimeUtc()));
        // A new request gets the new version although 20 answers with the old one are unfinished.
        QCOMPARE(RawHttpClient::request(port(), "GET", largePath).body, "new");
        QVERIFY2(!first.expired(), "a version was freed while answers still read it");

        // The first 4096 bytes come from the client's buffer and the rest from the server.
        // Whichever operand runs first, the other finds only what is left, so the sum is the whole
        // answer.
        const QByteArray received = clients.front()->readAll() + readToEnd(clients.front().get());
        QVERIFY(received.startsWith("HTTP/1.1 200 OK\r\n"));
        QVERIFY(received.endsWith(largeDocument));
        // With the connections gone no answer needs the old version any more. The server notices
        // that a moment later, hence the wait below.
        for (auto &client : clients)
            client->abort();
        QTRY_VERIFY2(first.expired(), "the replaced version outlived its last answer");
    }

    // In each row one cap is 3 and the other is far out of reach, so it is clear which of them
    // refuses the fourth connection.
    void connectionCaps_data()
    {
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("perAddress");

        QTest::newRow("total") << 3 << 100;
        QTest::newRow("per address") << 100 << 3;
    }

    // Beyond a cap a new connection is closed unanswered; one that closes makes room.
    void connectionCaps()
    {
        QFETCH(int, total);
        QFETCH(int, perAddress);

        m_server->setMaxConnections(total);
        m_server->setMaxConnectionsPerAddress(perAddress);
        // Keeps the idle connections from being closed by the timeout, which would make room by
        // itself.
        m_server->setRequestTimeout(60s);
        start();
        std::vector<std::unique_ptr<QTcpSocket>> idle;
        for (int i = 0; i < 3; ++i) {
            idle.push_back(std::make_unique<QTcpSocket>());
            idle.back()->connectToHost(QHostAddress::LocalHost, port());
        }
        // All three must be counted by the server before the next one tries, or that one could
        // take a free place.
        QTRY_COMPARE(m_server->connectionCount(), 3);

        const RawHttpReply refused
            = RawHttpClient::exchange(port(), requestHead("GET /api/v1/snapshot HTTP/1.1"));
        QVERIFY(refused.closedByServer);
        // Not a single byte: the connection is refused before any HTTP is spoken, so there is no
        // status to check.
        QCOMPARE(refused.raw, QByteArray());

        idle.front()->abort();
        // The server learns of the abort only through its events; asking before the count drops
        // could be refused again.
        QTRY_COMPARE(m_server->connectionCount(), 2);
        const RawHttpReply served = RawHttpClient::request(port(), "GET", snapshotPath);
        QCOMPARE(served.status, 200);
        QCOMPARE(served.body, snapshotJson);
    }

    // Out of descriptors, a client waits in the queue; the server neither stops accepting
    // for good nor spins while it cannot.
    void acceptingSurvivesRunningOutOfDescriptors()
    {
        rlimit saved {};
        QVERIFY(::getrlimit(RLIMIT_NOFILE, &saved) == 0);
        // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft
        // one again afterwards without privileges.
        rlimit low = saved;
        // Never raises a limit that is already lower; 1024 keeps the number of files to open
        // small.
        low.rlim_cur = std::min<rlim_t>(saved.rlim_cur, 1024);
        QVERIFY(::setrlimit(RLIMIT_NOFILE, &low) == 0);
        // Declared before the guard, and so still alive when the guard closes what is left in it,
        // also after a failed check returns early.
        std::vector<int> held;
        const auto restore = qScopeGuard([&] {
            for (const int fd : held)
                ::close(fd);
            ::setrlimit(RLIMIT_NOFILE, &saved);
        });
        // Opens descriptors until the system refuses.
        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
            held.push_back(fd);
        // Makes sure that the loop ended at this process's own limit and not for some other
        // reason.
        QCOMPARE(errno, EMFILE);
        // One for the client's own socket; none left for the server to accept it with.
        ::close(held.back());
        // Taken off the list too, or the guard would close the number again after the client's
        // socket has got it.
        held.pop_back();
        QTcpSocket client;
        QByteArray received;
        connect(&client, &QTcpSocket::readyRead, this, [&] { received += client.readAll(); });
        client.connectToHost(QHostAddress::LocalHost, port());
        client.write(requestHead("GET /api/v1/snapshot HTTP/1.1"));
        // The kernel completes the connection and queues it for the listening socket, so this
        // succeeds although the server cannot accept yet.
        QVERIFY(client.waitForConnected(5000));

        // This part is about time passing: a second without a free descriptor.
        const qint64 cpuBefore = cpuTimeMs();
        // Runs the event loop, so a server that retries without pause would show up in the CPU
        // time below.
        QTest::qWait(1000);
        const qint64 cpuUsed = cpuTimeMs() - cpuBefore;
        // A busy loop would use about 1000 ms in this second; half of that leaves room for slow
        // machines.
        QVERIFY2(cpuUsed < 500, qPrintable(u"%1 ms of CPU in one second of waiting"_s.arg(cpuUsed)));
        QCOMPARE(received, QByteArray());

        // Frees more than the one descriptor an accepted socket takes. The client does nothing
        // further: the server has to come back to the waiting connection by itself.
        for (int i = 0; i < 16; ++i) {
            ::close(held.back());
            held.pop_back();
        }
        QTRY_VERIFY(received.endsWith(snapshotJson));
        QVERIFY(received.startsWith("HTTP/1.1 200 OK\r\n"));
    }

    // The challenge tells two refusals apart: without a Bearer token it names just the scheme, and
    // with a wrong one it adds the invalid_token error.
    void accessToken_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("authorization");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("challenge");

        QTest::newRow("no token") << privatePath << QByteArray() << 401 << "Bearer"_ba;
        QTest::newRow("wrong token") << privatePath << "Bearer " + token + "x" << 401
                                     << "Bearer error=\"invalid_token\""_ba;
        // The first four bytes of the right token, which a comparison stopping at the shorter
        // length would accept.
        QTest::newRow("a prefix of it")
            << privatePath << "Bearer " + token.left(4) << 401 << "Bearer error=\"invalid_token\""_ba;
        // Holds the right token, but under another scheme, so it counts as no token at all.
        QTest::newRow("as Basic") << privatePath << "Basic " + token.toBase64() << 401 << "Bearer"_ba;
        QTest::newRow("owner's token") << privatePath << "Bearer " + token << 200 << QByteArray();
        // The name of an authentication scheme is not case-sensitive; the token after it is.
        QTest::newRow("scheme in lower case") << privatePath << "bearer " + token << 200 << QByteArray();
        QTest::newRow("public route, no token") << feedPath << QByteArray() << 200 << QByteArray();
    }

    void accessToken()
    {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, authorization);
        QFETCH(int, status);
        QFETCH(QByteArray, challenge);

        // Set up before the request, since a signal sent earlier would be missed.
        QSignalSpy finished(m_server.get(), &HttpServer::requestFinished);
        const QByteArray header
            = authorization.isNull() ? QByteArray() : "Authorization: " + authorization + "\r\n";
        const RawHttpReply reply = RawHttpClient::request(port(), "GET", path, header);
        QCOMPARE(reply.status, status);
        QCOMPARE(reply.header("WWW-Authenticate"), challenge);
        if (status == 401) {
            QCOMPARE(reply.header("Content-Type"), "text/plain; charset=utf-8");
            QCOMPARE(reply.body.count('\n'), 1);
            // The beginning of the owner's name in the document: a refusal must not contain any of
            // it.
            QVERIFY(!reply.body.contains("Zo"));
        }
        // The record may come after the client has its answer, so the test waits for it.
        QTRY_COMPARE(finished.size(), 1);
        const QString line = finished[0][0].value<RequestRecord>().toLogLine();
        QVERIFY2(line.contains(u" %1 "_s.arg(status)), qPrintable(line));
        // Looks for the first six bytes only, so a shortened token in the log fails too.
        QVERIFY(!line.contains(QString::fromLatin1(token.left(6))));
    }

    void sameSecret_data()
    {
        QTest::addColumn<QByteArray>("a");
        QTest::addColumn<QByteArray>("b");
        QTest::addColumn<bool>("same");

        QTest::newRow("equal") << token << token << true;
        // Same length and equal up to the last byte, so the comparison has to reach the end.
        QTest::newRow("last byte differs") << token << token.chopped(1) + 'X' << false;
        QTest::newRow("prefix") << token << token.left(3) << false;
        // Two null arrays are equal here. Whether an empty token may open a route is not decided
        // by this function.
        QTest::newRow("empty and empty") << QByteArray() << QByteArray() << true;
        QTest::newRow("empty and one") << QByteArray() << "a"_ba << false;
    }

    void sameSecret()
    {
        QFETCH(QByteArray, a);
        QFETCH(QByteArray, b);
        QFETCH(bool, same);
        QCOMPARE(HttpServer::sameSecret(a, b), same);
    }

    // A client that holds the current version gets 304 without a body; any other tag, or
    // none, gets the document.
    void conditionalRequests_data()
    {
        QTest::addColumn<QByteArray>("ifNoneMatch"); // %E: the document's ETag
        QTest::addColumn<int>("status");

        QTest::newRow("its tag") << "%E"_ba << 304;
        QTest::newRow("among others") << "\"old\", %E"_ba << 304;
        // If-None-Match is compared weakly, so the W/ prefix makes no difference.
        QTest::newRow("weak form of it") << "W/%E"_ba << 304;
        QTest::newRow("any") << "*"_ba << 304;
        QTest::newRow("another tag") << "\"old\""_ba << 200;
        QTest::newRow("none") << QByteArray() << 200;
    }

    // Asks once without a condition to learn the tag, then again with the row's header, in which
    // %E stands for that tag.
    void conditionalRequests()
    {
        QFETCH(QByteArray, ifNoneMatch);
        QFETCH(int, status);

        const RawHttpReply first = RawHttpClient::request(port(), "GET", snapshotPath);
        const QByteArray etag = first.header("ETag");
        // A tag is sent in its quotes; a size over 10 means at least nine characters between them.
        QVERIFY(etag.startsWith('"') && etag.endsWith('"') && etag.size() > 10);
        const QByteArray header = ifNoneMatch.isNull()
            ? QByteArray()
            : "If-None-Match: " + ifNoneMatch.replace("%E", etag) + "\r\n";
        const RawHttpReply reply = RawHttpClient::request(port(), "GET", snapshotPath, header);
        QCOMPARE(reply.status, status);
        // The tag comes with a 304 as well as with a 200, and has not changed between the two
        // requests.
        QCOMPARE(reply.header("ETag"), etag);
        QCOMPARE(reply.body, status == 304 ? QByteArray() : snapshotJson);
    }

    // Another version of the document has another tag.
    void changedDocumentChangesItsTag()
    {
        // The new version is one byte longer. The old tag is sent along, so a tag that did not
        // change would show as a 304.
        const QByteArray before = RawHttpClient::request(port(), "GET", largePath).header("ETag");
        m_large.replace(ServedDocument::make(largeDocument + 'x', QDateTime::currentDateTimeUtc()));
        const RawHttpReply after
            = RawHttpClient::request(port(), "GET", largePath, "If-None-Match: " + before + "\r\n");
        QCOMPARE(after.status, 200);
        QVERIFY(after.header("ETag") != before);
    }

    void compression_data()
    {
        QTest::addColumn<QByteArray>("acceptEncoding");
        QTest::addColumn<bool>("gzip");

        QTest::newRow("gzip") << "gzip"_ba << true;
        // Any weight above zero allows gzip; the row with q=0 further down forbids it.
        QTest::newRow("among others") << "deflate, gzip;q=0.5, br"_ba << true;
        QTest::newRow("any") << "*"_ba << true;
        QTest::newRow("gzip refused") << "gzip;q=0, identity"_ba << false;
        QTest::newRow("not asked for") << QByteArray() << false;
    }

    // A compressed answer inflates to the document, and HEAD says the length GET sends.
    void compression()
    {
        QFETCH(QByteArray, acceptEncoding);
        QFETCH(bool, gzip);

        const QByteArray header
            = acceptEncoding.isNull() ? QByteArray() : "Accept-Encoding: " + acceptEncoding + "\r\n";
        const RawHttpReply reply = RawHttpClient::request(port(), "GET", largePath, header);
        const RawHttpReply head = RawHttpClient::request(port(), "HEAD", largePath, header);
        QCOMPARE(reply.status, 200);
        // Expected for uncompressed answers too, because a cache must know that the header decides
        // which form it has stored.
        QCOMPARE(reply.header("Vary"), "Accept-Encoding");
        QCOMPARE(reply.header("Content-Encoding"), gzip ? "gzip"_ba : QByteArray());
        // Either form has to yield the document; the next check says which of them this row should
        // have got.
        QVERIFY(reply.body == largeDocument || gunzip(reply.body) == largeDocument);
        QCOMPARE(reply.body == largeDocument, !gzip);
        if (gzip)
            QVERIFY(reply.body.size() < largeDocument.size() / 10);
        // The length of what was sent, so the compressed size for gzip.
        QCOMPARE(reply.header("Content-Length").toLongLong(), reply.body.size());
        QCOMPARE(head.header("Content-Length"), reply.header("Content-Length"));
        QCOMPARE(head.header("ETag"), reply.header("ETag"));
        QCOMPARE(head.body, QByteArray());
    }

    // When the document was made, and while a newer one could not be, why.
    void documentHeaders_data()
    {
        QTest::addColumn<QString>("sourceError");
        QTest::addColumn<QByteArray>("header");

        QTest::newRow("latest walk complete") << QString() << QByteArray();
        // A header value has to fit on one line, so the line break in the reason is expected as a
        // space.
        QTest::newRow("latest walk failed")
            << u"the WebDAV server could not be reached:\nconnection refused"_s
            << "the WebDAV server could not be reached: connection refused"_ba;
    }

    void documentHeaders()
    {
        QFETCH(QString, sourceError);
        QFETCH(QByteArray, header);

        // Keeps the original version to put back. The copy with an error is made from it, so body
        // and time stay the same.
        const DocumentProvider::Document made = m_snapshot.document(u"en");
        if (!sourceError.isEmpty())
            m_snapshot.replace(made->withSourceError(sourceError));
        // cleanup() does not restore this provider, so without the guard the error header would
        // appear in later tests.
        const auto restore = qScopeGuard([&] { m_snapshot.replace(made); });
        const RawHttpReply reply = RawHttpClient::request(port(), "GET", snapshotPath);
        QCOMPARE(reply.status, 200);
        // The time given in the FixedDocument constructor, in the HTTP date format.
        QCOMPARE(reply.header("Last-Modified"), "Tue, 04 Mar 2025 10:05:00 GMT");
        QCOMPARE(reply.header("Ostrel-Source-Error"), header);
        // A failed source does not cost the client the document: it still gets the last one, with
        // status 200.
        QCOMPARE(reply.body, snapshotJson);
    }

    // No document yet: 503 and the reason in one plain line.
    void unavailable()
    {
        const RawHttpReply reply = RawHttpClient::request(port(), "GET", downPath);
        QCOMPARE(reply.status, 503);
        QCOMPARE(reply.header("Content-Type"), "text/plain; charset=utf-8");
        // The line break within the reason has become a space, and one is added at the end.
        QCOMPARE(reply.body,
                 "No walk of https://dav.example/ has completed yet: the server refused the user name or "
                 "password (HTTP 401).\n");
    }

    void languages_data()
    {
        QTest::addColumn<QByteArray>("acceptLanguage");
        QTest::addColumn<QString>("language");

        QTest::newRow("none") << QByteArray() << u"en"_s;
        QTest::newRow("German") << "de-DE,de;q=0.9,en;q=0.8"_ba << u"de"_s;
        // The weight decides and not the order: 0.9 for fr-CA beats 0.5 for en, and the region is
        // dropped to give fr.
        QTest::newRow("French by weight") << "en;q=0.5, fr-CA;q=0.9"_ba << u"fr"_s;
        // A language that is not offered is passed over, even with the highest weight.
        QTest::newRow("unknown first") << "ja, de;q=0.3"_ba << u"de"_s;
        QTest::newRow("only unknown") << "ja, pt-BR"_ba << u"en"_s;
        // A weight of zero rules a language out, which leaves the default.
        QTest::newRow("refused") << "de;q=0"_ba << u"en"_s;
    }

    // The provider is asked for the request's language.
    void languages()
    {
        QFETCH(QByteArray, acceptLanguage);
        QFETCH(QString, language);

        const QByteArray header
            = acceptLanguage.isNull() ? QByteArray() : "Accept-Language: " + acceptLanguage + "\r\n";
        QCOMPARE(RawHttpClient::request(port(), "GET", snapshotPath, header).status, 200);
        // Read after the answer, so it is the language of this very request.
        QCOMPARE(m_snapshot.language(), language);
    }

    void logRecords_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QString>("logged");

        // The number after the status is the size of the body in bytes.
        QTest::newRow("answered") << requestHead("GET /api/v1/snapshot HTTP/1.1")
                                  << u" GET /api/v1/snapshot 200 %1 "_s.arg(snapshotJson.size());
        QTest::newRow("HEAD counts no body bytes")
            << requestHead("HEAD /api/v1/snapshot HTTP/1.1") << u" HEAD /api/v1/snapshot 200 0 "_s;
        // 10 is the length of the 404 body, nine letters and signs and a line break.
        QTest::newRow("not found") << requestHead("GET /x HTTP/1.1") << u" GET /x 404 10 "_s;
        // The escape byte 1B and the two bytes of é are written as percent codes, while the
        // printable bracket stays as it is.
        QTest::newRow("control bytes are escaped")
            << requestHead("GET /a\x1b[31mb\xc3\xa9 HTTP/1.1") << u" GET /a%1B[31mb%C3%A9 404 "_s;
    }

    void logRecords()
    {
        QFETCH(QByteArray, request);
        QFETCH(QString, logged);

        QSignalSpy finished(m_server.get(), &HttpServer::requestFinished);
        RawHttpClient::exchange(port(), request);
        QTRY_COMPARE(finished.size(), 1);
        const RequestRecord record = finished[0][0].value<RequestRecord>();
        const QString line = record.toLogLine();
        QVERIFY2(line.contains(logged), qPrintable(line));
        QVERIFY2(line.contains(u" 127.0.0.1:"_s), qPrintable(line));
        // Whatever the request held, the record stays one line and carries no raw escape byte to a
        // terminal.
        QVERIFY(!line.contains(u'\n') && !line.contains(u'\x1b'));
        QVERIFY(record.time.isValid());
    }

    void occupiedPortIsRefused()
    {
        // The server from init() already listens on this port, so the second one has to fail and
        // say why.
        HttpServer second;
        QVERIFY(!second.listen(QHostAddress::LocalHost, port()));
        QVERIFY2(second.errorString().contains(u"in use"_s), qPrintable(second.errorString()));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The include after it brings in
// the meta-object code, which a Q_OBJECT class defined in a source file needs.
QTEST_GUILESS_MAIN(tst_HttpServer)
#include "tst_httpserver.moc"
