/*
 * Runs a snapshot client, and in one test the HTTP layer below it, against a scripted server on
 * the loopback address and checks what comes out: a decoded snapshot, or an error of a given type,
 * kind and wording. A test sets a route on the server, runs the fetch task to its end, then looks
 * at the outcome and often at the requests the server recorded. The server and the network manager
 * are made anew for each table row, so recorded requests start from nothing. Three error types
 * keep the layers apart: transport errors for transfers, client errors for HTTP statuses and
 * non-HTTP answers, decoding errors for documents. Table functions run before the per-row setup,
 * so they cannot ask the server for its port; they leave placeholders that the test fills in.
 */
#include "AsyncTest.h"
#include "Fixtures.h"
#include "Models/DecodingError.h"
#include "Models/SnapshotJson.h"
#include "Services/APIClient.h"
#include "Services/APIClientError.h"
#include "Services/AppIdentity.h"
#include "Services/HttpGet.h"
#include "Services/NetworkSession.h"
#include "Services/TransportError.h"
#include "TestHttpServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QSet>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <memory>

using namespace Qt::StringLiterals;
using Fixtures::snapshotPath;
using namespace std::chrono_literals;

namespace {

// Many tests compare against these values, "Ada" and "All synced" above all. Its last character is
// the closing brace, which cutSectionsAreTold relies on to splice in another member.
const QByteArray validSnapshot = R"({
  "owner_name": "Ada",
  "headline": "All synced",
  "metrics": [{"id": "files", "label": "Files", "value": "248", "detail": "of 300"}],
  "items": [{"id": "f1", "section": "Files", "title": "plan.txt", "subtitle": "2 KB", "unread": true}]
})";

// Valid except for one metric whose value is a number.
const QByteArray snapshotWithNumericMetric = R"({
  "owner_name": "Ada", "headline": "All synced",
  "metrics": [{"id": "a", "label": "Files", "value": "248"}, {"id": "b", "label": "Used", "value": 248}],
  "items": []
})";

// Long enough for a request to the loopback server, short enough to keep tests quick.
constexpr auto shortTimeout = 400ms;

} // namespace

// boundedAnswers carries this enum in a table column, and QTest can store and fetch column values
// only of types known to the meta-type system.
Q_DECLARE_METATYPE(TransportError::Kind)

class tst_APIClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test finds these slots by name. It calls a slot ending in _data once to build the table,
    // then for each row init(), the test itself and cleanup().
    void init();
    void cleanup();

    void successfulStatusesDecode_data();
    void successfulStatusesDecode();
    void cutSectionsAreTold_data();
    void cutSectionsAreTold();
    void otherStatusesFailWithoutDecoding_data();
    void otherStatusesFailWithoutDecoding();
    void badDocumentsFailWithTheDecodersError_data();
    void badDocumentsFailWithTheDecodersError();
    void requestOnTheWire();
    void appendingPath_data();
    void appendingPath();
    void basePathOnTheWire_data();
    void basePathOnTheWire();
    void transportFailures_data();
    void transportFailures();
    void failuresReadAsSentences_data();
    void failuresReadAsSentences();
    void refusedConnection();
    void timeoutIsIdleNotTotal();
    void boundedAnswers_data();
    void boundedAnswers();
    void encodedBodiesDecode_data();
    void encodedBodiesDecode();
    void builtInBounds();
    void bodyIsReadWithRoomForTheDecoder_data();
    void bodyIsReadWithRoomForTheDecoder();
    void redirects_data();
    void redirects();
    void answersThatAreNotHttp();
    void sessionDestroyedMidRequest();
    void sharedSession();
    void errorMessages_data();
    void errorMessages();
    void statusReasons_data();
    void statusReasons();
    void headersOnTheWire_data();
    void headersOnTheWire();
    void tokenStaysWithItsOrigin_data();
    void tokenStaysWithItsOrigin();
    void conditionalReloads_data();
    void conditionalReloads();
    void serverStateHeaders_data();
    void serverStateHeaders();
    void gzipAnswers_data();
    void gzipAnswers();

private:
    // The client is dropped as soon as the request is sent, as the view model drops it.
    AsyncTest::Outcome<AppSnapshot> fetch(const QUrl &base, std::chrono::milliseconds timeout = 5s,
                                          std::chrono::milliseconds deadline = APIClient::defaultDeadline,
                                          qsizetype maxBodyBytes = APIClient::defaultMaxBodyBytes);

    // Declared before the manager, so that even without cleanup() the manager would be destroyed
    // first, as members go in reverse order.
    std::unique_ptr<TestHttpServer> m_server;
    std::unique_ptr<QNetworkAccessManager> m_network;
};

void tst_APIClient::init()
{
    // A new server per row starts with no routes and no recorded requests. Checks such as "exactly
    // one request arrived" depend on that.
    m_server = std::make_unique<TestHttpServer>();
    m_network = std::make_unique<QNetworkAccessManager>();
}

void tst_APIClient::cleanup()
{
    // The manager goes first and takes its unfinished replies with it while the server they talk
    // to still exists.
    m_network.reset();
    m_server.reset();
}

// Common path of most tests. It uses the manager made by init(), so it works only inside a test,
// not in a table function. The 5 s idle timeout is this helper's own default; builtInBounds covers
// the client's.
AsyncTest::Outcome<AppSnapshot> tst_APIClient::fetch(const QUrl &base, std::chrono::milliseconds timeout,
                                                     std::chrono::milliseconds deadline,
                                                     qsizetype maxBodyBytes)
{
    auto client = std::make_unique<APIClient>(base, m_network.get(), timeout, deadline, maxBodyBytes);
    auto task = client->fetchSnapshot();
    // The client is gone before the task is run to its end. The task therefore has to carry the
    // address, limits and token it needs, and a task that reached back into the client would break
    // nearly every test here.
    client.reset();
    return AsyncTest::run(std::move(task));
}

void tst_APIClient::successfulStatusesDecode_data()
{
    QTest::addColumn<int>("status");
    // 200 and 299 are the two ends of what counts as success. The neighbours 199 and 300 are in
    // otherStatusesFailWithoutDecoding.
    QTest::newRow("200") << 200;
    QTest::newRow("299, the last success") << 299;
}

void tst_APIClient::successfulStatusesDecode()
{
    QFETCH(int, status);
    m_server->setRoute(snapshotPath, ScriptedResponse::json(validSnapshot, status));

    const auto outcome = fetch(m_server->url());

    // QVERIFY2 returns from the test when it fails, so the optional below is dereferenced only
    // when it holds a snapshot.
    QVERIFY2(outcome.isValue(), qPrintable(outcome.error));
    const auto &snapshot = *outcome.value;
    QCOMPARE(snapshot.ownerName, u"Ada"_s);
    QCOMPARE(snapshot.headline, u"All synced"_s);
    QCOMPARE(snapshot.metrics.size(), 1);
    QCOMPARE(snapshot.metrics.first().detail, std::optional(u"of 300"_s));
    QCOMPARE(snapshot.items.size(), 1);
    QCOMPARE(snapshot.items.first().unread, std::optional(true));
}

void tst_APIClient::cutSectionsAreTold_data()
{
    QTest::addColumn<QByteArray>("totals");
    QTest::addColumn<qint64>("files");
    QTest::addColumn<QString>("logged");

    // An empty third column means that no warning is expected. The -1 of the next row is the
    // fallback that the test passes to value(), standing for "no total known for Files".
    QTest::newRow("told") << QByteArray(R"("section_totals": {"Files": 357})") << qint64(357) << QString();
    // The snapshot is shown all the same; the log says what was left out.
    QTest::newRow("malformed") << QByteArray(R"("section_totals": "357")") << qint64(-1)
                               << u"snapshot: sectionTotals ignored: expected an object, found a string"_s;
}

void tst_APIClient::cutSectionsAreTold()
{
    QFETCH(QByteArray, totals);
    QFETCH(qint64, files);
    QFETCH(QString, logged);
    QByteArray document = validSnapshot;
    // Puts the extra member before the outermost closing brace: a document ending in "...}]}"
    // becomes one ending in "...}], "section_totals": {"Files": 357}}". The leading comma is
    // needed because "items" comes before it.
    document.insert(document.lastIndexOf('}'), ", " + totals);
    m_server->setRoute(snapshotPath, ScriptedResponse::json(document));
    // Has to be registered before the fetch. Qt Test fails the test when an expected message does
    // not turn up, so this checks that the warning is logged and does not merely hide it.
    if (!logged.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, qPrintable(logged));

    const auto outcome = fetch(m_server->url());

    QVERIFY2(outcome.isValue(), qPrintable(outcome.error));
    QCOMPARE(outcome.value->items.size(), 1);
    // With the well-formed member this reads 357. With the malformed one the map has no "Files"
    // entry and the fallback -1 comes back, while the item checked above is still there.
    QCOMPARE(outcome.value->sectionTotals.value(u"Files"_s, -1), files);
}

void tst_APIClient::otherStatusesFailWithoutDecoding_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    // A valid snapshot under a failing status proves the body is not used.
    QTest::newRow("199, just below success") << 199 << validSnapshot;
    // Just outside the accepted range. Together with 299 in successfulStatusesDecode it fixes the
    // upper edge of success.
    QTest::newRow("300, just above success") << 300 << validSnapshot;
    // fetchSnapshot() sends no entity tag, so there is no earlier snapshot that a 304 could refer
    // to and it counts as a failure. conditionalReloads has the case where it is a good answer.
    QTest::newRow("304") << 304 << QByteArray();
    QTest::newRow("404 with a JSON error body") << 404 << QByteArray(R"({"error": "no such snapshot"})");
    QTest::newRow("500 with garbage") << 500 << QByteArray("\x01\x02 not json at all <html>");
    QTest::newRow("503 with a snapshot") << 503 << validSnapshot;
}

void tst_APIClient::otherStatusesFailWithoutDecoding()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    m_server->setRoute(snapshotPath, ScriptedResponse::json(body, status));

    const auto outcome = fetch(m_server->url());

    QVERIFY(outcome.isError());
    const auto error = outcome.errorAs<APIClientError>();
    // errorAs gives something false when the error is of another type. The check comes before
    // error is dereferenced and prints the error that did arrive.
    QVERIFY2(error, qPrintable(outcome.error));
    QCOMPARE(error->kind(), APIClientError::Kind::serverStatus);
    QCOMPARE(error->statusCode(), status);
}

void tst_APIClient::badDocumentsFailWithTheDecodersError_data()
{
    QTest::addColumn<QByteArray>("body");
    // These bodies arrive under a success status, so the transfer and the status check both pass
    // and the failure can come only from decoding.
    QTest::newRow("empty body") << QByteArray();
    QTest::newRow("an HTML page") << QByteArray("<!doctype html><html><body>It works!</body></html>");
    // One bad metric among good ones fails the whole document. It is not skipped, unlike a
    // malformed section_totals, which is ignored with a warning.
    QTest::newRow("one metric with a numeric value") << snapshotWithNumericMetric;
}

void tst_APIClient::badDocumentsFailWithTheDecodersError()
{
    QFETCH(QByteArray, body);
    m_server->setRoute(snapshotPath, ScriptedResponse::json(body));

    const auto outcome = fetch(m_server->url());

    QVERIFY(outcome.isError());
    // The decoder's own error type has to reach the caller unwrapped; an APIClientError or a
    // TransportError here would fail the test.
    QVERIFY2(outcome.errorAs<DecodingError>(), qPrintable(outcome.error));
    QVERIFY(!outcome.error.isEmpty());
}

void tst_APIClient::requestOnTheWire()
{
    m_server->setRoute(snapshotPath, ScriptedResponse::json(validSnapshot));

    QVERIFY(fetch(m_server->url()).isValue());

    QCOMPARE(m_server->requests().size(), 1);
    const auto request = m_server->requests().first();
    QCOMPARE(request.method, "GET");
    QCOMPARE(request.path, snapshotPath);
    QCOMPARE(request.header("Accept"), "application/json");
    // Qt's own defaults may accompany it, but nothing else of ours: no body, no
    // credentials, no cache directives.
    const QSet<QByteArray> allowed {
        "host", "accept", "connection", "accept-encoding", "accept-language", "user-agent"
    };
    // Header names are case-insensitive in HTTP, hence the lower-casing before the lookup. The
    // check works one way: an allowed header may be absent, but one outside the set, such as
    // Authorization or If-None-Match, fails and is printed with its value.
    for (const auto &[name, value] : request.headers)
        QVERIFY2(allowed.contains(name.toLower()), name + ": " + value);
}

void tst_APIClient::appendingPath_data()
{
    QTest::addColumn<QUrl>("base");
    QTest::addColumn<QUrl>("expected");
    // StrictMode makes QUrl reject a malformed address. The default mode would try to repair it,
    // and a mistyped row would then test another address than the one written.
    const auto row = [](const char *name, const QString &base, const QString &expected) {
        QTest::newRow(name) << QUrl(base, QUrl::StrictMode) << QUrl(expected, QUrl::StrictMode);
    };
    row("no path", u"http://127.0.0.1:8084"_s, u"http://127.0.0.1:8084/api/v1/snapshot"_s);
    row("root path", u"http://127.0.0.1:8084/"_s, u"http://127.0.0.1:8084/api/v1/snapshot"_s);
    row("base path", u"http://h:1/base"_s, u"http://h:1/base/api/v1/snapshot"_s);
    row("base path with a slash", u"http://h:1/base/"_s, u"http://h:1/base/api/v1/snapshot"_s);
    // All the slashes at the end of the base path fold into the single one that begins the
    // appended path.
    row("doubled slashes", u"http://h:1/base//"_s, u"http://h:1/base/api/v1/snapshot"_s);
    row("deeper path", u"https://example.com/a/b"_s, u"https://example.com/a/b/api/v1/snapshot"_s);
    row("encoded path kept", u"http://h/my%20base"_s, u"http://h/my%20base/api/v1/snapshot"_s);
    // %26 is an encoded ampersand inside a value. If it were decoded on the way, key=a%26b would
    // turn into key=a&b, which is two query items.
    row("query kept after the path", u"http://h:1/base?key=a%26b"_s,
        u"http://h:1/base/api/v1/snapshot?key=a%26b"_s);
    row("IPv6 host and port", u"http://[::1]:8084"_s, u"http://[::1]:8084/api/v1/snapshot"_s);
    row("user info kept", u"http://me@h/"_s, u"http://me@h/api/v1/snapshot"_s);
}

void tst_APIClient::appendingPath()
{
    QFETCH(QUrl, base);
    QFETCH(QUrl, expected);
    const auto url = APIClient::appendingPath(base, u"/api/v1/snapshot"_s);
    // Both sides are compared in their encoded form, as they would go over the wire. The default
    // form of toString() decodes for reading and would show %20 as a space, hiding a difference in
    // encoding.
    QCOMPARE(url.toString(QUrl::FullyEncoded), expected.toString(QUrl::FullyEncoded));
}

void tst_APIClient::basePathOnTheWire_data()
{
    QTest::addColumn<QString>("basePath");
    QTest::addColumn<QByteArray>("expectedPath");
    QTest::newRow("none") << QString() << snapshotPath;
    QTest::newRow("slash") << u"/"_s << snapshotPath;
    QTest::newRow("base") << u"/base"_s << QByteArray("/base/api/v1/snapshot");
    QTest::newRow("base with a slash") << u"/base/"_s << QByteArray("/base/api/v1/snapshot");
    // The query belongs to the path under which the route is set and the request is recorded, so
    // this row sees both that it survives and that it comes after the appended part.
    QTest::newRow("query") << u"/base?tenant=7"_s << QByteArray("/base/api/v1/snapshot?tenant=7");
}

void tst_APIClient::basePathOnTheWire()
{
    QFETCH(QString, basePath);
    QFETCH(QByteArray, expectedPath);
    // The scripted answer waits only under the expected path, and the recorded request is compared
    // with that path again below.
    m_server->setRoute(expectedPath, ScriptedResponse::json(validSnapshot));

    const auto outcome = fetch(m_server->url(basePath));

    QVERIFY2(outcome.isValue(), qPrintable(outcome.error));
    // One request in all: the client goes straight to the joined address and does not try another
    // one first.
    QCOMPARE(m_server->requests().size(), 1);
    QCOMPARE(m_server->requests().first().path, expectedPath);
}

void tst_APIClient::transportFailures_data()
{
    QTest::addColumn<ScriptedResponse>("response");
    QTest::addColumn<bool>("isTimeout");
    // For the timeouts: %hostport stands for the test server's 127.0.0.1:<port>.
    QTest::addColumn<QString>("timeoutMessage");

    // Nothing came back: the server is named and the wait given in seconds.
    const QString noAnswer = u"%hostport did not answer within 0.4 seconds."_s;

    ScriptedResponse silent;
    silent.neverAnswer = true;
    // The 0.4 seconds in the message are shortTimeout, 400 ms, in words. Whoever changes one has
    // to change the other.
    QTest::newRow("never answers") << silent << true << noAnswer;

    // The answer had begun: the server is there and hung mid-way.
    auto stalled = ScriptedResponse::json(validSnapshot);
    // Twenty bytes of the body go out and then nothing for 5 s, more than twelve times the 400 ms
    // timeout. The same timeout fires as in the row above, but since an answer had begun the
    // message no longer says that the server did not answer.
    stalled.stallAfterBytes = 20;
    stalled.stallDuration = 5s;
    QTest::newRow("stalls mid-body") << stalled << true << u"The request timed out."_s;

    auto late = ScriptedResponse::json(validSnapshot);
    late.delayBeforeHeaders = 5s;
    QTest::newRow("headers come too late") << late << true << noAnswer;

    auto cut = ScriptedResponse::json(validSnapshot);
    // Part of a valid snapshot arrives before the connection closes. That has to end as a failed
    // transfer, not as a decoding error about half a document.
    cut.closeMidBody = true;
    QTest::newRow("closed mid-body") << cut << false << QString();

    ScriptedResponse garbage;
    // The length is given by hand and covers the whole literal: 3 escaped bytes, 17 characters of
    // text from the space to HTTP, and 4 bytes of line ends, 24 together. It has to follow a
    // change of the text.
    garbage.rawBytes = QByteArray("\x16\x03\x01 this is not HTTP\r\n\r\n", 24);
    QTest::newRow("garbage, not HTTP") << garbage << false << QString();
}

void tst_APIClient::transportFailures()
{
    QFETCH(ScriptedResponse, response);
    QFETCH(bool, isTimeout);
    QFETCH(QString, timeoutMessage);
    m_server->setRoute(snapshotPath, response);

    const auto outcome = fetch(m_server->url(), shortTimeout);

    QVERIFY(outcome.isError());
    const auto error = outcome.errorAs<TransportError>();
    QVERIFY2(error, qPrintable(outcome.error));
    QCOMPARE(error->isTimeout(), isTimeout);
    // The port is known only once init() has started the server, which is after the table was
    // built.
    const QString hostPort = u"127.0.0.1:%1"_s.arg(m_server->port());
    if (isTimeout) {
        // For the row that stalls mid-body the text has no placeholder, and replace() leaves it as
        // it is.
        QCOMPARE(error->localizedDescription(), timeoutMessage.replace(u"%hostport"_s, hostPort));
        QCOMPARE(error->code(), QNetworkReply::TimeoutError);
    } else {
        // Qt's reason after a sentence that names the server.
        QVERIFY2(error->localizedDescription().startsWith(u"The request to %1 failed ("_s.arg(hostPort)),
                 qPrintable(error->localizedDescription()));
        QVERIFY(error->localizedDescription().endsWith(u")."_s));
    }
}

void tst_APIClient::failuresReadAsSentences_data()
{
    QTest::addColumn<QString>("base"); // %port: a port of the test's own, see below
    QTest::addColumn<QString>("expected"); // %port as above; %qt: Qt's reason, any text
    QTest::addColumn<QNetworkReply::NetworkError>("code");

    // Taken once and put into both the address and the expected text, so the two agree. Nothing
    // listens on this port, and the system refuses the connection at once.
    const quint16 refusedPort = TestHttpServer::unusedPort();
    QTest::newRow("connection refused")
        << u"http://127.0.0.1:%1"_s.arg(refusedPort)
        << u"Could not connect to 127.0.0.1:%1 (%2)."_s.arg(refusedPort)
               .arg(QCoreApplication::translate("QHttp", "Connection refused"))
        << QNetworkReply::ConnectionRefusedError;
    // .invalid never resolves (RFC 6761); Qt's own text would only repeat the name.
    QTest::newRow("unknown host") << u"http://ostrel-test.invalid:8084"_s
                                  << u"The host name ostrel-test.invalid could not be found."_s
                                  << QNetworkReply::HostNotFoundError;
    // %port here is a plain-HTTP server that answers whatever arrives.
    QTest::newRow("https to a plain http server")
        << u"https://127.0.0.1:%port"_s
        << u"The server at 127.0.0.1:%port does not speak https (the secure connection failed: %qt)."_s
        << QNetworkReply::SslHandshakeFailedError;
    // %tls: a TLS server whose certificate nobody trusts. It does speak https; the
    // certificate is what failed, and Qt's reason names it.
    QTest::newRow("https with an untrusted certificate")
        << u"https://127.0.0.1:%tls"_s << u"The secure connection to 127.0.0.1:%tls failed (%qt)."_s
        << QNetworkReply::SslHandshakeFailedError;
    // QUrl takes what precedes the colon for a scheme.
    const auto unknownProtocol = [](const char *scheme) {
        // Looks the sentence up in Qt's own translation context, so the expectation follows the
        // language the test runs in.
        return QCoreApplication::translate("QNetworkReply", "Protocol \"%1\" is unknown")
            .arg(QLatin1String(scheme));
    };
    QTest::newRow("no scheme, host name and port")
        << u"localhost:8084"_s
        << u"Server addresses start with http:// or https:// (%1)."_s.arg(unknownProtocol("localhost"))
        << QNetworkReply::ProtocolUnknownError;
    // Without a colon nothing is taken for a scheme: the whole text becomes a path and the scheme
    // stays empty, hence the empty name in the expected reason.
    QTest::newRow("no scheme, bare host")
        << u"127.0.0.1"_s
        << u"Server addresses start with http:// or https:// (%1)."_s.arg(unknownProtocol(""))
        << QNetworkReply::ProtocolUnknownError;
    QTest::newRow("misspelt scheme") << u"htp://127.0.0.1:8084"_s
                                     << u"Server addresses start with http:// or https:// (%1)."_s.arg(
                                            unknownProtocol("htp"))
                                     << QNetworkReply::ProtocolUnknownError;
}

void tst_APIClient::failuresReadAsSentences()
{
    QFETCH(QString, base);
    QFETCH(QString, expected);
    QFETCH(QNetworkReply::NetworkError, code);

    // Answers anything with a plain-HTTP error page and hangs up, as an http-only server
    // does when a TLS handshake arrives.
    QTcpServer plain;
    // Called without a port, listen() takes a free one, and serverPort() below gives its number.
    QVERIFY(plain.listen(QHostAddress::LocalHost));
    connect(&plain, &QTcpServer::newConnection, &plain, [&plain] {
        // nextPendingConnection() returns null once the queue is empty, which ends the loop.
        while (QTcpSocket *socket = plain.nextPendingConnection())
            connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                // What arrives here is the start of a TLS handshake, not HTTP, so it is thrown
                // away unread.
                socket->readAll();
                socket->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                // disconnectFromHost() closes only after the bytes written above have gone out, so
                // the client does see the plain-text answer in place of a handshake.
                socket->disconnectFromHost();
            });
    });
    const QString port = QString::number(plain.serverPort());
    // Rows without %port pass through unchanged. The address and the expected message get the same
    // number.
    base.replace(u"%port"_s, port);
    expected.replace(u"%port"_s, port);

    QTemporaryDir keys;
    // Declared outside the block below because it has to go on listening until the fetch has
    // ended. In the other rows it never listens.
    QSslServer tls;
    // Only one row needs a certificate, so the others are spared making one.
    if (base.contains(u"%tls"_s)) {
        const QString certificate = keys.filePath(u"cert.pem"_s);
        const QString key = keys.filePath(u"key.pem"_s);
        // Writes cert.pem and key.pem into the directory and returns what went wrong, an empty
        // string meaning success. keys removes the directory when the test function ends.
        const QString problem = Fixtures::writeLocalCertificate(keys);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        const auto certificates = QSslCertificate::fromPath(certificate);
        // fromPath() returns an empty list when it cannot read a certificate, and first() must not
        // be called on an empty list.
        QCOMPARE(certificates.size(), 1);
        configuration.setLocalCertificate(certificates.first());
        QFile keyFile(key);
        QVERIFY(keyFile.open(QIODevice::ReadOnly));
        // The algorithm has to match the key in the file. Reading another kind of key as an
        // elliptic-curve key gives a null key, and the server could not complete a handshake.
        configuration.setPrivateKey(QSslKey(&keyFile, QSsl::Ec));
        tls.setSslConfiguration(configuration);
        QVERIFY(tls.listen(QHostAddress::LocalHost));
        // Known only after listen(), so the %tls placeholders are filled here and not with %port
        // above.
        const QString tlsPort = QString::number(tls.serverPort());
        base.replace(u"%tls"_s, tlsPort);
        expected.replace(u"%tls"_s, tlsPort);
    }

    const auto outcome = fetch(QUrl(base));

    const auto error = outcome.errorAs<TransportError>();
    QVERIFY2(error, qPrintable(outcome.error));
    QCOMPARE(error->code(), code);
    // Refused, unresolved, insecure and unknown-protocol requests share one kind. The code tells
    // them apart, and the message is chosen from there.
    QCOMPARE(error->kind(), TransportError::Kind::transfer);
    const QString shown = error->localizedDescription();
    // indexOf() gives -1 for rows without %qt, and those are compared word for word.
    const qsizetype reasonAt = expected.indexOf(u"%qt"_s);
    if (reasonAt < 0) {
        QCOMPARE(shown, expected);
    } else {
        // Qt's reason comes from the TLS library, in its words: present, not empty.
        const QString before = expected.left(reasonAt);
        // 3 is the length of "%qt". For "... failed (%qt)." before ends in "failed (" and after is
        // ").".
        const QString after = expected.mid(reasonAt + 3);
        QVERIFY2(shown.startsWith(before) && shown.endsWith(after), qPrintable(shown));
        // Longer than both ends together means that at least one character stands between them, so
        // an empty reason, "failed ().", does not pass.
        QVERIFY2(shown.size() > before.size() + after.size(), qPrintable(shown));
    }
}

void tst_APIClient::refusedConnection()
{
    const QUrl base(u"http://127.0.0.1:%1"_s.arg(TestHttpServer::unusedPort()));

    // The timeout is short on purpose: the refusal has to be reported as such and not turn into a
    // timeout after 400 ms.
    const auto outcome = fetch(base, shortTimeout);

    const auto error = outcome.errorAs<TransportError>();
    QVERIFY2(error, qPrintable(outcome.error));
    QCOMPARE(error->code(), QNetworkReply::ConnectionRefusedError);
    QVERIFY(!error->isTimeout());
}

void tst_APIClient::timeoutIsIdleNotTotal()
{
    // Every gap stays well under the timeout while the whole answer takes far longer.
    constexpr auto timeout = 900ms;
    // The delay before the headers and the three gaps between four chunks come to 1.2 s, more than
    // the 900 ms timeout. A timeout counted from the start of the request would fail here; one
    // that restarts whenever bytes arrive does not.
    constexpr auto gap = 300ms;
    auto slow = ScriptedResponse::json(validSnapshot);
    slow.delayBeforeHeaders = gap;
    // The +1 rounds up so that a remainder does not make a fifth chunk: 242 bytes give chunks of
    // 61 and four of them, where chunks of 60 would leave two bytes over.
    slow.chunkSize = validSnapshot.size() / 4 + 1;
    slow.chunkInterval = gap;
    m_server->setRoute(snapshotPath, slow);

    const auto outcome = fetch(m_server->url(), timeout);

    QVERIFY2(outcome.isValue(), qPrintable(outcome.error));
    QCOMPARE(outcome.value->headline, u"All synced"_s);
}

void tst_APIClient::boundedAnswers_data()
{
    // Each row ends in a TransportError of its own kind and words, never in decoding.
    QTest::addColumn<ScriptedResponse>("response");
    // The limits are plain ints in the table; boundedAnswers turns the deadline into milliseconds.
    QTest::addColumn<int>("maxBodyBytes");
    QTest::addColumn<int>("deadlineMs");
    QTest::addColumn<TransportError::Kind>("kind");
    QTest::addColumn<QString>("message");

    // 64 * 1024 bytes is what the messages call 64 KiB, so this number and tooLarge change
    // together.
    constexpr int small = 64 * 1024;
    const QString tooLarge = u"The server's answer is larger than 64 KiB."_s;
    const QString tookTooLong = u"The server took too long to send its whole answer."_s;
    const QString undecodable = u"The server's answer could not be decompressed."_s;
    // 60 s, far longer than these rows take, so that the size or the encoding is what stops the
    // request.
    const int noDeadline = 60000;

    // A valid beginning and then items for ever: the connection never closes by itself.
    auto endless = ScriptedResponse::json(R"({"owner_name":"Ada","headline":"h","metrics":[],"items":[)");
    // Each repetition ends in a comma, so the array stays open and the document could go on being
    // valid. Only the count of received bytes can end this.
    endless.repeatForever = R"({"id":"x","section":"Files","title":"t","subtitle":"s"},)";
    QTest::newRow("endless body") << endless << small << noDeadline << TransportError::Kind::tooLarge
                                  << tooLarge;

    // The row above already holds its own copy of the response, so changing the status here
    // affects only the next row. The bound applies before the status is judged: the result is
    // tooLarge, not a 404.
    endless.status = 404;
    QTest::newRow("endless body under an error status")
        << endless << small << noDeadline << TransportError::Kind::tooLarge << tooLarge;

    // Refused on its headers: not a byte of the body needs to arrive.
    auto announced = ScriptedResponse::json(validSnapshot);
    // 10 * 1024 * 1024 * 1024 bytes, far over the 64 KiB bound.
    announced.headers.append(HeaderList::value_type("Content-Length", "10737418240"));
    QTest::newRow("announced length of 10 GiB")
        << announced << small << noDeadline << TransportError::Kind::tooLarge << tooLarge;

    // The 15 characters before the filler and the 2 after it make 65553 bytes. The bound in this
    // row is one less, 65552, so exactly one byte is too many.
    const QByteArray oneByteTooMany = QByteArray(R"({"owner_name":")") + QByteArray(small, 'a') + "\"}";
    QTest::newRow("a body just past the bound")
        << ScriptedResponse::json(oneByteTooMany) << int(oneByteTooMany.size() - 1) << noDeadline
        << TransportError::Kind::tooLarge
        << u"The server's answer is larger than %1."_s.arg(
               QLocale().formattedDataSize(oneByteTooMany.size() - 1, 0));

    // Small on the wire, large once inflated: counted after decompression.
    QByteArray inflates = R"({"owner_name":"Ada","headline":")" + QByteArray(4 * small, ' ') + "\"}";
    // The text is 4 * 64 KiB = 256 KiB of spaces plus a little JSON. Counting the bytes on the
    // wire would let it through.
    QTest::newRow("gzip that inflates past the bound")
        << ScriptedResponse::gzipped(inflates) << small << noDeadline << TransportError::Kind::tooLarge
        << tooLarge;

    // One byte every 20 ms: the idle timeout never fires, the deadline does.
    auto trickled = ScriptedResponse::json(validSnapshot);
    trickled.chunkSize = 1;
    trickled.chunkInterval = 20ms;
    // After 400 ms some 20 bytes have arrived, one every 20 ms, each of them well inside the 5 s
    // idle timeout that boundedAnswers sets.
    QTest::newRow("trickled body") << trickled << small << 400 << TransportError::Kind::deadline
                                   << tookTooLong;

    ScriptedResponse slowHeaders = ScriptedResponse::json(validSnapshot);
    slowHeaders.delayBeforeHeaders = 3s;
    // The deadline of 300 ms comes before the headers at 3 s and before the 5 s idle timeout. The
    // wording is therefore the deadline's, not "did not answer within".
    QTest::newRow("headers later than the deadline")
        << slowHeaders << small << 300 << TransportError::Kind::deadline << tookTooLong;

    auto badChecksum = ScriptedResponse::gzipped(validSnapshot);
    // A gzip stream ends in 8 bytes, a 4-byte CRC-32 and then the 4-byte length, so this is the
    // first byte of the checksum. XOR with a non-zero value is sure to change it, while the
    // compressed data stay intact.
    badChecksum.body[badChecksum.body.size() - 8]
        = char(badChecksum.body.at(badChecksum.body.size() - 8) ^ 0x55);
    QTest::newRow("gzip with a bad checksum")
        << badChecksum << small << noDeadline << TransportError::Kind::undecodableEncoding << undecodable;

    auto notGzip = ScriptedResponse::json(validSnapshot);
    // The header promises gzip while the body is plain JSON. The body is a good snapshot, yet it
    // is refused: the client goes by the header and does not try the text as it stands.
    notGzip.headers.append(HeaderList::value_type("Content-Encoding", "gzip"));
    QTest::newRow("plain text announced as gzip")
        << notGzip << small << noDeadline << TransportError::Kind::undecodableEncoding << undecodable;
}

void tst_APIClient::boundedAnswers()
{
    QFETCH(ScriptedResponse, response);
    QFETCH(int, maxBodyBytes);
    QFETCH(int, deadlineMs);
    QFETCH(TransportError::Kind, kind);
    QFETCH(QString, message);
    m_server->setRoute(snapshotPath, response);

    // The idle timeout stays at 5 s in every row, so the table's own limits decide how the request
    // ends.
    const auto outcome = fetch(m_server->url(), 5s, std::chrono::milliseconds(deadlineMs), maxBodyBytes);

    QVERIFY(outcome.isError());
    const auto error = outcome.errorAs<TransportError>();
    QVERIFY2(error, qPrintable(outcome.error));
    // The kind is what code can branch on, the message is what the user reads; both are fixed for
    // each row.
    QCOMPARE(error->kind(), kind);
    QCOMPARE(error->localizedDescription(), message);
    // The idle timeout keeps its own words.
    QVERIFY(!error->isTimeout());
}

void tst_APIClient::encodedBodiesDecode_data()
{
    QTest::addColumn<ScriptedResponse>("response");
    QTest::addColumn<int>("maxBodyBytes");
    QTest::newRow("gzip") << ScriptedResponse::gzipped(validSnapshot) << 64 * 1024;
    // The bound is inclusive: a body of exactly that size is taken.
    QTest::newRow("exactly at the bound")
        << ScriptedResponse::json(validSnapshot) << int(validSnapshot.size());
    // The bound counts inflated bytes here too, so the same number holds as for the plain body
    // above. One byte less would make both rows fail as too large.
    QTest::newRow("gzip inflating to exactly the bound")
        << ScriptedResponse::gzipped(validSnapshot) << int(validSnapshot.size());
}

void tst_APIClient::encodedBodiesDecode()
{
    QFETCH(ScriptedResponse, response);
    QFETCH(int, maxBodyBytes);
    m_server->setRoute(snapshotPath, response);

    const auto outcome = fetch(m_server->url(), 5s, APIClient::defaultDeadline, maxBodyBytes);

    QVERIFY2(outcome.isValue(), qPrintable(outcome.error));
    QCOMPARE(outcome.value->ownerName, u"Ada"_s);
    QCOMPARE(outcome.value->items.size(), 1);
}

void tst_APIClient::builtInBounds()
{
    // These values are spelled out so that changing a default is a deliberate step. The 256 MiB
    // one appears again in the message checked at the end.
    QCOMPARE(APIClient::defaultTimeout, 15s);
    QCOMPARE(APIClient::defaultDeadline, 60s);
    QCOMPARE(APIClient::defaultMaxBodyBytes, qsizetype(256) * 1024 * 1024);
    // A client built with the defaults uses them: an answer announcing one byte more
    // than 256 MiB is refused on its headers.
    auto announced = ScriptedResponse::json(validSnapshot);
    // 256 * 1024 * 1024 + 1 = 268435457. Only the number is announced; the body behind it is the
    // small snapshot.
    announced.headers.append(
        HeaderList::value_type("Content-Length", QByteArray::number(APIClient::defaultMaxBodyBytes + 1)));
    m_server->setRoute(snapshotPath, announced);

    // Built with two arguments, and not through fetch(), which would pass limits of its own and
    // leave the client's idle timeout default unused.
    auto client = std::make_unique<APIClient>(m_server->url(), m_network.get());
    const auto outcome = AsyncTest::run(client->fetchSnapshot());

    const auto error = outcome.errorAs<TransportError>();
    QVERIFY2(error, qPrintable(outcome.error));
    QCOMPARE(error->kind(), TransportError::Kind::tooLarge);
    QCOMPARE(error->localizedDescription(), u"The server's answer is larger than 256 MiB."_s);
}

namespace {

// A valid snapshot of some 300 KB: large enough to arrive in many pieces.
QByteArray largeSnapshot()
{
    // The name is 307200 times the letter a. bodyIsReadWithRoomForTheDecoder checks that length,
    // and gzipAnswers knows this document by its first letter.
    return QByteArray(R"({"owner_name":")") + QByteArray(300 * 1024, 'a')
        + R"(","headline":"h","metrics":[],"items":[]})";
}

} // namespace

void tst_APIClient::bodyIsReadWithRoomForTheDecoder_data()
{
    QTest::addColumn<ScriptedResponse>("response");
    QTest::newRow("announced length") << ScriptedResponse::json(largeSnapshot());
    QTest::newRow("gzip, length unknown until the end") << ScriptedResponse::gzipped(largeSnapshot());
    auto pieces = ScriptedResponse::json(largeSnapshot());
    // 300 KiB of filler plus the JSON around it come in seven pieces of at most 50 KiB, so the
    // buffer has to take in data several times and still end with room to spare.
    pieces.chunkSize = 50 * 1024;
    pieces.chunkInterval = 5ms;
    QTest::newRow("in small pieces") << pieces;
}

void tst_APIClient::bodyIsReadWithRoomForTheDecoder()
{
    // The decoder reads a little past the end; a body read with that room after it is
    // decoded where it lies instead of being copied once more.
    QFETCH(ScriptedResponse, response);
    m_server->setRoute(snapshotPath, response);
    // The 1 MiB bound lets the 300 KB document through. The last value asks for that many unused
    // bytes behind the body.
    const HttpGet::Limits limits { 5s, 60s, 1024 * 1024, SnapshotJson::inputPadding };

    // Goes one layer below the client, because the client hands out a decoded snapshot and the
    // buffer itself is what matters here.
    const auto outcome = AsyncTest::run(HttpGet::send(
        m_network.get(), QNetworkRequest(m_server->url(QString::fromLatin1(snapshotPath))), limits));

    QVERIFY2(outcome.isValue(), qPrintable(outcome.error));
    const QByteArray &body = outcome.value->body;
    // The content comes first: spare room is worth nothing if the pieces were joined wrongly or
    // the gzip body was left compressed.
    QCOMPARE(body, largeSnapshot());
    // Capacity minus size is the allocated but unused space after the last byte, the part the
    // decoder may read into.
    QVERIFY2(body.capacity() - body.size() >= SnapshotJson::inputPadding,
             qPrintable(u"capacity %1, size %2"_s.arg(body.capacity()).arg(body.size())));
    // Uses the room as the client would: the decoder is told how many bytes after the body it may
    // touch. The length of the decoded name shows that it read the document to its end.
    QCOMPARE(SnapshotJson::decodeInPlace(body, body.capacity() - body.size()).ownerName.size(), 300 * 1024);
}

void tst_APIClient::redirects_data()
{
    QTest::addColumn<int>("redirectStatus");
    QTest::addColumn<bool>("endsInSnapshot");
    QTest::newRow("302 to the snapshot") << 302 << true;
    QTest::newRow("308 to the snapshot") << 308 << true;
    QTest::newRow("302 chain ending in 404") << 302 << false;
}

void tst_APIClient::redirects()
{
    QFETCH(int, redirectStatus);
    QFETCH(bool, endsInSnapshot);
    // The first hop gives a relative address and the second an absolute one, so a chain of both
    // forms has to be followed.
    m_server->setRoute(snapshotPath, ScriptedResponse::redirect("/moved", redirectStatus));
    m_server->setRoute("/moved",
                       ScriptedResponse::redirect(m_server->url(u"/final"_s).toEncoded(), redirectStatus));
    m_server->setRoute("/final",
                       endsInSnapshot ? ScriptedResponse::json(validSnapshot)
                                      : ScriptedResponse::json(R"({"error":"gone"})", 404));

    const auto outcome = fetch(m_server->url());

    // Holds for every row: the last address is asked once, whether it ends in a snapshot or a 404.
    QCOMPARE(m_server->requestCount("/final"), 1);
    if (endsInSnapshot) {
        QVERIFY2(outcome.isValue(), qPrintable(outcome.error));
        QCOMPARE(outcome.value->ownerName, u"Ada"_s);
    } else {
        const auto error = outcome.errorAs<APIClientError>();
        QVERIFY2(error, qPrintable(outcome.error));
        QCOMPARE(error->kind(), APIClientError::Kind::serverStatus);
        // The status reported is that of the last answer in the chain, not the 302 that led there.
        QCOMPARE(error->statusCode(), 404);
    }
}

void tst_APIClient::answersThatAreNotHttp()
{
    // data: and file: addresses are served by Qt without HTTP: unreadable, even when
    // what they hold is a valid snapshot.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The client appends /api/v1/snapshot to a file address just as to an http one, so the file
    // has to lie at that path below the base.
    QVERIFY(QDir(dir.path()).mkpath(u"api/v1"_s));
    QFile file(dir.filePath(u"api/v1/snapshot"_s));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(validSnapshot);
    // Closing flushes the content to disk before the client reads the same file.
    file.close();

    for (const auto &base : { QUrl(u"data:application/json,{}"_s), QUrl::fromLocalFile(dir.path()) }) {
        const auto outcome = fetch(base);
        const auto error = outcome.errorAs<APIClientError>();
        QVERIFY2(error, qPrintable(base.toString() + u": "_s + outcome.error));
        // Bytes did arrive, so it is not a transport error, but they came without an HTTP status
        // to judge them by.
        QCOMPARE(error->kind(), APIClientError::Kind::invalidResponse);
    }

    // A file that is not there never produced an answer at all.
    const auto missing = fetch(QUrl::fromLocalFile(dir.filePath(u"missing"_s)));
    // Here the reading itself failed, so the transport error is kept and is not turned into
    // invalidResponse.
    QVERIFY2(missing.errorAs<TransportError>(), qPrintable(missing.error));
}

void tst_APIClient::sessionDestroyedMidRequest()
{
    ScriptedResponse silent;
    silent.neverAnswer = true;
    m_server->setRoute(snapshotPath, silent);
    // A manager of its own, since this one is destroyed during the test. It has no parent; the
    // deleteLater() below is what frees it.
    auto *network = new QNetworkAccessManager;
    // The server stays silent, so the request is still open when the manager goes after 100 ms.
    // That is well before the client's default idle timeout of 15 s, so the end cannot come from a
    // timeout.
    QTimer::singleShot(100ms, network, &QObject::deleteLater);

    // The temporary client lives until the end of this statement, through the whole run. What
    // disappears midway is the manager alone.
    const auto outcome = AsyncTest::run(APIClient(m_server->url(), network).fetchSnapshot());

    // The task has to end at all; one left waiting for a reply that no longer exists would hang
    // its caller.
    QVERIFY(outcome.finished);
    QVERIFY2(outcome.errorAs<TransportError>(), qPrintable(outcome.error));
}

void tst_APIClient::sharedSession()
{
    auto *session = NetworkSession::shared();
    // Repeated calls give the same manager, so its users share one session.
    QCOMPARE(NetworkSession::shared(), session);
    // Owned by the application, so it and its replies are gone before the application.
    QCOMPARE(session->parent(), QCoreApplication::instance());
    m_server->setRoute(snapshotPath, ScriptedResponse::json(validSnapshot));

    // A real request shows that the shared manager is usable, not merely present.
    const auto outcome = AsyncTest::run(APIClient(m_server->url(), session).fetchSnapshot());

    QVERIFY2(outcome.isValue(), qPrintable(outcome.error));
}

void tst_APIClient::errorMessages_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("statusCode");
    QTest::addColumn<QString>("message");
    const auto status = int(APIClientError::Kind::serverStatus);
    QTest::newRow("503") << status << 503 << u"The Ostrel server returned status 503."_s;
    QTest::newRow("500") << status << 500 << u"The Ostrel server returned status 500."_s;
    // Errors that do not come from an HTTP status carry 0 as their status code.
    QTest::newRow("invalid address") << int(APIClientError::Kind::invalidBaseURL) << 0
                                     << u"The Ostrel server address is invalid."_s;
    QTest::newRow("unreadable") << int(APIClientError::Kind::invalidResponse) << 0
                                << u"The Ostrel server returned an unreadable response."_s;
    QTest::newRow("token refused") << int(APIClientError::Kind::unauthorized) << 401
                                   << u"The Ostrel server did not accept the access token."_s;
}

void tst_APIClient::errorMessages()
{
    QFETCH(int, kind);
    QFETCH(int, statusCode);
    QFETCH(QString, message);
    // The switch has no default, so a compiler can warn when a kind is added and not handled.
    // invalidResponse leaves it by break and is built by the return below, which gives the lambda
    // a result on every path.
    const auto error = [&] {
        switch (APIClientError::Kind(kind)) {
        case APIClientError::Kind::serverStatus:
            return APIClientError::serverStatus(statusCode);
        case APIClientError::Kind::invalidBaseURL:
            return APIClientError::invalidBaseURL();
        case APIClientError::Kind::unauthorized:
            // True selects the wording for a token that was sent and refused. The wording for a
            // missing token is checked in statusReasons.
            return APIClientError::unauthorized(true);
        case APIClientError::Kind::invalidResponse:
            break;
        }
        return APIClientError::invalidResponse();
    }();

    QCOMPARE(int(error.kind()), kind);
    QCOMPARE(error.statusCode(), statusCode);
    QCOMPARE(error.localizedDescription(), message);
    // what() has to say the same as the localized description, in UTF-8, for code that sees only a
    // std::exception.
    QCOMPARE(QString::fromUtf8(error.what()), message);
}

namespace {

// Builds an answer whose headers are just the content type and what the caller adds. statusReasons
// depends on both, as they decide whether a body is quoted and whether the server looks foreign.
ScriptedResponse plain(int status, QByteArray body, QByteArray contentType = "text/plain; charset=utf-8",
                       HeaderList more = {})
{
    ScriptedResponse response;
    response.status = status;
    response.headers = { { "Content-Type", contentType } };
    response.headers += more;
    response.body = std::move(body);
    return response;
}

// Only the compressed bytes, without the headers that ScriptedResponse::gzipped() sets, so that
// several streams can be joined into one body.
QByteArray gzip(const QByteArray &body)
{
    return ScriptedResponse::gzipped(body).body;
}

} // namespace

void tst_APIClient::statusReasons_data()
{
    QTest::addColumn<ScriptedResponse>("response");
    QTest::addColumn<QByteArray>("token");
    QTest::addColumn<QString>("message");

    const QString status503 = u"The Ostrel server returned status 503."_s;
    // Starts with a space because it is added after a complete sentence.
    const QString foreign = u" This address does not look like an Ostrel server."_s;
    // The line end is trimmed and the full stop already there is kept, so the sentence does not
    // end in two.
    QTest::newRow("503 with the server's reason")
        << plain(503, "the WebDAV server refused the user name or password (HTTP 401).\n") << QByteArray()
        << status503 + u" The server said: the WebDAV server refused the user name or password (HTTP 401)."_s;
    QTest::newRow("reason without a full stop gets one")
        << plain(503, "storage unreachable") << QByteArray()
        << status503 + u" The server said: storage unreachable."_s;
    // The line break with its spaces becomes one space, and so does the tab. The escape byte, the
    // bidi override (e2 80 ae in UTF-8) and the bell go, which leaves "disk gone[2J evil". The
    // literal is split before "evil" because its e is a hex digit and would be read as part of the
    // \xae escape.
    QTest::newRow("control and bidi characters removed, lines joined")
        << plain(503,
                 "disk\r\n  gone\x1b[2J\t\xe2\x80\xae"
                 "evil\x07")
        << QByteArray() << status503 + u" The server said: disk gone[2J evil."_s;
    QTest::newRow("exactly 1 KB is read") << plain(503, QByteArray(1024, 'x')) << QByteArray()
                                          << status503 + u" The server said: "_s + QString(1024, u'x') + u'.';
    // One byte over the limit drops the reason altogether instead of quoting the first 1024
    // characters.
    QTest::newRow("longer than 1 KB is not")
        << plain(503, QByteArray(1025, 'x')) << QByteArray() << status503;
    // The explicit length 7 keeps the zero byte and what follows it; taken as a C string the body
    // would end after "abc" and look like text.
    QTest::newRow("binary body") << plain(503, QByteArray("abc\0def", 7)) << QByteArray() << status503;
    // \xe9 is é in Latin-1 but an incomplete sequence in UTF-8. The whole reason is dropped, not
    // just the bad byte.
    QTest::newRow("not UTF-8") << plain(503, "caf\xe9 down") << QByteArray() << status503;
    // Nothing is left after trimming, so the message does not end in an empty "The server said:".
    QTest::newRow("only spaces") << plain(503, " \r\n ") << QByteArray() << status503;
    QTest::newRow("HTML is not a reason")
        << plain(503, "<h1>down</h1>", "text/html") << QByteArray() << status503;
    QTest::newRow("JSON error body is not a reason")
        << plain(503, R"({"error":"down"})", "application/json") << QByteArray() << status503;
    // A 401 that asks for Basic and not Bearer is not a request for the access token, so the
    // message speaks of a foreign server and does not send the user looking for a token.
    QTest::newRow("WebDAV share asking for a password")
        << plain(401, "<html>Unauthorized</html>", "text/html",
                 { { "WWW-Authenticate", "Basic realm=\"dav\"" } })
        << QByteArray() << u"The Ostrel server returned status 401."_s + foreign;
    // Both additions apply: the plain text is quoted as the reason, and a 404 that is not JSON
    // suggests that something else answers at this address.
    QTest::newRow("web server without the path")
        << plain(404, "Not Found") << QByteArray()
        << u"The Ostrel server returned status 404. The server said: Not Found."_s + foreign;
    QTest::newRow("404 in JSON comes from a backend")
        << plain(404, R"({"error":"no snapshot"})", "application/json") << QByteArray()
        << u"The Ostrel server returned status 404."_s;
    // The Bearer challenge is what marks this 401 as a request for the access token. Its sentence
    // replaces the status, and the body is not quoted.
    QTest::newRow("backend wants a token, none sent")
        << plain(401, "an access token is required", "text/plain", { { "WWW-Authenticate", "Bearer" } })
        << QByteArray() << u"The Ostrel server asks for an access token, and none is set."_s;
    QTest::newRow("backend refuses the token sent")
        << plain(401, "the access token is wrong", "text/plain",
                 { { "WWW-Authenticate", "Bearer error=\"invalid_token\"" } })
        << QByteArray("wrong-token") << u"The Ostrel server did not accept the access token."_s;
}

void tst_APIClient::statusReasons()
{
    QFETCH(ScriptedResponse, response);
    QFETCH(QByteArray, token);
    QFETCH(QString, message);
    m_server->setRoute(snapshotPath, response);

    auto client = std::make_unique<APIClient>(m_server->url(), m_network.get());
    // An empty token counts as none, as hasAccessToken() confirms in headersOnTheWire; most rows
    // run that way.
    client->setAccessToken(token);
    const auto outcome = AsyncTest::run(client->fetchSnapshot());

    const auto error = outcome.errorAs<APIClientError>();
    QVERIFY2(error, qPrintable(outcome.error));
    // The two token messages do not mention the status, but the error still carries the 401.
    QCOMPARE(error->statusCode(), response.status);
    QCOMPARE(error->localizedDescription(), message);
}

void tst_APIClient::headersOnTheWire_data()
{
    QTest::addColumn<QByteArray>("token");
    QTest::addColumn<QByteArray>("entityTag");
    QTest::newRow("plain") << QByteArray() << QByteArray();
    QTest::newRow("with a token") << QByteArray("s3cr3t-t0ken") << QByteArray();
    // The quotes are part of an entity tag in HTTP. They are handed in with it and have to go out
    // unchanged.
    QTest::newRow("conditional with a token") << QByteArray("s3cr3t-t0ken") << QByteArray("\"abc\"");
}

void tst_APIClient::headersOnTheWire()
{
    QFETCH(QByteArray, token);
    QFETCH(QByteArray, entityTag);
    m_server->setRoute(snapshotPath, ScriptedResponse::json(validSnapshot));

    APIClient client(m_server->url(), m_network.get());
    client.setAccessToken(token);
    QCOMPARE(client.hasAccessToken(), !token.isEmpty());
    // An empty tag makes this an ordinary, unconditional load, so one call serves all three rows.
    const auto outcome = AsyncTest::run(client.fetchSnapshotIfChanged(entityTag));
    QVERIFY2(outcome.isValue(), qPrintable(outcome.error));

    QCOMPARE(m_server->requests().size(), 1);
    const RecordedRequest sent = m_server->requests().first();
    // For rows without a token or a tag an empty value is expected here and in the next check, as
    // for a header that was not sent.
    QCOMPARE(sent.header("Authorization"), token.isEmpty() ? QByteArray() : "Bearer " + token);
    QCOMPARE(sent.header("If-None-Match"), entityTag);
    // Exactly gzip and nothing more. gzipAnswers relies on it when it treats a "br" answer as one
    // that was not asked for.
    QCOMPARE(sent.header("Accept-Encoding"), "gzip");
    // The version comes from the application itself, so a new release does not break the test.
    QCOMPARE(sent.header("User-Agent"), "Ostrel/" + AppIdentity::version().toUtf8() + " (Linux)");
}

void tst_APIClient::tokenStaysWithItsOrigin_data()
{
    QTest::addColumn<bool>("otherOrigin");
    QTest::addColumn<QByteArray>("token");
    QTest::newRow("same origin, token carried along") << false << QByteArray("tok");
    QTest::newRow("other origin, not followed with a token") << true << QByteArray("tok");
    QTest::newRow("other origin, followed without a token") << true << QByteArray();
}

void tst_APIClient::tokenStaysWithItsOrigin()
{
    QFETCH(bool, otherOrigin);
    QFETCH(QByteArray, token);
    // Another port of the same host is another origin.
    TestHttpServer other;
    // Both servers could answer at /elsewhere, so what the test sees depends on where the client
    // goes and not on who has the document.
    other.setRoute("/elsewhere", ScriptedResponse::json(validSnapshot));
    m_server->setRoute("/elsewhere", ScriptedResponse::json(validSnapshot));
    const QUrl target = otherOrigin ? other.url(u"/elsewhere"_s) : m_server->url(u"/elsewhere"_s);
    m_server->setRoute(snapshotPath, ScriptedResponse::redirect(target.toEncoded()));

    APIClient client(m_server->url(), m_network.get());
    client.setAccessToken(token);
    const auto outcome = AsyncTest::run(client.fetchSnapshot());

    if (otherOrigin && !token.isEmpty()) {
        QVERIFY2(outcome.errorAs<TransportError>(), qPrintable(outcome.error));
        // The other server is not contacted at all: leaving out the token and following the
        // redirect would not be enough.
        QCOMPARE(other.requests().size(), 0);
        // The checks below expect a snapshot, which this row does not get.
        return;
    }
    QVERIFY2(outcome.isValue(), qPrintable(outcome.error));
    const QList<RecordedRequest> arrived = otherOrigin ? other.requests() : m_server->requests();
    // last() and not first(): in the same-origin row the server has recorded two requests, the
    // snapshot path and then this one.
    QCOMPARE(arrived.last().path, "/elsewhere");
    QCOMPARE(arrived.last().header("Authorization"), token.isEmpty() ? QByteArray() : "Bearer " + token);
}

void tst_APIClient::conditionalReloads_data()
{
    QTest::addColumn<QByteArray>("sentTag");
    QTest::addColumn<ScriptedResponse>("response");
    QTest::addColumn<bool>("hasSnapshot");
    QTest::addColumn<QByteArray>("answerTag");

    // Takes the response by value and returns the tagged copy, so notModified itself stays without
    // a tag for the second row.
    auto withTag = [](ScriptedResponse response, QByteArray tag) {
        response.headers.append(HeaderList::value_type("ETag", tag));
        return response;
    };
    ScriptedResponse notModified;
    notModified.status = 304;
    QTest::newRow("unchanged") << QByteArray("\"v1\"") << withTag(notModified, "\"v1\"") << false
                               << QByteArray("\"v1\"");
    // The 304 brings no tag, so the result keeps the one that was sent. With an empty one the next
    // reload could not be conditional.
    QTest::newRow("unchanged, the 304 without its tag")
        << QByteArray("\"v1\"") << notModified << false << QByteArray("\"v1\"");
    QTest::newRow("changed") << QByteArray("\"v1\"")
                             << withTag(ScriptedResponse::json(validSnapshot), "\"v2\"") << true
                             << QByteArray("\"v2\"");
    // A new document without a tag gives an empty tag. The one sent belonged to the older document
    // and must not be paired with this one.
    QTest::newRow("server ignores the tag")
        << QByteArray("\"v1\"") << ScriptedResponse::json(validSnapshot) << true << QByteArray();
    QTest::newRow("first load") << QByteArray() << withTag(ScriptedResponse::json(validSnapshot), "\"v1\"")
                                << true << QByteArray("\"v1\"");
}

void tst_APIClient::conditionalReloads()
{
    QFETCH(QByteArray, sentTag);
    QFETCH(ScriptedResponse, response);
    QFETCH(bool, hasSnapshot);
    QFETCH(QByteArray, answerTag);
    m_server->setRoute(snapshotPath, response);

    APIClient client(m_server->url(), m_network.get());
    const auto outcome = AsyncTest::run(client.fetchSnapshotIfChanged(sentTag));

    QVERIFY2(outcome.isValue(), qPrintable(outcome.error));
    // No snapshot together with a valid outcome is how the caller learns that nothing changed; a
    // 304 is not an error here.
    QCOMPARE(outcome.value->snapshot.has_value(), hasSnapshot);
    if (hasSnapshot)
        QCOMPARE(outcome.value->snapshot->ownerName, u"Ada"_s);
    QCOMPARE(outcome.value->entityTag, answerTag);
}

void tst_APIClient::serverStateHeaders_data()
{
    QTest::addColumn<HeaderList>("headers");
    QTest::addColumn<QDateTime>("lastModified");
    QTest::addColumn<QString>("sourceError");

    // Given in UTC, because HTTP dates are in GMT; a local time would make the comparison depend
    // on the machine's time zone.
    const QDateTime fiveAfterTen(QDate(2026, 12, 17), QTime(10, 5), Qt::UTC);
    QTest::newRow("neither") << HeaderList() << QDateTime() << QString();
    QTest::newRow("Last-Modified") << HeaderList { { "Last-Modified", "Thu, 17 Dec 2026 10:05:00 GMT" } }
                                   << fiveAfterTen << QString();
    // A date that cannot be read is treated as absent and does not cost the user the snapshot.
    QTest::newRow("unreadable date") << HeaderList { { "Last-Modified", "yesterday, around ten" } }
                                     << QDateTime() << QString();
    QTest::newRow("both") << HeaderList { { "Last-Modified", "Thu, 17 Dec 2026 10:05:00 GMT" },
                                          { "Ostrel-Source-Error",
                                            "the storage could not be reached since 10:07: timed out" } }
                          << fiveAfterTen << u"the storage could not be reached since 10:07: timed out"_s;
    // Cleaned like the reasons in statusReasons: the escape byte and the bidi override are
    // removed, the visible "[0m" and the space stay, which gives "refused[0m x".
    QTest::newRow("source error with control characters") << HeaderList { { "Ostrel-Source-Error",
                                                                            "refused\x1b[0m \xe2\x80\xae"
                                                                            "x" } }
                                                          << QDateTime() << u"refused[0m x"_s;
}

void tst_APIClient::serverStateHeaders()
{
    QFETCH(HeaderList, headers);
    QFETCH(QDateTime, lastModified);
    QFETCH(QString, sourceError);
    ScriptedResponse response = ScriptedResponse::json(validSnapshot);
    response.headers += headers;
    m_server->setRoute(snapshotPath, response);

    APIClient client(m_server->url(), m_network.get());
    const auto outcome = AsyncTest::run(client.fetchSnapshotIfChanged({}));

    QVERIFY2(outcome.isValue(), qPrintable(outcome.error));
    // A missing value and a null one compare equal here, so the rows without a header expect a
    // plain QDateTime() or QString().
    QCOMPARE(outcome.value->lastModified.value_or(QDateTime()), lastModified);
    QCOMPARE(outcome.value->sourceError.value_or(QString()), sourceError);
}

void tst_APIClient::gzipAnswers_data()
{
    QTest::addColumn<ScriptedResponse>("response");
    QTest::addColumn<int>("maxBodyBytes");
    // Empty: the snapshot arrives.
    QTest::addColumn<QString>("error");

    // %1 takes the server's port, which is not known until the test runs.
    const QString cutOff = u"The request to 127.0.0.1:%1 failed (Connection closed)."_s;
    QTest::newRow("round trip of a large document")
        << ScriptedResponse::gzipped(largeSnapshot()) << 1024 * 1024 << QString();
    ScriptedResponse twoMembers = ScriptedResponse::gzipped(QByteArray());
    // The gzip format allows several streams one after another, and the result is their contents
    // joined. The cut after 40 bytes falls inside the document, so a decoder that stops at the end
    // of the first stream is left with broken JSON.
    twoMembers.body = gzip(validSnapshot.left(40)) + gzip(validSnapshot.mid(40));
    QTest::newRow("two gzip members") << twoMembers << 64 * 1024 << QString();
    ScriptedResponse truncated = ScriptedResponse::gzipped(largeSnapshot());
    // Half of the compressed bytes are gone, so the stream ends before its end marker.
    truncated.body.chop(truncated.body.size() / 2);
    QTest::newRow("truncated stream") << truncated << 1024 * 1024 << cutOff;
    ScriptedResponse lastBytesMissing = ScriptedResponse::gzipped(validSnapshot);
    // Only the length field, the last 4 bytes of the trailer, is missing. The whole document could
    // be inflated, but an unfinished stream still counts as cut off.
    lastBytesMissing.body.chop(4);
    QTest::newRow("trailer missing") << lastBytesMissing << 64 * 1024 << cutOff;
    // Zeros compress to a tiny fraction of their size, so the bound has to stop the inflating at 1
    // MiB instead of checking the size of a finished 64 MiB result.
    QTest::newRow("bomb: 64 MB of zeros under a 1 MiB bound")
        << ScriptedResponse::gzipped(QByteArray(64 * 1024 * 1024, '\0')) << 1024 * 1024
        << u"The server's answer is larger than 1 MiB."_s;
    ScriptedResponse corrupt = ScriptedResponse::gzipped(largeSnapshot());
    // Inverting the bits is sure to change the byte. Byte 12 below lies just behind a plain
    // 10-byte gzip header, so the damage also hits the beginning of the compressed data.
    corrupt.body[corrupt.body.size() / 2] = char(~corrupt.body[corrupt.body.size() / 2]);
    corrupt.body[12] = char(0xff);
    QTest::newRow("corrupt stream") << corrupt << 1024 * 1024
                                    << u"The server's answer could not be decompressed."_s;
    ScriptedResponse brotli = ScriptedResponse::json(validSnapshot);
    // The body is in fact plain JSON, but the header names a coding the client does not undo, so
    // it is refused instead of being passed to the decoder.
    brotli.headers.append(HeaderList::value_type("Content-Encoding", "br"));
    QTest::newRow("a coding not asked for")
        << brotli << 64 * 1024 << u"The server's answer could not be decompressed."_s;
}

void tst_APIClient::gzipAnswers()
{
    QFETCH(ScriptedResponse, response);
    QFETCH(int, maxBodyBytes);
    QFETCH(QString, error);
    m_server->setRoute(snapshotPath, response);

    const auto outcome = fetch(m_server->url(), 5s, APIClient::defaultDeadline, maxBodyBytes);

    if (error.isEmpty()) {
        QVERIFY2(outcome.isValue(), qPrintable(outcome.error));
        // The rows that succeed hold one of two documents: the large one, whose owner name begins
        // with a, or the small one of "Ada".
        QVERIFY(outcome.value->ownerName.startsWith(u'a') || outcome.value->ownerName == u"Ada"_s);
        return;
    }
    // A transfer that failed, never "not valid JSON".
    QVERIFY2(outcome.errorAs<TransportError>(), qPrintable(outcome.error));
    // Only the cut-off message has a place for the port. Calling arg() on a text without a
    // placeholder would make Qt print a warning.
    QCOMPARE(outcome.error, error.contains(u"%1"_s) ? error.arg(m_server->port()) : error);
}

// Creates a QCoreApplication without a GUI, so the tests run without a display while timers and
// sockets still have their event loop. The moc file has to be included below because the Q_OBJECT
// class is defined in a .cpp file.
QTEST_GUILESS_MAIN(tst_APIClient)
#include "tst_apiclient.moc"
