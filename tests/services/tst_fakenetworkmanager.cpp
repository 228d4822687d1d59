#include "AsyncTest.h"
#include "FakeNetworkManager.h"
#include "Services/HttpGet.h"
#include "Services/TransportError.h"
#include "TestHttpServer.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// What HttpGet made of one request, as one line: the part the app goes on with.
QString outcomeOf(QNetworkAccessManager *network, const QUrl &url)
{
    const auto outcome
        = AsyncTest::run(HttpGet::send(network, QNetworkRequest(url), { 300ms, 60s, 1024 * 1024 }));
    if (!outcome.finished)
        return u"did not finish"_s;
    if (const auto failure = outcome.errorAs<TransportError>()) {
        // The message names the server, which differs between the two by design.
        QUrl server;
        server.setHost(url.host());
        server.setPort(url.port(80));
        QString description = failure->localizedDescription();
        description.replace(server.authority(), u"<server>"_s);
        return u"failed: code %1, timeout %2, \"%3\""_s.arg(failure->code())
            .arg(failure->isTimeout())
            .arg(description);
    }
    if (outcome.isError())
        return u"threw: "_s + outcome.error;
    const HttpGet::Response &response = *outcome.value;
    return u"answered: status %1, body \"%2\""_s.arg(response.statusCode ? *response.statusCode : -1)
        .arg(QString::fromUtf8(response.body));
}

} // namespace

// The view model and view tests stand on the fake: it has to look like the real
// network to HttpGet. Each case goes once through the loopback server and Qt's own
// manager and once through the fake, and both must come out the same.
class tst_FakeNetworkManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void answersAsTheNetworkDoes_data();
    void answersAsTheNetworkDoes();
    void nothingRoutedIsRefusedAsByAClosedPort();
    void heldAnswerWaitsForItsRelease();

private:
    QNetworkAccessManager m_real;
};

void tst_FakeNetworkManager::answersAsTheNetworkDoes_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("silent");

    QTest::newRow("200 with a document") << 200 << QByteArray(R"({"a":1})") << false;
    QTest::newRow("200, empty") << 200 << QByteArray() << false;
    QTest::newRow("204") << 204 << QByteArray() << false;
    QTest::newRow("404 with a body") << 404 << QByteArray("missing") << false;
    QTest::newRow("500 with a body") << 500 << QByteArray(R"({"error":"x"})") << false;
    QTest::newRow("503, empty") << 503 << QByteArray() << false;
    QTest::newRow("never answers") << 200 << QByteArray() << true;
}

void tst_FakeNetworkManager::answersAsTheNetworkDoes()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, silent);

    TestHttpServer server;
    ScriptedResponse scripted = ScriptedResponse::json(body, status);
    scripted.neverAnswer = silent;
    server.setRoute("/doc", scripted);
    const QString real = outcomeOf(&m_real, server.url(u"/doc"_s));

    FakeNetworkManager fake;
    const QUrl address(u"http://backend.invalid/doc"_s);
    const FakeAnswer answer = FakeAnswer::json(body, status);
    fake.setRoute(address, silent ? answer.heldBack() : answer);
    const QString faked = outcomeOf(&fake, address);

    QCOMPARE(faked, real);
    QCOMPARE(fake.requestCount(address), 1);
}

void tst_FakeNetworkManager::nothingRoutedIsRefusedAsByAClosedPort()
{
    const QString real
        = outcomeOf(&m_real, QUrl(u"http://127.0.0.1:%1/"_s.arg(TestHttpServer::unusedPort())));
    FakeNetworkManager fake;
    QCOMPARE(outcomeOf(&fake, QUrl(u"http://refused.invalid/"_s)), real);
}

void tst_FakeNetworkManager::heldAnswerWaitsForItsRelease()
{
    FakeNetworkManager fake;
    const QUrl address(u"http://backend.invalid/doc"_s);
    fake.setRoute(address, FakeAnswer::json("late").heldBack());
    fake.enqueue(address, FakeAnswer::json("second"));

    auto task = HttpGet::send(&fake, QNetworkRequest(address), { 10s, 60s, 1024 * 1024 });
    QSignalSpy arrived(&fake, &FakeNetworkManager::requestReceived);
    QVERIFY(arrived.wait(5000));
    QCOMPARE(fake.heldCount(), 1);
    QVERIFY(!task.isReady());

    QCOMPARE(fake.release(address), 1);
    const auto outcome = AsyncTest::run(std::move(task));
    QVERIFY2(outcome.isValue(), qPrintable(outcome.error));
    QCOMPARE(outcome.value->body, "late");
    QCOMPARE(fake.heldCount(), 0);
    // The queue moved on: the next request is answered at once.
    QCOMPARE(outcomeOf(&fake, address), u"answered: status 200, body \"second\""_s);
}

QTEST_GUILESS_MAIN(tst_FakeNetworkManager)
#include "tst_fakenetworkmanager.moc"
