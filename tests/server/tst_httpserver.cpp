#include "DocumentProvider.h"
#include "Fixtures.h"
#include "HttpConnection.h"
#include "HttpServer.h"
#include "RawHttpClient.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

#include <algorithm>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using Fixtures::feedPath;
using Fixtures::snapshotPath;
using namespace std::chrono_literals;

namespace {

const QByteArray snapshotJson = R"({"owner_name":"Zoë","headline":"Hi","metrics":[],"items":[]})";
const QByteArray feedJson = R"({"version":"2.0"})";
const QByteArray largePath = "/large";
// Larger than what the kernel buffers of a loopback connection take in.
const QByteArray largeDocument = [] {
    QByteArray bytes(32 * 1000 * 1000, 'x');
    for (qsizetype i = 0; i < bytes.size(); i += 1000)
        bytes.replace(i, 10, QByteArray::number(i).rightJustified(10, '0'));
    return bytes;
}();

class FixedDocument : public DocumentProvider
{
public:
    explicit FixedDocument(QByteArray bytes)
        : m_document(ServedDocument::make(std::move(bytes), QDateTime::currentDateTimeUtc()))
    { }
    Document document(QStringView) override { return m_document; }

private:
    Document m_document;
};

QByteArray requestHead(const QByteArray &requestLine, const QByteArray &headers = "Host: 127.0.0.1\r\n")
{
    return requestLine + "\r\n" + headers + "\r\n";
}

// A client that asks for a document and then reads nothing: its socket takes in no more
// than a few KiB, and the rest stays with the kernel and the server.
std::unique_ptr<QTcpSocket> stalledClient(quint16 port, const QByteArray &path)
{
    auto client = std::make_unique<QTcpSocket>();
    client->setReadBufferSize(4096);
    client->connectToHost(QHostAddress::LocalHost, port);
    client->write(requestHead("GET " + path + " HTTP/1.1"));
    return client;
}

// Reads what is left of an answer up to the server's close.
QByteArray readToEnd(QTcpSocket *client)
{
    QByteArray received;
    QObject scope;
    client->setReadBufferSize(0);
    QObject::connect(client, &QTcpSocket::readyRead, &scope, [&] { received += client->readAll(); });
    received += client->readAll();
    if (!QTest::qWaitFor([&] { return client->state() == QAbstractSocket::UnconnectedState; }, 60000))
        return "(the server did not close)";
    received += client->readAll();
    return received;
}

qint64 cpuTimeMs()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return (qint64(usage.ru_utime.tv_sec) + usage.ru_stime.tv_sec) * 1000
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
}

} // namespace

class tst_HttpServer : public QObject
{
    Q_OBJECT

    FixedDocument m_snapshot { snapshotJson };
    FixedDocument m_feed { feedJson };
    FixedDocument m_large { largeDocument };
    std::unique_ptr<HttpServer> m_server;
    quint16 m_port = 0;

private Q_SLOTS:
    void init()
    {
        m_server = std::make_unique<HttpServer>();
        m_server->addRoute(snapshotPath, &m_snapshot, "application/json; charset=utf-8");
        m_server->addRoute(feedPath, &m_feed, "application/json");
        m_server->addRoute(largePath, &m_large, "application/octet-stream");
        QVERIFY(m_server->listen(QHostAddress::LocalHost, 0));
        m_port = m_server->serverPort();
    }

    void cleanup() { m_server.reset(); }

    void routes_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("allow");

        const QByteArray json = "application/json; charset=utf-8";
        const QByteArray text = "text/plain; charset=utf-8";
        QTest::newRow("snapshot") << requestHead("GET /api/v1/snapshot HTTP/1.1") << 200 << json
                                  << snapshotJson << QByteArray();
        QTest::newRow("snapshot with a query") << requestHead("GET /api/v1/snapshot?t=1 HTTP/1.1") << 200
                                               << json << snapshotJson << QByteArray();
        QTest::newRow("HTTP/1.0 without a host")
            << "GET /api/v1/snapshot HTTP/1.0\r\n\r\n"_ba << 200 << json << snapshotJson << QByteArray();
        QTest::newRow("bare line feeds")
            << "GET /api/v1/snapshot HTTP/1.1\nHost: x\n\n"_ba << 200 << json << snapshotJson << QByteArray();
        QTest::newRow("feed") << requestHead("GET /apps/ostrel/appcast.json HTTP/1.1") << 200
                              << "application/json"_ba << feedJson << QByteArray();
        QTest::newRow("HEAD has no body")
            << requestHead("HEAD /api/v1/snapshot HTTP/1.1") << 200 << json << QByteArray() << QByteArray();
        QTest::newRow("root") << requestHead("GET / HTTP/1.1") << 404 << text << "Not Found\n"_ba
                              << QByteArray();
        QTest::newRow("trailing slash") << requestHead("GET /api/v1/snapshot/ HTTP/1.1") << 404 << text
                                        << "Not Found\n"_ba << QByteArray();
        QTest::newRow("a file name") << requestHead("GET /../../etc/passwd HTTP/1.1") << 404 << text
                                     << "Not Found\n"_ba << QByteArray();
        QTest::newRow("POST") << requestHead("POST /api/v1/snapshot HTTP/1.1") << 405 << text
                              << "Method Not Allowed\n"_ba
                              << "GET, HEAD"_ba;
        QTest::newRow("DELETE of the feed") << requestHead("DELETE /apps/ostrel/appcast.json HTTP/1.1") << 405
                                            << text << "Method Not Allowed\n"_ba
                                            << "GET, HEAD"_ba;
        QTest::newRow("lower-case method")
            << requestHead("get /api/v1/snapshot HTTP/1.1") << 405 << text << "Method Not Allowed\n"_ba
            << "GET, HEAD"_ba;
        QTest::newRow("POST elsewhere")
            << requestHead("POST /upload HTTP/1.1") << 404 << text << "Not Found\n"_ba << QByteArray();
        QTest::newRow("HTTP/1.1 without a host") << "GET /api/v1/snapshot HTTP/1.1\r\n\r\n"_ba << 400 << text
                                                 << "Bad Request\n"_ba << QByteArray();
        QTest::newRow("two hosts") << requestHead("GET /api/v1/snapshot HTTP/1.1", "Host: a\r\nHost: b\r\n")
                                   << 400 << text << "Bad Request\n"_ba << QByteArray();
        QTest::newRow("not HTTP") << "HELLO\r\n\r\n"_ba << 400 << text << "Bad Request\n"_ba << QByteArray();
        QTest::newRow("relative target") << requestHead("GET api/v1/snapshot HTTP/1.1") << 400 << text
                                         << "Bad Request\n"_ba << QByteArray();
        QTest::newRow("header without a colon") << requestHead("GET /api/v1/snapshot HTTP/1.1", "Host x\r\n")
                                                << 400 << text << "Bad Request\n"_ba << QByteArray();
        QTest::newRow("folded header")
            << requestHead("GET /api/v1/snapshot HTTP/1.1", "Host: x\r\n  more\r\n") << 400 << text
            << "Bad Request\n"_ba << QByteArray();
        QTest::newRow("HTTP/2.0") << requestHead("GET /api/v1/snapshot HTTP/2.0") << 505 << text
                                  << "HTTP Version Not Supported\n"_ba << QByteArray();
    }

    void routes()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, allow);

        const RawHttpReply reply = RawHttpClient::exchange(m_port, request);
        QVERIFY2(reply.closedByServer, reply.raw.constData());
        QCOMPARE(reply.status, status);
        QCOMPARE(reply.header("Content-Type"), contentType);
        QCOMPARE(reply.body, body);
        QCOMPARE(reply.header("Allow"), allow);
        QCOMPARE(reply.header("Connection"), "close");
        const bool head = request.startsWith("HEAD ");
        QCOMPARE(reply.header("Content-Length").toLongLong(), head ? snapshotJson.size() : body.size());
    }

    // The answer must arrive whole even when the client sent more than was read.
    void unreadBodyDoesNotLoseTheAnswer()
    {
        const QByteArray upload(200 * 1024, 'u');
        const QByteArray request
            = requestHead("POST /api/v1/snapshot HTTP/1.1",
                          "Host: x\r\nContent-Length: " + QByteArray::number(upload.size()) + "\r\n")
            + upload;
        const RawHttpReply reply = RawHttpClient::exchange(m_port, request);
        QVERIFY(reply.closedByServer);
        QCOMPARE(reply.status, 405);
        QCOMPARE(reply.body, "Method Not Allowed\n");
    }

    void oversizedHeads_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");

        const QByteArray line = "GET /api/v1/snapshot HTTP/1.1\r\n";
        const QByteArray host = "Host: x\r\n";
        const qsizetype limit = HttpConnection::maxHeadBytes;
        // Pads a head with one header so that it is `total` bytes long with its empty line.
        const auto headOf = [&](qsizetype total) {
            const QByteArray fixed = line + host + "X-Pad: " + "\r\n\r\n";
            return line + host + "X-Pad: " + QByteArray(total - fixed.size(), 'p') + "\r\n\r\n";
        };
        QTest::newRow("head at the limit") << headOf(limit) << 200;
        QTest::newRow("head one byte over") << headOf(limit + 1) << 431;
        QTest::newRow("endless request line") << "GET /" + QByteArray(20 * 1024, 'a') << 431;
        QTest::newRow("many headers") << line + QByteArray("X-Header: value\r\n").repeated(2'000) << 431;
    }

    void oversizedHeads()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, status);

        const RawHttpReply reply = RawHttpClient::exchange(m_port, request);
        QVERIFY(reply.closedByServer);
        QCOMPARE(reply.status, status);
    }

    void silentClientsAreDropped_data()
    {
        QTest::addColumn<QByteArray>("sent");

        QTest::newRow("nothing") << QByteArray();
        QTest::newRow("half a request line") << "GET /api/v1/sn"_ba;
        QTest::newRow("a head without its end") << "GET /api/v1/snapshot HTTP/1.1\r\nHost: x\r\n"_ba;
    }

    void silentClientsAreDropped()
    {
        QFETCH(QByteArray, sent);

        m_server->setRequestTimeout(300ms);
        QSignalSpy finished(m_server.get(), &HttpServer::requestFinished);
        const RawHttpReply reply = RawHttpClient::exchange(m_port, sent, 10s);
        QVERIFY2(reply.closedByServer, "the server kept an idle connection open");
        QCOMPARE(reply.status, 408);
        QVERIFY2(reply.elapsedMs >= 250, qPrintable(QString::number(reply.elapsedMs)));
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished[0][0].value<RequestRecord>().status, 408);
    }

    void manyClientsAtOnce()
    {
        std::vector<std::unique_ptr<QTcpSocket>> clients;
        int answered = 0;
        for (int i = 0; i < 50; ++i) {
            auto client = std::make_unique<QTcpSocket>();
            auto *socket = client.get();
            auto received = std::make_shared<QByteArray>();
            connect(
                socket, &QTcpSocket::readyRead, this, [socket, received] { *received += socket->readAll(); });
            connect(socket, &QTcpSocket::disconnected, this, [received, &answered] {
                if (received->startsWith("HTTP/1.1 200 OK") && received->endsWith(snapshotJson)) {
                    ++answered;
                }
            });
            socket->connectToHost(QHostAddress::LocalHost, m_port);
            socket->write(requestHead("GET /api/v1/snapshot HTTP/1.1"));
            clients.push_back(std::move(client));
        }
        QTRY_COMPARE(answered, 50);
    }

    // Clients that do not read a large document cost the server a few pieces each, not a
    // copy each; a client that reads gets all of it.
    void clientsThatDoNotReadShareTheDocument()
    {
        // Stalled answers are not to time out while the others get going.
        m_server->setRequestTimeout(60s);
        std::vector<std::unique_ptr<QTcpSocket>> clients;
        for (int i = 0; i < 20; ++i)
            clients.push_back(stalledClient(m_port, largePath));
        // Every client has its answer started and its small buffer full.
        QTRY_VERIFY(std::all_of(clients.cbegin(), clients.cend(),
                                [](const auto &client) { return client->bytesAvailable() >= 4096; }));
        QCOMPARE(m_server->connectionCount(), 20);
        const qint64 bound = 20 * (2 * HttpConnection::writeChunkBytes + 1024);
        QVERIFY2(m_server->bufferedBytes() <= bound,
                 qPrintable(u"%1 bytes held for %2 bytes of document"_s.arg(m_server->bufferedBytes())
                                .arg(largeDocument.size())));

        const QByteArray received = clients.front()->readAll() + readToEnd(clients.front().get());
        QVERIFY(received.startsWith("HTTP/1.1 200 OK\r\n"));
        QCOMPARE(received.size() - received.indexOf("\r\n\r\n") - 4, largeDocument.size());
        QVERIFY(received.endsWith(largeDocument));
    }

    // At the cap, an idle connection makes room for a new client; when every connection
    // is busy answering, a new one is closed at once. Answers under way are not touched.
    void connectionsBeyondTheCap()
    {
        m_server->setMaxConnections(3);
        m_server->setRequestTimeout(60s);
        QSignalSpy shed(m_server.get(), &HttpServer::connectionsShed);
        auto first = stalledClient(m_port, largePath);
        auto second = stalledClient(m_port, largePath);
        QTcpSocket idle;
        idle.connectToHost(QHostAddress::LocalHost, m_port);
        QTRY_COMPARE(m_server->connectionCount(), 3);

        const RawHttpReply served = RawHttpClient::request(m_port, "GET", snapshotPath);
        QCOMPARE(served.status, 200);
        QCOMPARE(served.body, snapshotJson);
        QTRY_COMPARE(idle.state(), QAbstractSocket::UnconnectedState);
        QTRY_COMPARE(m_server->connectionCount(), 2);

        auto third = stalledClient(m_port, largePath);
        QTRY_COMPARE(m_server->connectionCount(), 3);
        QTRY_VERIFY(third->bytesAvailable() > 0);
        const RawHttpReply refused
            = RawHttpClient::exchange(m_port, requestHead("GET /api/v1/snapshot HTTP/1.1"));
        QVERIFY(refused.closedByServer);
        QCOMPARE(refused.raw, QByteArray());

        QVERIFY(shed.wait(5000));
        QCOMPARE(shed[0][0].toLongLong(), 1); // the idle one
        QCOMPARE(shed[0][1].toLongLong(), 1); // the one refused
        QCOMPARE(shed[0][2].toInt(), 3);

        const QByteArray received = first->readAll() + readToEnd(first.get());
        QVERIFY(received.endsWith(largeDocument));
    }

    // Out of descriptors, a client waits in the queue; the server neither stops accepting
    // for good nor spins while it cannot.
    void acceptingSurvivesRunningOutOfDescriptors()
    {
        rlimit saved {};
        QVERIFY(::getrlimit(RLIMIT_NOFILE, &saved) == 0);
        rlimit low = saved;
        low.rlim_cur = std::min<rlim_t>(saved.rlim_cur, 1024);
        QVERIFY(::setrlimit(RLIMIT_NOFILE, &low) == 0);
        std::vector<int> held;
        const auto restore = qScopeGuard([&] {
            for (const int fd : held)
                ::close(fd);
            ::setrlimit(RLIMIT_NOFILE, &saved);
        });
        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
            held.push_back(fd);
        QCOMPARE(errno, EMFILE);
        // One for the client's own socket; none left for the server to accept it with.
        ::close(held.back());
        held.pop_back();
        QTcpSocket client;
        QByteArray received;
        connect(&client, &QTcpSocket::readyRead, this, [&] { received += client.readAll(); });
        client.connectToHost(QHostAddress::LocalHost, m_port);
        client.write(requestHead("GET /api/v1/snapshot HTTP/1.1"));
        QVERIFY(client.waitForConnected(5000));

        // This part is about time passing: a second without a free descriptor.
        const qint64 cpuBefore = cpuTimeMs();
        QTest::qWait(1000);
        const qint64 cpuUsed = cpuTimeMs() - cpuBefore;
        QVERIFY2(cpuUsed < 500, qPrintable(u"%1 ms of CPU in one second of waiting"_s.arg(cpuUsed)));
        QCOMPARE(received, QByteArray());

        for (int i = 0; i < 16; ++i) {
            ::close(held.back());
            held.pop_back();
        }
        QTRY_VERIFY(received.endsWith(snapshotJson));
        QVERIFY(received.startsWith("HTTP/1.1 200 OK\r\n"));
    }

    void logRecords_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QString>("logged");

        QTest::newRow("answered") << requestHead("GET /api/v1/snapshot HTTP/1.1")
                                  << u" GET /api/v1/snapshot 200 %1 "_s.arg(snapshotJson.size());
        QTest::newRow("HEAD counts no body bytes")
            << requestHead("HEAD /api/v1/snapshot HTTP/1.1") << u" HEAD /api/v1/snapshot 200 0 "_s;
        QTest::newRow("not found") << requestHead("GET /x HTTP/1.1") << u" GET /x 404 10 "_s;
        QTest::newRow("control bytes are escaped")
            << requestHead("GET /a\x1b[31mb\xc3\xa9 HTTP/1.1") << u" GET /a%1B[31mb%C3%A9 404 "_s;
        QTest::newRow("no request line") << "\x01\x02\r\n\r\n"_ba << u" %01%02 - 400 "_s;
    }

    void logRecords()
    {
        QFETCH(QByteArray, request);
        QFETCH(QString, logged);

        QSignalSpy finished(m_server.get(), &HttpServer::requestFinished);
        RawHttpClient::exchange(m_port, request);
        QTRY_COMPARE(finished.size(), 1);
        const RequestRecord record = finished[0][0].value<RequestRecord>();
        const QString line = record.toLogLine();
        QVERIFY2(line.contains(logged), qPrintable(line));
        QVERIFY2(line.contains(u" 127.0.0.1:"_s), qPrintable(line));
        QVERIFY(!line.contains(u'\n') && !line.contains(u'\x1b'));
        QVERIFY(record.time.isValid());
    }
};

QTEST_GUILESS_MAIN(tst_HttpServer)
#include "tst_httpserver.moc"
