#include "AsyncTest.h"
#include "Models/DecodingError.h"
#include "Models/SnapshotJson.h"
#include "TestHttpServer.h"
#include "ViewModels/AppViewModel.h"
#include "ViewModels/DemoData.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QByteArray snapshotPath = "/api/v1/snapshot";
const QByteArray feedPath = "/apps/ostrel/appcast.json";

const QByteArray noNewerVersion = R"({"version":"1.0.0"})";
const QByteArray newerVersion = R"({"version":"2.0.0","notes":"Faster sync"})";

QByteArray backendDocument(const QString &owner = u"Backend owner"_s)
{
    return R"({"owner_name":")" + owner.toUtf8()
        + R"(","headline":"Backend headline",)"
          R"("metrics":[{"id":"b0","label":"Files","value":"7","detail":null}],)"
          R"("items":[{"id":"b-files-0","section":"Files","title":"report.pdf","subtitle":"1 KB",)"
          R"("meta":"Today","badge":"New","unread":true}]})";
}

QString optionalText(const std::optional<QString> &text)
{
    return text ? u'"' + *text + u'"' : u"absent"_s;
}

// A snapshot as lines, so that a mismatch shows the first field that differs.
QStringList dump(const AppSnapshot &snapshot)
{
    QStringList lines { snapshot.ownerName, snapshot.headline };
    for (const Metric &metric : snapshot.metrics)
        lines << QStringList { metric.id, metric.label, metric.value, optionalText(metric.detail) }.join(
            u" | ");
    for (const FeedItem &item : snapshot.items) {
        const QString unread = item.unread ? (*item.unread ? u"true"_s : u"false"_s) : u"absent"_s;
        lines << QStringList { item.id,
                               item.section,
                               item.title,
                               item.subtitle,
                               optionalText(item.meta),
                               optionalText(item.badge),
                               unread }
                     .join(u" | ");
    }
    return lines;
}

const QStringList backendDump {
    u"Backend owner"_s,
    u"Backend headline"_s,
    u"b0 | Files | 7 | absent"_s,
    u"b-files-0 | Files | report.pdf | 1 KB | \"Today\" | \"New\" | true"_s,
};

// Every published change as "name=value", read in the slot, in the order emitted.
class ChangeLog
{
public:
    explicit ChangeLog(AppViewModel *model)
    {
        const auto yesNo = [](bool value) { return value ? u"true"_s : u"false"_s; };
        QObject::connect(model, &AppViewModel::snapshotChanged, model,
                         [this, model] { m_entries << u"snapshot="_s + model->snapshot().ownerName; });
        QObject::connect(model, &AppViewModel::isLoadingChanged, model,
                         [this, model, yesNo] { m_entries << u"isLoading="_s + yesNo(model->isLoading()); });
        QObject::connect(model, &AppViewModel::isOfflineChanged, model,
                         [this, model, yesNo] { m_entries << u"isOffline="_s + yesNo(model->isOffline()); });
        QObject::connect(model, &AppViewModel::errorMessageChanged, model, [this, model] {
            m_entries << u"errorMessage="_s + optionalText(model->errorMessage());
        });
        QObject::connect(model, &AppViewModel::updateChanged, model, [this, model] {
            m_entries << u"update="_s + (model->update() ? model->update()->version : u"absent"_s);
        });
        QObject::connect(model, &AppViewModel::didCheckUpdatesChanged, model, [this, model, yesNo] {
            m_entries << u"didCheckUpdates="_s + yesNo(model->didCheckUpdates());
        });
    }

    const QStringList &entries() const { return m_entries; }

private:
    QStringList m_entries;
};

enum class Expected
{
    exactText,
    qtConnectionRefused,
    decoderText,
    timeout,
};

} // namespace

Q_DECLARE_METATYPE(Expected)

class tst_AppViewModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void demoSnapshot();
    void startsEmptyAndIdle();
    void onlineLoad();
    void failedLoadShowsDemoData_data();
    void failedLoadShowsDemoData();
    void addressIsTrimmed_data();
    void addressIsTrimmed();
    void stateWhileLoading();
    void changeSignalsOfOneLoad_data();
    void changeSignalsOfOneLoad();
    void updateCheckFollowsEveryLoad();
    void checkForUpdatesOnItsOwn();
    void editingAddressStartsNothing();
    void overlappingLoads_data();
    void overlappingLoads();
    void overlappingUpdateChecks_data();
    void overlappingUpdateChecks();
    void failedUpdateCheck_data();
    void failedUpdateCheck();
    void destroyedWhileWaiting_data();
    void destroyedWhileWaiting();
    void networkManagerDestroyedWhileWaiting();

private:
    std::unique_ptr<AppViewModel> makeModel(std::chrono::milliseconds snapshotTimeout = 5s);
    QString serverAddress(const QString &path = {}) const { return m_server->url(path).toString(); }
    // Runs one load() to its end; false (with the reason logged) when it did not end.
    static bool runLoad(AppViewModel &model);

    std::unique_ptr<QTemporaryDir> m_settingsDir;
    std::unique_ptr<TestHttpServer> m_server;
};

void tst_AppViewModel::init()
{
    // Each test starts from a fresh, private preferences location.
    m_settingsDir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_settingsDir->isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settingsDir->path());

    m_server = std::make_unique<TestHttpServer>();
    m_server->setRoute(feedPath, ScriptedResponse::json(noNewerVersion));
}

void tst_AppViewModel::cleanup()
{
    m_server.reset();
    m_settingsDir.reset();
}

std::unique_ptr<AppViewModel> tst_AppViewModel::makeModel(std::chrono::milliseconds snapshotTimeout)
{
    AppServices services;
    services.updateFeedURL = m_server->url(QString::fromLatin1(feedPath));
    services.snapshotTimeout = snapshotTimeout;
    services.updateTimeout = 5s;
    return std::make_unique<AppViewModel>(services);
}

bool tst_AppViewModel::runLoad(AppViewModel &model)
{
    const auto outcome = AsyncTest::run(model.load());
    if (!outcome.finished)
        qWarning("load() did not finish");
    else if (outcome.isError())
        qWarning("load() threw: %s", qPrintable(outcome.error));
    return outcome.isValue();
}

void tst_AppViewModel::demoSnapshot()
{
    const QString sharedBy
        = QString::fromUtf8("Shared by Idrelle \u00B7 2.1 MB | \"Yesterday\" | absent | false");
    const QString folder = QString::fromUtf8("18 GB \u00B7 412 files | \"\" | absent | false");
    const QStringList expected {
        u"Orvik"_s,
        u"Secure cloud storage for everything."_s,
        u"m0 | Files | 248 | \"total\""_s,
        u"m1 | Shared | 18 | \"with others\""_s,
        u"m2 | Storage | 42 GB | \"of 100 GB\""_s,
        u"m3 | Recent | 6 | \"this week\""_s,
        u"files-0 | Files | Q2-forecast.xlsx | "_s + sharedBy,
        u"files-1 | Files | Q2-forecast.xlsx (2) | "_s + sharedBy,
        u"files-2 | Files | Q2-forecast.xlsx (3) | "_s + sharedBy,
        u"shared-0 | Shared | Q2-forecast.xlsx | "_s + sharedBy,
        u"shared-1 | Shared | Q2-forecast.xlsx (2) | "_s + sharedBy,
        u"shared-2 | Shared | Q2-forecast.xlsx (3) | "_s + sharedBy,
        u"recent-0 | Recent | Q2-forecast.xlsx | "_s + sharedBy,
        u"recent-1 | Recent | Q2-forecast.xlsx (2) | "_s + sharedBy,
        u"recent-2 | Recent | Q2-forecast.xlsx (3) | "_s + sharedBy,
        u"storage-0 | Storage | Marketing assets | "_s + folder,
        u"storage-1 | Storage | Marketing assets (2) | "_s + folder,
        u"storage-2 | Storage | Marketing assets (3) | "_s + folder,
    };
    QCOMPARE(dump(DemoData::snapshot()), expected);
    QCOMPARE(&DemoData::snapshot(), &DemoData::snapshot());
}

void tst_AppViewModel::startsEmptyAndIdle()
{
    // A stored address that works, so a load started by mistake would show on the server.
    m_server->setRoute(snapshotPath, ScriptedResponse::json(backendDocument()));
    QSettings(u"Ostrel"_s, u"Ostrel"_s).setValue(u"ostrelBaseURL"_s, serverAddress());

    const auto model = makeModel();
    QCOMPARE(model->isLoading(), false);
    QTest::qWait(100);

    QCOMPARE(dump(model->snapshot()), dump(AppSnapshot::empty()));
    QCOMPARE(model->isLoading(), false);
    QCOMPARE(model->isOffline(), false);
    QCOMPARE(model->errorMessage(), std::nullopt);
    QVERIFY(!model->update());
    QCOMPARE(model->didCheckUpdates(), false);
    QCOMPARE(model->settings()->parent(), model.get());
    QCOMPARE(model->settings()->baseURL(), serverAddress());
    QVERIFY(m_server->requests().isEmpty());
}

void tst_AppViewModel::onlineLoad()
{
    m_server->setRoute(snapshotPath, ScriptedResponse::json(backendDocument()));
    const auto model = makeModel();
    model->settings()->setBaseURL(serverAddress());

    QVERIFY(runLoad(*model));

    QCOMPARE(dump(model->snapshot()), backendDump);
    QCOMPARE(model->isOffline(), false);
    QCOMPARE(model->errorMessage(), std::nullopt);
    QCOMPARE(model->isLoading(), false);
    QCOMPARE(m_server->requestCount(snapshotPath), 1);

    // Back online after an offline load: the earlier message is gone.
    model->settings()->setBaseURL(QString());
    QVERIFY(runLoad(*model));
    QCOMPARE(model->isOffline(), true);
    model->settings()->setBaseURL(serverAddress());
    QVERIFY(runLoad(*model));
    QCOMPARE(dump(model->snapshot()), backendDump);
    QCOMPARE(model->isOffline(), false);
    QCOMPARE(model->errorMessage(), std::nullopt);
}

void tst_AppViewModel::failedLoadShowsDemoData_data()
{
    QTest::addColumn<QString>("address"); // %server: the test server, %refused: nothing listening
    QTest::addColumn<ScriptedResponse>("response");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<bool>("reachesServer");
    QTest::addColumn<Expected>("expected");
    QTest::addColumn<QString>("message");

    const QString invalid = u"The Ostrel server address is invalid."_s;
    const ScriptedResponse good = ScriptedResponse::json(backendDocument());
    ScriptedResponse silent;
    silent.neverAnswer = true;

    QTest::newRow("empty address") << QString() << good << 5000 << false << Expected::exactText << invalid;
    QTest::newRow("spaces only") << u"   \t \n"_s << good << 5000 << false << Expected::exactText << invalid;
    QTest::newRow("space inside the host")
        << u"http://exa mple.com"_s << good << 5000 << false << Expected::exactText << invalid;
    // Not repaired into %20: the address as typed does not parse.
    QTest::newRow("space inside the path")
        << u"%server/my storage"_s << good << 5000 << false << Expected::exactText << invalid;
    QTest::newRow("unclosed IPv6 bracket")
        << u"http://[::1"_s << good << 5000 << false << Expected::exactText << invalid;
    QTest::newRow("status 503") << u"%server"_s << ScriptedResponse::json(R"({"error":"down"})", 503) << 5000
                                << true << Expected::exactText << u"The Ostrel server returned status 503."_s;
    QTest::newRow("connection refused")
        << u"%refused"_s << good << 5000 << false << Expected::qtConnectionRefused << QString();
    QTest::newRow("HTML instead of a snapshot")
        << u"%server"_s << ScriptedResponse::json("<html><body>Hi</body></html>") << 5000 << true
        << Expected::decoderText << QString();
    QTest::newRow("metric value is a number")
        << u"%server"_s
        << ScriptedResponse::json(
               R"({"owner_name":"x","headline":"h","metrics":[{"id":"m","label":"l","value":248}],"items":[]})")
        << 5000 << true << Expected::decoderText << QString();
    QTest::newRow("server never answers")
        << u"%server"_s << silent << 300 << true << Expected::timeout << QString();
}

void tst_AppViewModel::failedLoadShowsDemoData()
{
    QFETCH(QString, address);
    QFETCH(ScriptedResponse, response);
    QFETCH(int, timeoutMs);
    QFETCH(bool, reachesServer);
    QFETCH(Expected, expected);
    QFETCH(QString, message);

    const auto model = makeModel(std::chrono::milliseconds(timeoutMs));

    // Start online, so the failure has a backend snapshot to replace.
    m_server->setRoute(snapshotPath, ScriptedResponse::json(backendDocument()));
    model->settings()->setBaseURL(serverAddress());
    QVERIFY(runLoad(*model));
    QCOMPARE(model->isOffline(), false);

    const QString refusedAddress = u"http://127.0.0.1:%1"_s.arg(TestHttpServer::unusedPort());
    address.replace(u"%server"_s, serverAddress()).replace(u"%refused"_s, refusedAddress);
    model->settings()->setBaseURL(address);
    m_server->setRoute(snapshotPath, response);
    const int requestsBefore = m_server->requestCount(snapshotPath);

    QVERIFY(runLoad(*model));

    QCOMPARE(dump(model->snapshot()), dump(DemoData::snapshot()));
    QCOMPARE(model->isOffline(), true);
    QCOMPARE(model->isLoading(), false);
    QVERIFY(model->errorMessage());
    const QString shown = *model->errorMessage();

    switch (expected) {
    case Expected::exactText:
        QCOMPARE(shown, message);
        break;
    case Expected::qtConnectionRefused: {
        // Whatever Qt itself reports for that refused connection.
        QNetworkAccessManager direct;
        QNetworkReply *reply = direct.get(QNetworkRequest(QUrl(address)));
        QSignalSpy finished(reply, &QNetworkReply::finished);
        QVERIFY(finished.wait(5000));
        QCOMPARE(reply->error(), QNetworkReply::ConnectionRefusedError);
        QVERIFY(!reply->errorString().isEmpty());
        QCOMPARE(shown, reply->errorString());
        delete reply;
        break;
    }
    case Expected::decoderText:
        try {
            SnapshotJson::decode(response.body);
            QFAIL("the body decoded");
        } catch (const DecodingError &error) {
            QVERIFY(!error.localizedDescription().isEmpty());
            QCOMPARE(shown, error.localizedDescription());
        }
        break;
    case Expected::timeout:
        QVERIFY2(shown.contains(u"timed out"_s, Qt::CaseInsensitive), qPrintable(shown));
        break;
    }

    // The update check ran after the failure too.
    QCOMPARE(m_server->requestCount(feedPath), 2);
    QCOMPARE(model->didCheckUpdates(), true);
    QCOMPARE(m_server->requestCount(snapshotPath), requestsBefore + (reachesServer ? 1 : 0));
}

void tst_AppViewModel::addressIsTrimmed_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");

    QTest::newRow("surrounding spaces") << u"  "_s << u"  "_s;
    QTest::newRow("trailing newline") << QString() << u"\n"_s;
    QTest::newRow("tab and CRLF") << u"\t"_s << u"\r\n"_s;
    QTest::newRow("no-break and ideographic space")
        << QString::fromUtf8("\u00A0") << QString::fromUtf8("\u3000");
    QTest::newRow("line and paragraph separators, NEL")
        << QString::fromUtf8("\u2028") << QString::fromUtf8("\u2029\u0085");
}

void tst_AppViewModel::addressIsTrimmed()
{
    QFETCH(QString, before);
    QFETCH(QString, after);

    m_server->setRoute(snapshotPath, ScriptedResponse::json(backendDocument()));
    const auto model = makeModel();
    const QString typed = before + serverAddress() + after;
    model->settings()->setBaseURL(typed);

    QVERIFY(runLoad(*model));

    QCOMPARE(model->errorMessage(), std::nullopt);
    QCOMPARE(model->isOffline(), false);
    QCOMPARE(m_server->requestCount(snapshotPath), 1);
    // Trimming is for the request only; the setting keeps what was typed.
    QCOMPARE(model->settings()->baseURL(), typed);
}

void tst_AppViewModel::stateWhileLoading()
{
    const auto model = makeModel();
    model->settings()->setBaseURL(serverAddress());
    m_server->setRoute(snapshotPath, ScriptedResponse::json({}, 503));
    QVERIFY(runLoad(*model));
    QCOMPARE(model->isOffline(), true);

    m_server->setRoute(snapshotPath, ScriptedResponse::json(backendDocument()));
    ScriptedResponse slowFeed = ScriptedResponse::json(newerVersion);
    slowFeed.delayBeforeHeaders = 300ms;
    m_server->setRoute(feedPath, slowFeed);

    // What a view would see at the moment each request reaches the server.
    QStringList seen;
    connect(m_server.get(), &TestHttpServer::requestReceived, this,
            [&seen, &model](const RecordedRequest &request) {
                seen << QString::fromLatin1(request.path) + u": loading="_s
                        + (model->isLoading() ? u"yes"_s : u"no"_s) + u", offline="_s
                        + (model->isOffline() ? u"yes"_s : u"no"_s) + u", owner="_s
                        + model->snapshot().ownerName + u", error="_s + optionalText(model->errorMessage())
                        + u", checked="_s + (model->didCheckUpdates() ? u"yes"_s : u"no"_s);
            });

    QVERIFY(runLoad(*model));

    const QStringList expected {
        // Still the previous result, but no message while the load runs.
        u"/api/v1/snapshot: loading=yes, offline=yes, owner=Orvik, error=absent, checked=yes"_s,
        // The new snapshot is shown while the update check still runs.
        u"/apps/ostrel/appcast.json: loading=yes, offline=no, owner=Backend owner, error=absent, checked=yes"_s,
    };
    QCOMPARE(seen, expected);
    QCOMPARE(model->isLoading(), false);
    QVERIFY(model->update());
    QCOMPARE(model->update()->version, u"2.0.0"_s);
}

void tst_AppViewModel::changeSignalsOfOneLoad_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("online") << u"%server"_s << 200
                            << QStringList { u"isLoading=true"_s,         u"errorMessage=absent"_s,
                                             u"snapshot=Backend owner"_s, u"isOffline=false"_s,
                                             u"update=2.0.0"_s,           u"didCheckUpdates=true"_s,
                                             u"isLoading=false"_s };
    QTest::newRow("server error") << u"%server"_s << 500
                                  << QStringList {
                                         u"isLoading=true"_s,
                                         u"errorMessage=absent"_s,
                                         u"snapshot=Orvik"_s,
                                         u"isOffline=true"_s,
                                         u"errorMessage=\"The Ostrel server returned status 500.\""_s,
                                         u"update=2.0.0"_s,
                                         u"didCheckUpdates=true"_s,
                                         u"isLoading=false"_s,
                                     };
    QTest::newRow("no address") << QString() << 200
                                << QStringList {
                                       u"isLoading=true"_s,
                                       u"errorMessage=absent"_s,
                                       u"snapshot=Orvik"_s,
                                       u"isOffline=true"_s,
                                       u"errorMessage=\"The Ostrel server address is invalid.\""_s,
                                       u"update=2.0.0"_s,
                                       u"didCheckUpdates=true"_s,
                                       u"isLoading=false"_s,
                                   };
}

void tst_AppViewModel::changeSignalsOfOneLoad()
{
    QFETCH(QString, address);
    QFETCH(int, status);
    QFETCH(QStringList, expected);

    m_server->setRoute(snapshotPath,
                       ScriptedResponse::json(status == 200 ? backendDocument() : QByteArray(), status));
    m_server->setRoute(feedPath, ScriptedResponse::json(newerVersion));
    const auto model = makeModel();
    model->settings()->setBaseURL(address.replace(u"%server"_s, serverAddress()));

    const ChangeLog log(model.get());
    QVERIFY(runLoad(*model));

    // Every assignment is announced, also one that keeps the value (isOffline=false).
    QCOMPARE(log.entries(), expected);
}

void tst_AppViewModel::updateCheckFollowsEveryLoad()
{
    m_server->setRoute(snapshotPath, ScriptedResponse::json(backendDocument()));
    m_server->setRoute(feedPath, ScriptedResponse::json(newerVersion));
    m_server->enqueue(feedPath, ScriptedResponse::json(noNewerVersion));
    m_server->enqueue(feedPath, ScriptedResponse::json(R"({"version":"3.1"})"));
    const auto model = makeModel();
    model->settings()->setBaseURL(serverAddress());

    QVERIFY(runLoad(*model));
    QCOMPARE(model->didCheckUpdates(), true);
    QVERIFY(model->update());
    QCOMPARE(model->update()->version, u"2.0.0"_s);
    QCOMPARE(model->update()->notes, u"Faster sync"_s);

    // A failed load checks as well; finding nothing drops the earlier update.
    model->settings()->setBaseURL(QString());
    QVERIFY(runLoad(*model));
    QCOMPARE(model->isOffline(), true);
    QVERIFY(!model->update());
    QCOMPARE(model->didCheckUpdates(), true);

    model->settings()->setBaseURL(serverAddress());
    QVERIFY(runLoad(*model));
    QVERIFY(model->update());
    QCOMPARE(model->update()->version, u"3.1"_s);

    QCOMPARE(m_server->requestCount(feedPath), 3);
    QCOMPARE(m_server->requestCount(snapshotPath), 2);
}

void tst_AppViewModel::checkForUpdatesOnItsOwn()
{
    m_server->setRoute(feedPath, ScriptedResponse::json(newerVersion));
    const auto model = makeModel();
    const ChangeLog log(model.get());

    const auto outcome = AsyncTest::run(model->checkForUpdates());
    QVERIFY(outcome.isValue());

    QCOMPARE(log.entries(), (QStringList { u"update=2.0.0"_s, u"didCheckUpdates=true"_s }));
    QCOMPARE(m_server->requestCount(feedPath), 1);
    QCOMPARE(m_server->requestCount(snapshotPath), 0);

    // A feed that cannot be used answers "no update" like one without a newer version.
    m_server->setRoute(feedPath, ScriptedResponse::json("not json"));
    QVERIFY(AsyncTest::run(model->checkForUpdates()).isValue());
    QVERIFY(!model->update());
    QCOMPARE(model->didCheckUpdates(), true);
}

void tst_AppViewModel::editingAddressStartsNothing()
{
    m_server->setRoute(snapshotPath, ScriptedResponse::json(backendDocument()));
    const auto model = makeModel();
    model->settings()->setBaseURL(serverAddress());
    QVERIFY(runLoad(*model));
    const int requestsBefore = m_server->requests().size();

    const ChangeLog log(model.get());
    model->settings()->setBaseURL(u"http://exa mple.com"_s);
    model->settings()->setBaseURL(QString());
    model->settings()->setBaseURL(AppSettings::defaultBaseURL());
    QTest::qWait(100);

    QVERIFY2(log.entries().isEmpty(), qPrintable(log.entries().join(u", ")));
    QCOMPARE(dump(model->snapshot()), backendDump);
    QCOMPARE(model->isOffline(), false);
    QCOMPARE(model->errorMessage(), std::nullopt);
    QCOMPARE(m_server->requests().size(), requestsBefore);

    // The next load uses the new address.
    model->settings()->setBaseURL(u" "_s);
    QVERIFY(runLoad(*model));
    QCOMPARE(model->errorMessage(), u"The Ostrel server address is invalid."_s);
}

void tst_AppViewModel::overlappingLoads_data()
{
    QTest::addColumn<int>("olderStatus");
    QTest::addColumn<int>("newerStatus");
    // Which load's answer arrives last; "older hangs" never answers and times out.
    QTest::addColumn<QString>("lastToFinish");

    QTest::newRow("older slow, both online") << 200 << 200 << u"older"_s;
    QTest::newRow("newer slow, both online") << 200 << 200 << u"newer"_s;
    QTest::newRow("older slow and failing, newer online") << 503 << 200 << u"older"_s;
    QTest::newRow("older hangs, newer online") << 0 << 200 << u"older hangs"_s;
    QTest::newRow("older online, newer slow and failing") << 200 << 500 << u"newer"_s;
    QTest::newRow("older slow and online, newer failing") << 200 << 500 << u"older"_s;
}

void tst_AppViewModel::overlappingLoads()
{
    QFETCH(int, olderStatus);
    QFETCH(int, newerStatus);
    QFETCH(QString, lastToFinish);

    // Two base paths on one server, so each load has its own script.
    const auto answer = [](const QString &owner, int status, bool slow) {
        ScriptedResponse response
            = ScriptedResponse::json(status == 200 ? backendDocument(owner) : "", status);
        if (slow)
            response.delayBeforeHeaders = 800ms;
        response.neverAnswer = status == 0;
        return response;
    };
    const bool olderLast = lastToFinish != u"newer"_s;
    m_server->setRoute("/older" + snapshotPath, answer(u"Older"_s, olderStatus, olderLast));
    m_server->setRoute("/newer" + snapshotPath, answer(u"Newer"_s, newerStatus, !olderLast));

    // The hanging address ends by its idle timeout, after the other load is done.
    const auto model = makeModel(1500ms);
    model->settings()->setBaseURL(serverAddress(u"/older"_s));
    QCoro::Task<> older = model->load();
    model->settings()->setBaseURL(serverAddress(u"/newer"_s));
    QCoro::Task<> newer = model->load();

    QCoro::Task<> &first = olderLast ? newer : older;
    QCoro::Task<> &last = olderLast ? older : newer;
    QTRY_VERIFY_WITH_TIMEOUT(first.isReady(), 10000);
    QVERIFY2(!last.isReady(), "the slow load finished first; the machine is too busy for this test");

    // Loading lasts until the newest load is done, not the first one to finish.
    QCOMPARE(model->isLoading(), !olderLast);
    const ChangeLog log(model.get());
    QTRY_VERIFY_WITH_TIMEOUT(last.isReady(), 10000);

    // Whichever finished last, the state is the newer load's: the address shown in the
    // settings is the one whose result is on screen.
    QCOMPARE(model->isLoading(), false);
    if (newerStatus == 200) {
        QCOMPARE(model->snapshot().ownerName, u"Newer"_s);
        QCOMPARE(model->isOffline(), false);
        QCOMPARE(model->errorMessage(), std::nullopt);
    } else {
        QCOMPARE(model->snapshot(), DemoData::snapshot());
        QCOMPARE(model->isOffline(), true);
        QCOMPARE(model->errorMessage(), u"The Ostrel server returned status %1."_s.arg(newerStatus));
    }
    // A superseded load ends without a word: no property changes, no update check of
    // its own.
    if (olderLast)
        QVERIFY2(log.entries().isEmpty(), qPrintable(log.entries().join(u", ")));
    QCOMPARE(m_server->requestCount(feedPath), 1);
}

void tst_AppViewModel::overlappingUpdateChecks_data()
{
    QTest::addColumn<bool>("olderIsSlow");
    QTest::newRow("older check slow") << true;
    QTest::newRow("newer check slow") << false;
}

void tst_AppViewModel::overlappingUpdateChecks()
{
    QFETCH(bool, olderIsSlow);

    // The feed announces a release to the older check and has dropped it by the newer.
    ScriptedResponse older = ScriptedResponse::json(newerVersion);
    ScriptedResponse newer = ScriptedResponse::json(noNewerVersion);
    (olderIsSlow ? older : newer).delayBeforeHeaders = 800ms;
    m_server->setRoute(feedPath, older);
    m_server->enqueue(feedPath, newer);

    const auto model = makeModel();
    QCoro::Task<> first = model->checkForUpdates();
    QTRY_COMPARE_WITH_TIMEOUT(m_server->requestCount(feedPath), 1, 10000);
    QCoro::Task<> second = model->checkForUpdates();

    QCoro::Task<> &slow = olderIsSlow ? first : second;
    QTRY_VERIFY_WITH_TIMEOUT(first.isReady() && second.isReady(), 10000);
    QVERIFY(slow.isReady());

    // The newer check's answer stands, whichever arrived last.
    QVERIFY2(!model->update(), qPrintable(model->update() ? model->update()->version : QString()));
    QCOMPARE(model->didCheckUpdates(), true);
    QCOMPARE(model->didUpdateCheckFail(), false);
    QCOMPARE(m_server->requestCount(feedPath), 2);
}

void tst_AppViewModel::failedUpdateCheck_data()
{
    QTest::addColumn<ScriptedResponse>("feed");
    QTest::addColumn<bool>("fails");

    QTest::newRow("no newer version") << ScriptedResponse::json(noNewerVersion) << false;
    QTest::newRow("newer version") << ScriptedResponse::json(newerVersion) << false;
    QTest::newRow("not found") << ScriptedResponse::json("", 404) << true;
    QTest::newRow("server error") << ScriptedResponse::json(newerVersion, 500) << true;
    QTest::newRow("broken feed") << ScriptedResponse::json("{\"version\":") << true;
    QTest::newRow("cut off") << [] {
        ScriptedResponse r = ScriptedResponse::json(newerVersion);
        r.closeMidBody = true;
        return r;
    }() << true;
}

void tst_AppViewModel::failedUpdateCheck()
{
    QFETCH(ScriptedResponse, feed);
    QFETCH(bool, fails);
    m_server->setRoute(feedPath, feed);
    const auto model = makeModel();

    QVERIFY(AsyncTest::run(model->checkForUpdates()).isValue());
    QCOMPARE(model->didCheckUpdates(), true);
    QCOMPARE(model->didUpdateCheckFail(), fails);
    if (fails)
        QVERIFY(!model->update());

    // A later check that gets its answer clears the failure.
    m_server->setRoute(feedPath, ScriptedResponse::json(noNewerVersion));
    QVERIFY(AsyncTest::run(model->checkForUpdates()).isValue());
    QCOMPARE(model->didUpdateCheckFail(), false);
}

void tst_AppViewModel::destroyedWhileWaiting_data()
{
    QTest::addColumn<bool>("checkOnly");
    QTest::addColumn<QByteArray>("waitingFor");

    QTest::newRow("load, waiting for the snapshot") << false << snapshotPath;
    QTest::newRow("load, waiting for the update check") << false << feedPath;
    QTest::newRow("update check on its own") << true << feedPath;
}

void tst_AppViewModel::destroyedWhileWaiting()
{
    QFETCH(bool, checkOnly);
    QFETCH(QByteArray, waitingFor);

    ScriptedResponse snapshot = ScriptedResponse::json(backendDocument());
    ScriptedResponse feed = ScriptedResponse::json(newerVersion);
    (waitingFor == snapshotPath ? snapshot : feed).delayBeforeHeaders = 200ms;
    m_server->setRoute(snapshotPath, snapshot);
    m_server->setRoute(feedPath, feed);

    std::unique_ptr<AppViewModel> model = makeModel();
    model->settings()->setBaseURL(serverAddress());
    // The model goes away the moment its request reaches the server, i.e. while the
    // coroutine is suspended on it.
    connect(m_server.get(), &TestHttpServer::requestReceived, this,
            [&model, waitingFor](const RecordedRequest &r) {
                if (r.path == waitingFor)
                    model.reset();
            });

    QCoro::Task<> task = checkOnly ? model->checkForUpdates() : model->load();
    QTRY_VERIFY_WITH_TIMEOUT(!model, 10000);
    // The request still ends and so does the coroutine, without touching the model.
    QTRY_VERIFY_WITH_TIMEOUT(task.isReady(), 10000);
    QTest::qWait(50);
    QCOMPARE(m_server->requestCount(waitingFor), 1);
    // Nothing followed the request the model died waiting for.
    QCOMPARE(m_server->requests().size(), waitingFor == snapshotPath ? 1 : (checkOnly ? 1 : 2));
}

void tst_AppViewModel::networkManagerDestroyedWhileWaiting()
{
    ScriptedResponse slow = ScriptedResponse::json(backendDocument());
    slow.delayBeforeHeaders = 200ms;
    m_server->setRoute(snapshotPath, slow);

    auto network = std::make_unique<QNetworkAccessManager>();
    AppServices services;
    services.network = network.get();
    services.updateFeedURL = m_server->url(QString::fromLatin1(feedPath));
    AppViewModel model(services);
    model.settings()->setBaseURL(serverAddress());
    connect(m_server.get(), &TestHttpServer::requestReceived, this, [&network] { network.reset(); });

    QCoro::Task<> task = model.load();
    QTRY_VERIFY_WITH_TIMEOUT(task.isReady(), 10000);

    // The load failed like any cancelled request, and the update check did not fall
    // back to some other manager.
    QCOMPARE(model.isOffline(), true);
    QCOMPARE(model.errorMessage(), u"Operation canceled"_s);
    QCOMPARE(model.isLoading(), false);
    QCOMPARE(model.didCheckUpdates(), true);
    QVERIFY(!model.update());
    QCOMPARE(m_server->requestCount(feedPath), 0);
}

QTEST_GUILESS_MAIN(tst_AppViewModel)
#include "tst_appviewmodel.moc"
