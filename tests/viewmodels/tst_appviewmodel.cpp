/*
 * Drives AppViewModel through loads and update checks and compares its published state, its change
 * signals and the requests it sends with what the scripted backend answers call for. init() makes
 * a fresh settings directory, fake network and loopback server for each run; a test then scripts
 * answers, puts an address into the model's settings and calls runLoad(). Models from
 * makeInProcessModel() use the fake network, those from makeModel() the loopback server. Loads and
 * checks are coroutines that need the event loop, so results are read after AsyncTest::run() or a
 * QTRY macro has run it.
 */
#include "AsyncTest.h"
#include "FakeNetworkManager.h"
#include "Fixtures.h"
#include "Models/DecodingError.h"
#include "Models/SnapshotJson.h"
#include "Services/NetworkSession.h"
#include "TestHttpServer.h"
#include "ViewModels/AppViewModel.h"
#include "ViewModels/DemoData.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <sys/stat.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Fixtures::feedPath;
using Fixtures::snapshotPath;

namespace {

// The feed answer that leads to no update. init() serves it by default, so the check that ends a
// load neither fails nor finds anything unless a test scripts the feed itself.
const QByteArray noNewerVersion = R"({"version":"1.0.0"})";
// The feed answer that leads to an update. It names no store address, which is why
// updateCheckFollowsEveryLoad() expects UpdateService::fallbackStoreURL() in the result.
const QByteArray newerVersion = R"({"version":"2.0.0","notes":"Faster sync"})";

// The snapshot document as the backend sends it. The owner is pasted in unescaped, so a name
// holding a quote or a backslash would break the JSON. Apart from the owner, the values have to
// stay in step with backendSnapshot().
QByteArray backendDocument(const QString &owner = u"Backend owner"_s)
{
    return R"({"owner_name":")" + owner.toUtf8()
        + R"(","headline":"Backend headline",)"
          R"("metrics":[{"id":"b0","label":"Files","value":"7","detail":null}],)"
          R"("items":[{"id":"b-files-0","section":"Files","title":"report.pdf","subtitle":"1 KB",)"
          R"("meta":"Today","badge":"New","unread":true}]})";
}

// What backendDocument() with its default owner must decode to, written out by hand so that the
// decoder is not checked against itself. The metric's JSON null becomes std::nullopt here.
AppSnapshot backendSnapshot()
{
    return AppSnapshot {
        u"Backend owner"_s,
        u"Backend headline"_s,
        { Metric { u"b0"_s, u"Files"_s, u"7"_s, std::nullopt } },
        { FeedItem { u"b-files-0"_s, u"Files"_s, u"report.pdf"_s, u"1 KB"_s, u"Today"_s, u"New"_s, true } },
    };
}

// The quotes keep an empty text apart from a missing one: an empty string gives "" and
// std::nullopt gives absent.
QString optionalText(const std::optional<QString> &text)
{
    return text ? u'"' + *text + u'"' : u"absent"_s;
}

// A snapshot as lines, for the demo data written out as a person reads it.
QStringList dump(const AppSnapshot &snapshot)
{
    // Two lines for owner and headline, then one line for each metric and one for each item, with
    // the fields joined by " | ". Comparing such lists makes a failed test point at the line that
    // differs.
    QStringList lines { snapshot.ownerName, snapshot.headline };
    for (const Metric &metric : snapshot.metrics)
        lines << QStringList { metric.id, metric.label, metric.value, optionalText(metric.detail) }.join(
            u" | ");
    for (const FeedItem &item : snapshot.items) {
        // Three outcomes, since the flag itself is optional: a missing flag must not read like
        // false.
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

// Every published change as "name=value", read in the slot, in the order emitted.
class ChangeLog
{
public:
    // Connects to the change signals and reads the new value inside the slot, so an entry shows
    // what a listener would see at that moment. The slots hold the log's address but the
    // connections live as long as the model: the log must not be copied or moved, and the model
    // must not signal once the log is gone. The tests declare the log after the model for that
    // reason.
    explicit ChangeLog(AppViewModel *model)
    {
        const auto yesNo = [](bool value) { return value ? u"true"_s : u"false"_s; };
        QObject::connect(
            model, &AppViewModel::snapshotChanged, model,
            [this, model] { m_entries << u"snapshot="_s + model->snapshot().ownerName; });
        QObject::connect(
            model, &AppViewModel::isLoadingChanged, model,
            [this, model, yesNo] { m_entries << u"isLoading="_s + yesNo(model->isLoading()); });
        QObject::connect(
            model, &AppViewModel::isOfflineChanged, model,
            [this, model, yesNo] { m_entries << u"isOffline="_s + yesNo(model->isOffline()); });
        QObject::connect(
            model, &AppViewModel::errorMessageChanged, model,
            [this, model] { m_entries << u"errorMessage="_s + optionalText(model->errorMessage()); });
        QObject::connect(
            model, &AppViewModel::updateChanged, model,
            [this, model] {
                // Holds just the version, so a change of the notes or the store address alone
                // would look the same here.
                m_entries << u"update="_s + (model->update() ? model->update()->version : u"absent"_s);
            });
        QObject::connect(model, &AppViewModel::didCheckUpdatesChanged, model, [this, model, yesNo] {
            m_entries << u"didCheckUpdates="_s + yesNo(model->didCheckUpdates());
        });
    }

    const QStringList &entries() const { return m_entries; }

private:
    // Grows for as long as the log lives. A test that cares about one stretch creates the log
    // where that stretch begins, as overlappingLoads() does after the first load has ended.
    QStringList m_entries;
};

// How failedLoadShowsDemoData() checks the message: exactText compares it with the row's text,
// decoderText with the error that decoding the same body raises, and timeout with the row's text
// plus a look that no request is still held open.
enum class Expected
{
    exactText,
    decoderText,
    timeout,
};

} // namespace

// Lets the enum be a column type for QTest::addColumn() and QFETCH. The macro has to stand at
// global scope, hence after the unnamed namespace is closed.
Q_DECLARE_METATYPE(Expected)

// In process, on the fake network; only the overlap cases still run on the loopback
// server, as they did.
class tst_AppViewModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QTest calls init() before and cleanup() after each test function, and for each data row of
    // it, so no row sees the settings, routes or request counts of the row before.
    void init();
    void cleanup();

    void demoSnapshot();
    void startsEmptyAndIdle();
    void onlineLoad();
    void failedLoadShowsDemoData_data();
    void failedLoadShowsDemoData();
    void boundsHitGoOffline_data();
    void boundsHitGoOffline();
    void addressWithoutUsableScheme_data();
    void addressWithoutUsableScheme();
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
    void conditionalReloads();
    void entityTagBelongsToItsAddress_data();
    void entityTagBelongsToItsAddress();
    void localServerToken_data();
    void localServerToken();
    void refusedTokenGoesOffline();
    void serverDataNote_data();
    void serverDataNote();
    void shortTimeNamesTheDayOfOlderTimes_data();
    void shortTimeNamesTheDayOfOlderTimes();
    void statusFollowsTheSnapshotNotTheCheck();

private:
    // A model on the fake network, its backend at Fixtures::backendURL().
    std::unique_ptr<AppViewModel> makeInProcessModel(std::chrono::milliseconds snapshotTimeout = 5s);
    static QString backendAddress() { return Fixtures::backendURL().toString(); }
    // Called again in the middle of a test to change what the next load gets; the same holds for
    // serveFeed().
    void serveSnapshot(FakeAnswer answer) { m_network->setRoute(Fixtures::snapshotURL(), std::move(answer)); }
    void serveFeed(FakeAnswer answer) { m_network->setRoute(Fixtures::feedURL(), std::move(answer)); }
    int snapshotRequests() const { return m_network->requestCount(Fixtures::snapshotURL()); }
    int feedRequests() const { return m_network->requestCount(Fixtures::feedURL()); }

    // A model on the loopback server (the overlap cases).
    std::unique_ptr<AppViewModel> makeModel(std::chrono::milliseconds snapshotTimeout = 5s);
    // A path given here becomes part of the base address, which lets one server stand in for two
    // backends in overlappingLoads().
    QString serverAddress(const QString &path = {}) const { return m_server->url(path).toString(); }
    // Runs one load() to its end; false (with the reason logged) when it did not end.
    static bool runLoad(AppViewModel &model);

    std::unique_ptr<QTemporaryDir> m_settingsDir;
    // Models get this as a raw pointer. They are locals of the test functions, so they are gone
    // before cleanup() destroys the manager.
    std::unique_ptr<FakeNetworkManager> m_network;
    std::unique_ptr<TestHttpServer> m_server;
};

void tst_AppViewModel::init()
{
    // Each test starts from a fresh, private preferences location.
    m_settingsDir = std::make_unique<QTemporaryDir>();
    // A failure in init() makes QTest skip the test function, so the null m_network and m_server
    // left by the early return are not used.
    QVERIFY(m_settingsDir->isValid());
    Fixtures::keepSettingsIn(*m_settingsDir);

    // The load is followed by an update check even when a test is about the snapshot alone, so the
    // feed gets an answer on the fake network and on the loopback server.
    m_network = std::make_unique<FakeNetworkManager>();
    serveFeed(FakeAnswer::json(noNewerVersion));

    m_server = std::make_unique<TestHttpServer>();
    // Without a script the server would answer 404, which counts as a failed update check.
    m_server->setRoute(feedPath, ScriptedResponse::json(noNewerVersion));
}

void tst_AppViewModel::cleanup()
{
    // In the reverse order of init(). Resetting the server also drops connections that are still
    // open, such as the one that got no answer in overlappingLoads().
    m_server.reset();
    m_network.reset();
    m_settingsDir.reset();
}

std::unique_ptr<AppViewModel> tst_AppViewModel::makeInProcessModel(std::chrono::milliseconds snapshotTimeout)
{
    return std::make_unique<AppViewModel>(Fixtures::servicesOn(m_network.get(), snapshotTimeout));
}

std::unique_ptr<AppViewModel> tst_AppViewModel::makeModel(std::chrono::milliseconds snapshotTimeout)
{
    // Names no network manager, so requests go through Qt's own network layer and real sockets.
    // The backend address is not set here: the caller puts it into the model's settings before
    // loading.
    AppServices services;
    services.updateFeedURL = m_server->url(QString::fromLatin1(feedPath));
    services.snapshotTimeout = snapshotTimeout;
    services.updateTimeout = 5s;
    services.keyringService.clear();
    return std::make_unique<AppViewModel>(services);
}

// True means that the coroutine ran to its end without an exception, not that the snapshot
// arrived. A load that went offline also returns true, so the tests look at isOffline() and
// errorMessage() for the outcome.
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
    // The last four columns that the file items share: subtitle, meta, badge and unread, in the
    // order dump() writes them.
    const QString sharedBy
        = QString::fromUtf8("Shared by Idrelle \u00B7 2.1 MB | \"Yesterday\" | absent | false");
    // The folders have an empty meta text, not a missing one, hence the "" where a missing value
    // would read absent.
    const QString folder = QString::fromUtf8("18 GB \u00B7 412 files | \"\" | absent | false");
    // Eighteen lines: owner, headline, four metrics and three items for each of the four sections.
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
    // Compares addresses, not contents: repeated calls must hand out the same object instead of
    // building a new one.
    QCOMPARE(&DemoData::snapshot(), &DemoData::snapshot());
}

void tst_AppViewModel::startsEmptyAndIdle()
{
    // A stored address that works, so a load started by mistake would show.
    serveSnapshot(FakeAnswer::json(backendDocument()));
    // Stored before the model is made, because the model's settings have to pick it up on
    // construction; the baseURL() check below confirms that they did.
    Fixtures::storeBaseURL(backendAddress());

    const auto model = makeInProcessModel();
    // Checked before the event loop runs as well as after it, so a load started directly in the
    // constructor shows here and a queued one shows below.
    QCOMPARE(model->isLoading(), false);
    // A load queued by the constructor would have started and sent its request by now.
    Fixtures::processQueuedEvents();

    QCOMPARE(model->snapshot(), AppSnapshot::empty());
    QCOMPARE(model->isLoading(), false);
    QCOMPARE(model->isOffline(), false);
    QCOMPARE(model->errorMessage(), std::nullopt);
    QCOMPARE(model->update(), std::nullopt);
    QCOMPARE(model->didCheckUpdates(), false);
    // Being a child object, the settings are deleted together with the model.
    QCOMPARE(model->settings()->parent(), model.get());
    QCOMPARE(model->settings()->baseURL(), backendAddress());
    QVERIFY(m_network->requests().isEmpty());
}

void tst_AppViewModel::onlineLoad()
{
    serveSnapshot(FakeAnswer::json(backendDocument()));
    const auto model = makeInProcessModel();
    model->settings()->setBaseURL(backendAddress());

    QVERIFY(runLoad(*model));

    QCOMPARE(model->snapshot(), backendSnapshot());
    QCOMPARE(model->isOffline(), false);
    QCOMPARE(model->errorMessage(), std::nullopt);
    QCOMPARE(model->isLoading(), false);
    QCOMPARE(snapshotRequests(), 1);
    // The first request is the snapshot; the update check sends its own afterwards.
    const QNetworkRequest sent = m_network->requests().first();
    QCOMPARE(sent.url(), Fixtures::snapshotURL());
    QCOMPARE(sent.rawHeader("Accept"), "application/json");

    // Back online after an offline load: the earlier message is gone.
    model->settings()->setBaseURL(QString());
    // An empty address is enough to go offline without a failing backend, which makes it the short
    // way to an offline state in several tests.
    QVERIFY(runLoad(*model));
    QCOMPARE(model->isOffline(), true);
    model->settings()->setBaseURL(backendAddress());
    QVERIFY(runLoad(*model));
    QCOMPARE(model->snapshot(), backendSnapshot());
    QCOMPARE(model->isOffline(), false);
    QCOMPARE(model->errorMessage(), std::nullopt);
}

void tst_AppViewModel::failedLoadShowsDemoData_data()
{
    QTest::addColumn<QString>("address"); // %backend: the routed backend
    QTest::addColumn<FakeAnswer>("answer");
    // 5000 where the timeout should play no part. The row that gets no answer uses 100, which its
    // message words as 0.1 seconds.
    QTest::addColumn<int>("timeoutMs");
    // Whether the routed snapshot URL sees one more request. It is false for addresses that do not
    // parse, and also for "connection refused", whose request goes to another host.
    QTest::addColumn<bool>("reachesBackend");
    QTest::addColumn<Expected>("expected");
    QTest::addColumn<QString>("message");

    const QString invalid = u"The Ostrel server address is invalid."_s;
    // Served in the rows where the address is at fault: if such a load got through to the backend
    // after all, it would succeed and the test would notice.
    const FakeAnswer good = FakeAnswer::json(backendDocument());

    QTest::newRow("empty address") << QString() << good << 5000 << false << Expected::exactText << invalid;
    QTest::newRow("spaces only") << u"   \t \n"_s << good << 5000 << false << Expected::exactText << invalid;
    QTest::newRow("space inside the host")
        << u"http://exa mple.com"_s << good << 5000 << false << Expected::exactText << invalid;
    // Not repaired into %20: the address as typed does not parse.
    QTest::newRow("space inside the path")
        << u"%backend/my storage"_s << good << 5000 << false << Expected::exactText << invalid;
    QTest::newRow("unclosed IPv6 bracket")
        << u"http://[::1"_s << good << 5000 << false << Expected::exactText << invalid;
    // The message carries the status and nothing of the JSON body that came with it.
    QTest::newRow("status 503") << u"%backend"_s << FakeAnswer::json(R"({"error":"down"})", 503) << 5000
                                << true << Expected::exactText << u"The Ostrel server returned status 503."_s;
    // Transport failures read as a sentence naming the server, the network layer's own
    // words after it where they add something.
    QTest::newRow("connection refused")
        << u"http://refused.invalid"_s << good << 5000 << false << Expected::exactText
        << u"Could not connect to refused.invalid:80 (%1)."_s.arg(
               QCoreApplication::translate("QHttp", "Connection refused"));
    // The network layer's own text says the same as the sentence, so it is left off here, while
    // the refused connection above keeps it in brackets.
    QTest::newRow("host not found") << u"%backend"_s
                                    << FakeAnswer::failure(QNetworkReply::HostNotFoundError,
                                                           u"Host backend.invalid not found"_s)
                                    << 5000 << true << Expected::exactText
                                    << u"The host name backend.invalid could not be found."_s;
    // The message column stays empty in the decoder rows, since the test works out the expected
    // text from the body.
    QTest::newRow("HTML instead of a snapshot")
        << u"%backend"_s << FakeAnswer::json("<html><body>Hi</body></html>") << 5000 << true
        << Expected::decoderText << QString();
    // Valid JSON of the wrong type: the value is the number 248 where the model wants the text
    // "248".
    QTest::newRow("metric value is a number")
        << u"%backend"_s
        << FakeAnswer::json(
               R"({"owner_name":"x","headline":"h","metrics":[{"id":"m","label":"l","value":248}],"items":[]})")
        << 5000 << true << Expected::decoderText << QString();
    // Held for ever: only the load's own timeout ends it.
    QTest::newRow("backend never answers")
        << u"%backend"_s << good.heldBack() << 100 << true << Expected::timeout
        << u"backend.invalid:80 did not answer within 0.1 seconds."_s;
}

void tst_AppViewModel::failedLoadShowsDemoData()
{
    QFETCH(QString, address);
    QFETCH(FakeAnswer, answer);
    QFETCH(int, timeoutMs);
    QFETCH(bool, reachesBackend);
    QFETCH(Expected, expected);
    QFETCH(QString, message);

    const auto model = makeInProcessModel(std::chrono::milliseconds(timeoutMs));

    // Start online, so the failure has a backend snapshot to replace.
    serveSnapshot(FakeAnswer::json(backendDocument()));
    model->settings()->setBaseURL(backendAddress());
    QVERIFY(runLoad(*model));
    QCOMPARE(model->isOffline(), false);

    // Changes the fetched copy in place. "%backend/my storage" becomes the backend's address
    // followed by "/my storage", and a row without the marker keeps its address as written.
    model->settings()->setBaseURL(address.replace(u"%backend"_s, backendAddress()));
    serveSnapshot(answer);
    // Taken after the successful first load, so that the comparison at the end counts the failing
    // load alone.
    const int requestsBefore = snapshotRequests();

    QVERIFY(runLoad(*model));

    QCOMPARE(model->snapshot(), DemoData::snapshot());
    QCOMPARE(model->isOffline(), true);
    QCOMPARE(model->isLoading(), false);
    QVERIFY(model->errorMessage());
    const QString shown = *model->errorMessage();

    switch (expected) {
    case Expected::exactText:
        QCOMPARE(shown, message);
        break;
    case Expected::decoderText:
        // Decoding the same body directly gives the text to expect, so this test checks that the
        // decoder's message is passed on, without fixing its wording.
        try {
            SnapshotJson::decode(answer.body);
            QFAIL("the body decoded");
        } catch (const DecodingError &error) {
            QVERIFY(!error.localizedDescription().isEmpty());
            QCOMPARE(shown, error.localizedDescription());
        }
        break;
    case Expected::timeout:
        QCOMPARE(shown, message);
        // The request was given up, not left open.
        QCOMPARE(m_network->heldCount(), 0);
        break;
    }

    // The update check ran after the failure too.
    QCOMPARE(feedRequests(), 2);
    QCOMPARE(model->didCheckUpdates(), true);
    // The first load made one request, so the total is 2 where the failing load reached the
    // backend and stays 1 where it did not. Likewise the two feed requests above are one for each
    // load.
    QCOMPARE(snapshotRequests(), requestsBefore + (reachesBackend ? 1 : 0));
}

void tst_AppViewModel::boundsHitGoOffline_data()
{
    // What the backend may send without limit ends like any other failed load, with
    // words of its own.
    QTest::addColumn<ScriptedResponse>("response");
    QTest::addColumn<QString>("message");

    // Opens the items array and does not close it; the server then adds one more item again and
    // again. The document has no end, so the size limit of 64 * 1024 bytes has to stop the load.
    auto endless = ScriptedResponse::json(R"({"owner_name":"x","headline":"h","metrics":[],"items":[)");
    endless.repeatForever = R"({"id":"i","section":"Files","title":"t","subtitle":"s"},)";
    QTest::newRow("endless body") << endless << u"The server's answer is larger than 64 KiB."_s;

    // One byte every 20 ms keeps the connection busy, so the idle timeout of 5 s is not reached.
    // The deadline of 500 ms leaves room for about 25 bytes, far fewer than the document has.
    auto trickled = ScriptedResponse::json(backendDocument());
    trickled.chunkSize = 1;
    trickled.chunkInterval = 20ms;
    QTest::newRow("trickled body") << trickled << u"The server took too long to send its whole answer."_s;

    // A gzip stream ends with eight bytes, the CRC-32 and then the length, so the byte at size() -
    // 8 is the first of the checksum. Inverting it is sure to change it and leaves the compressed
    // data intact: the fault shows only when the checksum is compared.
    auto badGzip = ScriptedResponse::gzipped(backendDocument());
    badGzip.body[badGzip.body.size() - 8] = char(~badGzip.body.at(badGzip.body.size() - 8));
    QTest::newRow("gzip with a bad checksum")
        << badGzip << u"The server's answer could not be decompressed."_s;
}

void tst_AppViewModel::boundsHitGoOffline()
{
    QFETCH(ScriptedResponse, response);
    QFETCH(QString, message);
    // Set up here instead of through makeModel(), because the deadline and the size limit have to
    // be small enough for the rows to hit them.
    AppServices services;
    services.updateFeedURL = m_server->url(QString::fromLatin1(feedPath));
    // Ten times the deadline below, so that a slow but steady answer ends by the deadline and gets
    // the message about the whole answer.
    services.snapshotTimeout = 5s;
    services.snapshotDeadline = 500ms;
    services.maxSnapshotBytes = 64 * 1024;
    services.updateTimeout = 5s;
    services.keyringService.clear();
    AppViewModel model(services);
    m_server->setRoute(snapshotPath, ScriptedResponse::json(backendDocument()));
    model.settings()->setBaseURL(serverAddress());
    QVERIFY(runLoad(model));
    QCOMPARE(model.isOffline(), false);

    m_server->setRoute(snapshotPath, response);
    // Created after the first load, so it counts the check of the failing load alone.
    QSignalSpy checked(&model, &AppViewModel::didCheckUpdatesChanged);
    QVERIFY(runLoad(model));

    QCOMPARE(dump(model.snapshot()), dump(DemoData::snapshot()));
    QCOMPARE(model.isOffline(), true);
    QCOMPARE(model.isLoading(), false);
    QCOMPARE(model.errorMessage(), std::optional(message));
    // The update check still followed the failed load.
    QCOMPARE(checked.size(), 1);
}

void tst_AppViewModel::addressWithoutUsableScheme_data()
{
    QTest::addColumn<QString>("address");
    // What Qt's network layer says of the scheme it was handed.
    QTest::addColumn<QString>("scheme");

    // QUrl refuses a bare host and port as a relative path holding a colon; the
    // address is still a usable answer to "where", and the request says what is missing.
    QTest::newRow("IPv4 and port") << u"127.0.0.1:8084"_s << QString();
    // Like the row above, it has no scheme to name, so the text expected from Qt has nothing
    // between its quotes.
    QTest::newRow("IPv6 and port") << u"[::1]:8084"_s << QString();
    // QUrl reads the host name as the scheme.
    QTest::newRow("host name and port") << u"localhost:8084"_s << u"localhost"_s;
    // Parses as a URL with a scheme, just not one that Qt's network layer knows, so Qt names it in
    // the error.
    QTest::newRow("misspelt scheme") << u"htp://127.0.0.1:8084"_s << u"htp"_s;
}

void tst_AppViewModel::addressWithoutUsableScheme()
{
    QFETCH(QString, address);
    QFETCH(QString, scheme);
    // Qt's own network layer: the failure is the one it really reports.
    const auto model = makeModel();
    model->settings()->setBaseURL(address);

    QVERIFY(runLoad(*model));

    QCOMPARE(model->isOffline(), true);
    // Built from Qt's own source text through translate(), so the expectation still matches when a
    // Qt translation is installed.
    const QString reason
        = QCoreApplication::translate("QNetworkReply", "Protocol \"%1\" is unknown").arg(scheme);
    QCOMPARE(model->errorMessage(), u"Server addresses start with http:// or https:// (%1)."_s.arg(reason));
}

void tst_AppViewModel::addressIsTrimmed_data()
{
    // Text put before and after a working address. It must neither make the address invalid nor
    // end up in the request.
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

    serveSnapshot(FakeAnswer::json(backendDocument()));
    const auto model = makeInProcessModel();
    const QString typed = before + backendAddress() + after;
    model->settings()->setBaseURL(typed);

    QVERIFY(runLoad(*model));

    QCOMPARE(model->errorMessage(), std::nullopt);
    QCOMPARE(model->isOffline(), false);
    // Counted at the routed URL, so one request there shows that the characters around the address
    // were gone by the time it was used.
    QCOMPARE(snapshotRequests(), 1);
    // Trimming is for the request only; the setting keeps what was typed.
    QCOMPARE(model->settings()->baseURL(), typed);
}

void tst_AppViewModel::stateWhileLoading()
{
    const auto model = makeInProcessModel();
    model->settings()->setBaseURL(backendAddress());
    // The first load fails on purpose: it leaves demo data, the offline flag and a message behind,
    // so that the second load shows which of them it clears at its start and which it keeps until
    // the answer is in.
    serveSnapshot(FakeAnswer::json({}, 503));
    QVERIFY(runLoad(*model));
    QCOMPARE(model->isOffline(), true);

    serveSnapshot(FakeAnswer::json(backendDocument()));
    serveFeed(FakeAnswer::json(newerVersion));

    // What a view would see at the moment each request reaches the backend.
    QStringList seen;
    // The connection hangs on the test object but the slot refers to locals, so no request may be
    // sent after this function returns. cleanup() then destroys the sender and the connection with
    // it.
    connect(m_network.get(), &FakeNetworkManager::requestReceived, this,
            [&seen, &model](const QNetworkRequest &request) {
                seen << request.url().path() + u": loading="_s + (model->isLoading() ? u"yes"_s : u"no"_s)
                        + u", offline="_s + (model->isOffline() ? u"yes"_s : u"no"_s) + u", owner="_s
                        + model->snapshot().ownerName + u", error="_s + optionalText(model->errorMessage())
                        + u", checked="_s + (model->didCheckUpdates() ? u"yes"_s : u"no"_s);
            });

    QVERIFY(runLoad(*model));

    // "checked=yes" in both lines comes from the first load: a new load does not reset it. Orvik
    // is the owner in the demo data that the first load left on screen.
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
    // 200 serves the backend document, another status an empty body. The row without an address
    // sends no snapshot request, so its status plays no part.
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("expected");

    // A load that succeeds announces errorMessage once, when it clears it at the start. The
    // failing rows below announce it twice: cleared at the start, then set after snapshot and
    // isOffline.
    QTest::newRow("online") << u"%backend"_s << 200
                            << QStringList { u"isLoading=true"_s,         u"errorMessage=absent"_s,
                                             u"snapshot=Backend owner"_s, u"isOffline=false"_s,
                                             u"update=2.0.0"_s,           u"didCheckUpdates=true"_s,
                                             u"isLoading=false"_s };
    QTest::newRow("server error") << u"%backend"_s << 500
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
    // The same steps as for a server error, although no snapshot request is sent: a bad address
    // does not cut the load short of its update check.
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

    serveSnapshot(FakeAnswer::json(status == 200 ? backendDocument() : QByteArray(), status));
    serveFeed(FakeAnswer::json(newerVersion));
    const auto model = makeInProcessModel();
    model->settings()->setBaseURL(address.replace(u"%backend"_s, backendAddress()));

    // Created after the address is set, so the log holds the load alone.
    const ChangeLog log(model.get());
    QVERIFY(runLoad(*model));

    // Every assignment is announced, also one that keeps the value (isOffline=false).
    QCOMPARE(log.entries(), expected);
}

// Three loads in a row, the middle one without an address, each followed by a check that gets a
// different feed answer.
void tst_AppViewModel::updateCheckFollowsEveryLoad()
{
    serveSnapshot(FakeAnswer::json(backendDocument()));
    serveFeed(FakeAnswer::json(newerVersion));
    // The answer set above comes first and the queued ones follow, so the three checks get 2.0.0,
    // then 1.0.0, then 3.1.
    m_network->enqueue(Fixtures::feedURL(), FakeAnswer::json(noNewerVersion));
    m_network->enqueue(Fixtures::feedURL(), FakeAnswer::json(R"({"version":"3.1"})"));
    const auto model = makeInProcessModel();
    model->settings()->setBaseURL(backendAddress());

    QVERIFY(runLoad(*model));
    QCOMPARE(model->didCheckUpdates(), true);
    // Compared as a whole, so the notes and the store address count too. The address is the
    // fallback because the feed gives none.
    AppUpdate expected;
    expected.version = u"2.0.0"_s;
    expected.notes = u"Faster sync"_s;
    expected.appStoreURL = UpdateService::fallbackStoreURL();
    QCOMPARE(model->update(), std::optional(expected));

    // A failed load checks as well; finding nothing drops the earlier update.
    model->settings()->setBaseURL(QString());
    QVERIFY(runLoad(*model));
    QCOMPARE(model->isOffline(), true);
    QCOMPARE(model->update(), std::nullopt);
    QCOMPARE(model->didCheckUpdates(), true);

    model->settings()->setBaseURL(backendAddress());
    QVERIFY(runLoad(*model));
    QVERIFY(model->update());
    QCOMPARE(model->update()->version, u"3.1"_s);

    // Three checks for three loads, but two snapshot requests: the load with the empty address
    // failed before sending one.
    QCOMPARE(feedRequests(), 3);
    QCOMPARE(snapshotRequests(), 2);
}

void tst_AppViewModel::checkForUpdatesOnItsOwn()
{
    serveFeed(FakeAnswer::json(newerVersion));
    const auto model = makeInProcessModel();
    const ChangeLog log(model.get());

    // No address is set, since a check on its own has no need of the backend.
    const auto outcome = AsyncTest::run(model->checkForUpdates());
    QVERIFY(outcome.isValue());

    // No isLoading entry: that flag belongs to load(), so a check on its own must leave it alone.
    QCOMPARE(log.entries(), (QStringList { u"update=2.0.0"_s, u"didCheckUpdates=true"_s }));
    QCOMPARE(feedRequests(), 1);
    QCOMPARE(snapshotRequests(), 0);

    // A feed that cannot be used answers "no update" like one without a newer version,
    // and the failure is told with its reason.
    serveFeed(FakeAnswer::json("not json"));
    QVERIFY(AsyncTest::run(model->checkForUpdates()).isValue());
    QCOMPARE(model->update(), std::nullopt);
    // Says that a check has ended, not that it went well. didUpdateCheckFail() tells a failure
    // from a feed without a newer version, because update() is empty in both cases.
    QCOMPARE(model->didCheckUpdates(), true);
    QCOMPARE(model->didUpdateCheckFail(), true);
    QVERIFY(model->updateCheckError());
    QVERIFY(!model->updateCheckError()->isEmpty());

    // A check that gets its answer clears the reason.
    serveFeed(FakeAnswer::json(noNewerVersion));
    QVERIFY(AsyncTest::run(model->checkForUpdates()).isValue());
    QCOMPARE(model->update(), std::nullopt);
    QCOMPARE(model->updateCheckError(), std::nullopt);
}

void tst_AppViewModel::editingAddressStartsNothing()
{
    serveSnapshot(FakeAnswer::json(backendDocument()));
    const auto model = makeInProcessModel();
    model->settings()->setBaseURL(backendAddress());
    QVERIFY(runLoad(*model));
    const int requestsBefore = static_cast<int>(m_network->requests().size());

    // Created after the load, so that an entry can come from the edits alone.
    const ChangeLog log(model.get());
    // An address that does not parse, an empty one and the default one: none of the edits may
    // start a load or touch the offline state, whatever the new address is worth.
    model->settings()->setBaseURL(u"http://exa mple.com"_s);
    model->settings()->setBaseURL(QString());
    model->settings()->setBaseURL(AppSettings::defaultBaseURL());
    // Whatever the edits queued has run (and a request it sent has arrived).
    Fixtures::processQueuedEvents();

    QVERIFY2(log.entries().isEmpty(), qPrintable(log.entries().join(u", ")));
    QCOMPARE(model->snapshot(), backendSnapshot());
    QCOMPARE(model->isOffline(), false);
    QCOMPARE(model->errorMessage(), std::nullopt);
    QCOMPARE(m_network->requests().size(), requestsBefore);

    // The next load uses the new address.
    model->settings()->setBaseURL(u" "_s);
    QVERIFY(runLoad(*model));
    QCOMPARE(model->errorMessage(), u"The Ostrel server address is invalid."_s);
}

void tst_AppViewModel::overlappingLoads_data()
{
    // A status of 0 means that the server accepts the request and does not answer it.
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
        // Answers carry different owners, so the name on screen tells which load it came from. A
        // failing status gets an empty body.
        ScriptedResponse response
            = ScriptedResponse::json(status == 200 ? backendDocument(owner) : "", status);
        if (slow)
            response.delayBeforeHeaders = 800ms;
        response.neverAnswer = status == 0;
        return response;
    };
    // True for "older" and for "older hangs": in both the older load is the last to end, whether
    // by a late answer or by its timeout.
    const bool olderLast = lastToFinish != u"newer"_s;
    m_server->setRoute("/older" + snapshotPath, answer(u"Older"_s, olderStatus, olderLast));
    m_server->setRoute("/newer" + snapshotPath, answer(u"Newer"_s, newerStatus, !olderLast));

    // The hanging address ends by its idle timeout, after the other load is done.
    const auto model = makeModel(1500ms);
    model->settings()->setBaseURL(serverAddress(u"/older"_s));
    // Both loads are started before the event loop runs again. The test counts on each load
    // keeping the address that is set at the moment load() is called, although the setting changes
    // while the first is still under way.
    QCoro::Task<> older = model->load();
    model->settings()->setBaseURL(serverAddress(u"/newer"_s));
    QCoro::Task<> newer = model->load();

    // Names the two tasks by the order in which they should end, so the steps below serve both
    // kinds of row.
    QCoro::Task<> &first = olderLast ? newer : older;
    QCoro::Task<> &last = olderLast ? older : newer;
    QTRY_VERIFY_WITH_TIMEOUT(first.isReady(), 10000);
    // The order rests on real delays, 800 ms or the 1500 ms timeout. If both loads are done by
    // now, the checks below would no longer test an overlap, so the test stops with a message of
    // its own.
    QVERIFY2(!last.isReady(), "the slow load finished first; the machine is too busy for this test");

    // Loading lasts until the newest load is done, not the first one to finish.
    QCOMPARE(model->isLoading(), !olderLast);
    // Starts once the first load is over. In the rows where the older load ends last, the log
    // therefore covers just the end of a superseded load and has to stay empty.
    const ChangeLog log(model.get());
    QTRY_VERIFY_WITH_TIMEOUT(last.isReady(), 10000);

    // Whichever finished last, the state is the newer load's: the address shown in the
    // settings is the one whose result is on screen.
    QCOMPARE(model->isLoading(), false);
    // The expectation depends on the newer load alone. With 200 and 500, the older load's good
    // snapshot must give way to demo data and the message naming status 500, whichever answer came
    // first.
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
    // Finds nothing newer, so an update that is still shown at the end can only come from the
    // older check.
    ScriptedResponse newer = ScriptedResponse::json(noNewerVersion);
    (olderIsSlow ? older : newer).delayBeforeHeaders = 800ms;
    // The server hands out the answers in the order the requests arrive: the older check's first,
    // then the newer one's.
    m_server->setRoute(feedPath, older);
    m_server->enqueue(feedPath, newer);

    const auto model = makeModel();
    QCoro::Task<> first = model->checkForUpdates();
    // The second check starts when the server has the first request. Started together, the two
    // connections could arrive in either order and swap their answers.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->requestCount(feedPath), 1, 10000);
    QCoro::Task<> second = model->checkForUpdates();

    QCoro::Task<> &slow = olderIsSlow ? first : second;
    // Waits for both checks, because the state matters once the late answer is in as well: that is
    // when an outdated result could overwrite the newer one.
    QTRY_VERIFY_WITH_TIMEOUT(first.isReady() && second.isReady(), 10000);
    QVERIFY(slow.isReady());

    // The newer check's answer stands, whichever arrived last.
    QVERIFY2(!model->update(), qPrintable(model->update() ? model->update()->version : QString()));
    QCOMPARE(model->didCheckUpdates(), true);
    // The older check did not fail either; it was merely overtaken, and that must not read as a
    // failure.
    QCOMPARE(model->didUpdateCheckFail(), false);
    QCOMPARE(m_server->requestCount(feedPath), 2);
}

void tst_AppViewModel::failedUpdateCheck_data()
{
    QTest::addColumn<ScriptedResponse>("feed");
    // A feed with nothing newer is a check that worked, so the first row expects no failure.
    QTest::addColumn<bool>("fails");

    QTest::newRow("no newer version") << ScriptedResponse::json(noNewerVersion) << false;
    QTest::newRow("newer version") << ScriptedResponse::json(newerVersion) << false;
    QTest::newRow("not found") << ScriptedResponse::json("", 404) << true;
    // The body would announce an update, so this row shows that the status decides and the body is
    // left unread.
    QTest::newRow("server error") << ScriptedResponse::json(newerVersion, 500) << true;
    QTest::newRow("broken feed") << ScriptedResponse::json("{\"version\":") << true;
    // The lambda is called on the spot, because closeMidBody has to be set on the answer before it
    // goes into the row. The body ends halfway, short of the length announced.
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
    // The other rows do not look at update(): they are about the failure flag, and one of them
    // does find an update.
    if (fails)
        QVERIFY(!model->update());

    // A later check that gets its answer clears the failure.
    m_server->setRoute(feedPath, ScriptedResponse::json(noNewerVersion));
    QVERIFY(AsyncTest::run(model->checkForUpdates()).isValue());
    QCOMPARE(model->didUpdateCheckFail(), false);
}

void tst_AppViewModel::destroyedWhileWaiting_data()
{
    // Whether checkForUpdates() is called directly; otherwise load() runs and reaches the feed
    // after the snapshot.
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

    // The rows name a path, while the fake network is scripted and asked by full URL.
    const QUrl waitingURL = waitingFor == snapshotPath ? Fixtures::snapshotURL() : Fixtures::feedURL();
    serveSnapshot(FakeAnswer::json(backendDocument()));
    serveFeed(FakeAnswer::json(newerVersion));
    // Replaces one of the two routes just set with an answer that stays held until release(), so
    // the coroutine is sure to be waiting when the model goes.
    m_network->setRoute(
        waitingURL,
        FakeAnswer::json(waitingFor == snapshotPath ? backendDocument() : newerVersion).heldBack());

    std::unique_ptr<AppViewModel> model = makeInProcessModel();
    model->settings()->setBaseURL(backendAddress());
    // The model goes away the moment its request reaches the backend, i.e. while the
    // coroutine is suspended on it.
    connect(m_network.get(), &FakeNetworkManager::requestReceived, this,
            [&model, waitingURL](const QNetworkRequest &request) {
                // Compares the URL because a load that is to wait for the feed must first get its
                // snapshot: that earlier request leaves the model alive.
                if (request.url() == waitingURL)
                    model.reset();
            });

    QCoro::Task<> task = checkOnly ? model->checkForUpdates() : model->load();
    QTRY_VERIFY_WITH_TIMEOUT(!model, 10000);
    // The answer is still held, so the coroutine has to be waiting even though the model it works
    // for is gone.
    QVERIFY(!task.isReady());

    // The request still ends and so does the coroutine, without touching the model.
    QCOMPARE(m_network->release(waitingURL), 1);
    QTRY_VERIFY_WITH_TIMEOUT(task.isReady(), 10000);
    // A request sent after that would have arrived by now.
    Fixtures::processQueuedEvents();
    // In total, a model lost during the snapshot leaves one request, with no update check after
    // it. A check on its own leaves one too, and a load lost during its check leaves two, the
    // snapshot and the feed.
    QCOMPARE(m_network->requestCount(waitingURL), 1);
    // Nothing followed the request the model died waiting for.
    QCOMPARE(m_network->requests().size(), waitingFor == snapshotPath ? 1 : (checkOnly ? 1 : 2));
}

void tst_AppViewModel::networkManagerDestroyedWhileWaiting()
{
    // A manager of its own, so that it can be destroyed in the middle of the test while m_network
    // stays as init() made it.
    auto network = std::make_unique<FakeNetworkManager>();
    network->setRoute(Fixtures::snapshotURL(), FakeAnswer::json(backendDocument()).heldBack());
    network->setRoute(Fixtures::feedURL(), FakeAnswer::json(newerVersion));
    AppViewModel model(Fixtures::servicesOn(network.get()));
    model.settings()->setBaseURL(backendAddress());
    // A fallback to the app's shared manager would show as a request finishing there.
    QSignalSpy sharedFinished(NetworkSession::shared(), &QNetworkAccessManager::finished);

    QCoro::Task<> task = model.load();
    // The manager may go only when the request is under way; destroyed earlier, it would leave no
    // reply to cancel.
    QTRY_COMPARE_WITH_TIMEOUT(network->heldCount(), 1, 10000);
    network.reset();
    QTRY_VERIFY_WITH_TIMEOUT(task.isReady(), 10000);

    // The load failed like any cancelled request, and the update check did not fall
    // back to some other manager.
    QCOMPARE(model.isOffline(), true);
    QCOMPARE(model.errorMessage(), u"Operation canceled"_s);
    QCOMPARE(model.isLoading(), false);
    QCOMPARE(model.didCheckUpdates(), true);
    // The destroyed manager had 2.0.0 scripted for the feed, so an empty update shows that the
    // check did not get that answer from anywhere.
    QCOMPARE(model.update(), std::nullopt);
    QCOMPARE(sharedFinished.size(), 0);
}

namespace {

// A JSON answer with an entity tag. The tag is passed with its own double quotes, which are part
// of the header value in HTTP, and has to come back unchanged in If-None-Match.
FakeAnswer tagged(QByteArray body, QByteArray tag, int status = 200)
{
    FakeAnswer answer = FakeAnswer::json(std::move(body), status);
    answer.headers.append(HeaderList::value_type("ETag", std::move(tag)));
    return answer;
}

// A 304 answer, which carries the tag but no document: the model has to go on with the snapshot it
// already holds.
FakeAnswer notModified(QByteArray tag)
{
    FakeAnswer answer;
    answer.status = 304;
    answer.headers.append(HeaderList::value_type("ETag", std::move(tag)));
    return answer;
}

} // namespace

// Follows one model through a tagged answer, an unchanged one, a changed one and one without a
// tag, and checks at each step which tag the next request carries.
void tst_AppViewModel::conditionalReloads()
{
    const auto model = makeInProcessModel();
    model->settings()->setBaseURL(backendAddress());
    serveSnapshot(tagged(backendDocument(), "\"v1\""));
    QVERIFY(runLoad(*model));
    // No tag is known yet. rawHeader() gives an empty array for a header that was not set.
    QCOMPARE(m_network->requests().first().rawHeader("If-None-Match"), QByteArray());
    const QDateTime firstFetch = *model->lastUpdated();

    // Unchanged: the same published values, and not one change of them announced.
    serveSnapshot(notModified("\"v1\""));
    QSignalSpy snapshotChanges(model.get(), &AppViewModel::snapshotChanged);
    QSignalSpy offlineChanges(model.get(), &AppViewModel::isOfflineChanged);
    QSignalSpy fetchedChanges(model.get(), &AppViewModel::lastUpdatedChanged);
    // Forgets the requests so far, so that first() below is the snapshot request of the load that
    // follows and not that of the first load.
    m_network->clearRequests();
    QVERIFY(runLoad(*model));
    QCOMPARE(m_network->requests().first().rawHeader("If-None-Match"), "\"v1\"");
    QCOMPARE(snapshotChanges.count(), 0);
    QCOMPARE(offlineChanges.count(), 0);
    QCOMPARE(model->snapshot(), backendSnapshot());
    QCOMPARE(model->isOffline(), false);
    QCOMPARE(model->errorMessage(), std::nullopt);
    // The status says the data was confirmed just now.
    QCOMPARE(fetchedChanges.count(), 1);
    // Not strictly later: the two loads run so close together that the clock may give the same
    // time for both.
    QVERIFY(*model->lastUpdated() >= firstFetch);

    // Changed: a new tag, a new document, decoded and shown.
    serveSnapshot(tagged(backendDocument(u"Changed owner"_s), "\"v2\""));
    QVERIFY(runLoad(*model));
    QCOMPARE(model->snapshot().ownerName, u"Changed owner"_s);
    // One in all, counted since the first load: the unchanged answer before added none.
    QCOMPARE(snapshotChanges.count(), 1);
    // The new tag must have taken the place of "v1", and an unchanged answer to it must keep the
    // changed owner, not bring back the first document.
    m_network->clearRequests();
    serveSnapshot(notModified("\"v2\""));
    QVERIFY(runLoad(*model));
    QCOMPARE(m_network->requests().first().rawHeader("If-None-Match"), "\"v2\"");
    QCOMPARE(model->snapshot().ownerName, u"Changed owner"_s);

    // A server that ignores the tag sends the whole document again: still shown.
    serveSnapshot(FakeAnswer::json(backendDocument()));
    QVERIFY(runLoad(*model));
    QCOMPARE(model->snapshot(), backendSnapshot());
    // It sent no tag, so none is sent next.
    m_network->clearRequests();
    // The route still serves the same untagged document, so this load is there just to show its
    // request: a tag kept from the tagged answers would turn up in it.
    QVERIFY(runLoad(*model));
    QCOMPARE(m_network->requests().first().rawHeader("If-None-Match"), QByteArray());
}

void tst_AppViewModel::entityTagBelongsToItsAddress_data()
{
    QTest::addColumn<QString>("between");
    // What happens between the tagged load and the next one.
    QTest::newRow("the address changes") << u"address"_s;
    QTest::newRow("a load fails and shows sample data") << u"offline"_s;
}

void tst_AppViewModel::entityTagBelongsToItsAddress()
{
    QFETCH(QString, between);
    const QUrl otherBase(u"http://other-backend.invalid"_s);
    // Both addresses give the same document and the same tag, so the snapshot could not show a tag
    // sent to the wrong address. The request header checked at the end does.
    m_network->setRoute(Fixtures::snapshotURL(otherBase), tagged(backendDocument(), "\"v1\""));
    serveSnapshot(tagged(backendDocument(), "\"v1\""));
    const auto model = makeInProcessModel();
    model->settings()->setBaseURL(backendAddress());
    QVERIFY(runLoad(*model));

    if (between == u"address"_s) {
        model->settings()->setBaseURL(otherBase.toString());
    } else {
        // After this failure demo data is on screen. A tag sent now could bring a 304, and there
        // would be no backend snapshot left on screen to keep.
        serveSnapshot(FakeAnswer::json({}, 503));
        QVERIFY(runLoad(*model));
        QCOMPARE(model->isOffline(), true);
        // Serves the tagged document again, so the next load can come back online with a full
        // answer.
        serveSnapshot(tagged(backendDocument(), "\"v1\""));
    }
    m_network->clearRequests();
    QVERIFY(runLoad(*model));

    QCOMPARE(m_network->requests().first().rawHeader("If-None-Match"), QByteArray());
    QCOMPARE(model->snapshot(), backendSnapshot());
    QCOMPARE(model->isOffline(), false);
}

void tst_AppViewModel::localServerToken_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QByteArray>("fileContent");
    // Permission bits for the token file, or -1 for no file at all.
    QTest::addColumn<int>("fileMode");
    QTest::addColumn<QByteArray>("givenToken");
    // The header value expected on the snapshot request; empty means that the header must be
    // missing.
    QTest::addColumn<QByteArray>("authorization");

    const QByteArray token = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
    // Octal: read and write for the owner and nothing for others. The row with 0644 adds reading
    // for the group and everyone else, and its token must then be left alone.
    const int ownerOnly = 0600;
    // The file ends with a newline here and the expected header does not, so the line end has to
    // be taken off. The next rows have no newline and must give the same header.
    QTest::newRow("loopback IPv4") << u"http://127.0.0.1:8084"_s << token + '\n'
                                   << ownerOnly << QByteArray() << "Bearer " + token;
    QTest::newRow("localhost") << u"http://localhost:8084"_s << token << ownerOnly << QByteArray()
                               << "Bearer " + token;
    QTest::newRow("loopback IPv6") << u"http://[::1]:8084"_s << token << ownerOnly << QByteArray()
                                   << "Bearer " + token;
    QTest::newRow("another machine gets no local token")
        << backendAddress() << token << ownerOnly << QByteArray() << QByteArray();
    QTest::newRow("file readable by others is not used")
        << u"http://127.0.0.1:8084"_s << token << 0644 << QByteArray() << QByteArray();
    QTest::newRow("no file") << u"http://127.0.0.1:8084"_s << QByteArray() << -1 << QByteArray()
                             << QByteArray();
    // The line break would end the header and begin another one, so the content is dropped as a
    // whole; not even the "abc" before the break is sent.
    QTest::newRow("a line that cannot be a header value")
        << u"http://127.0.0.1:8084"_s << QByteArray("abc\r\nX-Injected: 1") << ownerOnly << QByteArray()
        << QByteArray();
    QTest::newRow("a given token wins over the file") << u"http://127.0.0.1:8084"_s << token << ownerOnly
                                                      << QByteArray("given") << QByteArray("Bearer given");
    // The limit to loopback addresses holds for the token read from the file. One that was given
    // explicitly goes wherever the address points.
    QTest::newRow("a given token goes to another machine too")
        << backendAddress() << token << ownerOnly << QByteArray("given") << QByteArray("Bearer given");
}

void tst_AppViewModel::localServerToken()
{
    QFETCH(QString, base);
    QFETCH(QByteArray, fileContent);
    QFETCH(int, fileMode);
    QFETCH(QByteArray, givenToken);
    QFETCH(QByteArray, authorization);

    QTemporaryDir configHome;
    QVERIFY(configHome.isValid());
    const QString tokenFile = configHome.filePath(u"server-token"_s);
    // Without a file the path still goes to the model, so this row covers a path that leads
    // nowhere.
    if (fileMode >= 0) {
        QFile file(tokenFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(fileContent);
        file.close();
        // Set explicitly, since the mode of a newly created file depends on the umask of the
        // process running the test.
        QVERIFY(::chmod(QFile::encodeName(tokenFile).constData(), mode_t(fileMode)) == 0);
    }
    AppServices services = Fixtures::servicesOn(m_network.get());
    services.serverTokenFile = tokenFile;
    AppViewModel model(services);
    // Also called with an empty token in most rows, which must leave the file in use.
    model.setAccessToken(givenToken);
    // The route is made from the row's own address. Nothing has to listen on port 8084, because
    // the fake network answers for it.
    m_network->setRoute(Fixtures::snapshotURL(QUrl(base)), FakeAnswer::json(backendDocument()));
    model.settings()->setBaseURL(base);

    QVERIFY(runLoad(model));

    QCOMPARE(model.isOffline(), false);
    QCOMPARE(m_network->requests().first().rawHeader("Authorization"), authorization);
    // The feed is another origin: it never gets the token.
    QCOMPARE(m_network->requests().last().url(), Fixtures::feedURL());
    QCOMPARE(m_network->requests().last().rawHeader("Authorization"), QByteArray());

    // Read at each load: a token the server made since is used by the next one.
    if (fileMode == 0600 && givenToken.isEmpty() && !authorization.isEmpty()) {
        // Reached in the three loopback rows whose file token was sent. Truncating keeps the mode
        // set above, so the file still passes as private at the next load.
        QFile file(tokenFile);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("renewed");
        file.close();
        m_network->clearRequests();
        QVERIFY(runLoad(model));
        QCOMPARE(m_network->requests().first().rawHeader("Authorization"), "Bearer renewed");
    }
}

void tst_AppViewModel::refusedTokenGoesOffline()
{
    FakeAnswer refused = FakeAnswer::json("the access token is wrong", 401);
    // Replaces the whole header list of the JSON answer, so that the refusal arrives as plain text
    // with a challenge.
    refused.headers = { { "Content-Type", "text/plain" }, { "WWW-Authenticate", "Bearer" } };
    serveSnapshot(refused);
    const auto model = makeInProcessModel();
    model->setAccessToken("wrong");
    model->settings()->setBaseURL(backendAddress());

    QVERIFY(runLoad(*model));

    QCOMPARE(model->isOffline(), true);
    QCOMPARE(model->snapshot(), DemoData::snapshot());
    // A refused token has words of its own: neither the usual sentence with the status number nor
    // the text that the server sent.
    QCOMPARE(model->errorMessage(), u"The Ostrel server did not accept the access token."_s);
}

void tst_AppViewModel::shortTimeNamesTheDayOfOlderTimes_data()
{
    QTest::addColumn<QDateTime>("when");
    // Whether the text has to hold the date beside the time.
    QTest::addColumn<bool>("namesTheDay");

    // Local noon keeps "today" today whatever the hour of the run.
    const QDateTime noon(QDate::currentDate(), QTime(12, 0));
    QTest::newRow("today, local time") << noon << false;
    // The same instant as in the row above, so the result must be the same: the day is judged in
    // local time, not in the time zone of the value.
    QTest::newRow("today, as UTC") << noon.toUTC() << false;
    QTest::newRow("yesterday") << noon.addDays(-1) << true;
    // Keeps the day and month of today, so comparing those without the year would take it for
    // today.
    QTest::newRow("a year ago") << noon.addYears(-1) << true;
}

void tst_AppViewModel::shortTimeNamesTheDayOfOlderTimes()
{
    QFETCH(QDateTime, when);
    QFETCH(bool, namesTheDay);

    const QLocale locale;
    const QDateTime local = when.toLocalTime();
    // The expected text comes from the default locale, as date and time or as the time alone, so
    // the test does not depend on the language it runs in.
    QCOMPARE(AppViewModel::shortTime(when),
             namesTheDay ? locale.toString(local, QLocale::ShortFormat)
                         : locale.toString(local.time(), QLocale::ShortFormat));
}

void tst_AppViewModel::serverDataNote_data()
{
    QTest::addColumn<int>("ageSeconds"); // -1: no Last-Modified
    // The value for the Ostrel-Source-Error header; when it is empty, the header is not sent.
    QTest::addColumn<QByteArray>("sourceError");
    QTest::addColumn<bool>("hasNote");
    QTest::addColumn<QString>("reason");

    QTest::newRow("neither header") << -1 << QByteArray() << false << QString();
    // Data 5 seconds old needs no note, while 600 and 3600 seconds do, so the rows put the limit
    // between 5 and 600 without fixing where it lies.
    QTest::newRow("fresh data") << 5 << QByteArray() << false << QString();
    QTest::newRow("data from an hour ago") << 3600 << QByteArray() << true << QString();
    QTest::newRow("old data and the reason")
        << 600 << QByteArray("the storage could not be reached since 10:07: refused") << true
        << u"the storage could not be reached since 10:07: refused"_s;
    // The reason is enough for a note, even when the age of the data is unknown.
    QTest::newRow("a reason without a date") << -1 << QByteArray("the storage could not be reached") << true
                                             << u"the storage could not be reached"_s;
}

void tst_AppViewModel::serverDataNote()
{
    QFETCH(int, ageSeconds);
    QFETCH(QByteArray, sourceError);
    QFETCH(bool, hasNote);
    QFETCH(QString, reason);

    // Whole seconds, as an HTTP date holds them.
    const QDateTime made = QDateTime::currentDateTimeUtc().addSecs(-qMax(ageSeconds, 0));
    FakeAnswer answer = FakeAnswer::json(backendDocument());
    // HTTP dates use English day and month names, so the C locale writes them whatever the
    // system's language is. In the rows with -1 the time computed above is simply the current one
    // and is not sent.
    if (ageSeconds >= 0)
        answer.headers.append(HeaderList::value_type(
            "Last-Modified", QLocale::c().toString(made, u"ddd, dd MMM yyyy HH:mm:ss 'GMT'"_s).toLatin1()));
    if (!sourceError.isEmpty())
        answer.headers.append(HeaderList::value_type("Ostrel-Source-Error", sourceError));
    serveSnapshot(answer);
    const auto model = makeInProcessModel();
    model->settings()->setBaseURL(backendAddress());

    QVERIFY(runLoad(*model));

    QCOMPARE(model->isOffline(), false);
    QCOMPARE(model->dataTime().has_value(), ageSeconds >= 0);
    // Compares whole seconds, because the time made here may hold milliseconds that the header
    // cannot carry.
    if (ageSeconds >= 0)
        QCOMPARE(model->dataTime()->toSecsSinceEpoch(), made.toSecsSinceEpoch());
    // A missing reason is turned into empty text, which lets one comparison serve the rows with
    // and without a reason.
    QCOMPARE(model->sourceError().value_or(QString()), reason);
    // The note begins with the time of the data if that is known and ends with the reason if there
    // is one. Both ends are checked where a row has both, and the words between them are left
    // open.
    const auto note = model->serverDataNote();
    QCOMPARE(note.has_value(), hasNote);
    if (hasNote && ageSeconds >= 0)
        QVERIFY2(note->startsWith(u"Data from "_s + AppViewModel::shortTime(made)), qPrintable(*note));
    if (hasNote && !reason.isEmpty())
        QVERIFY2(note->endsWith(reason), qPrintable(*note));

    // A failed load shows sample data: what the backend said of its own data is gone.
    serveSnapshot(FakeAnswer::json({}, 503));
    QVERIFY(runLoad(*model));
    QCOMPARE(model->dataTime(), std::nullopt);
    QCOMPARE(model->sourceError(), std::nullopt);
    QCOMPARE(model->serverDataNote(), std::nullopt);
}

void tst_AppViewModel::statusFollowsTheSnapshotNotTheCheck()
{
    // The snapshot's outcome is known before the update check ends; isFetching says so.
    serveSnapshot(FakeAnswer::json({}, 503).heldBack());
    // Both answers are held, so the test decides when each phase of the load ends and can look at
    // the model in between.
    serveFeed(FakeAnswer::json(noNewerVersion).heldBack());
    const auto model = makeInProcessModel();
    model->settings()->setBaseURL(backendAddress());
    QStringList steps;
    // Writes down all three flags whenever one of the two connected signals arrives. isOffline has
    // no connection of its own, so a step shows whether it was already set by the time the other
    // flag changed.
    const auto note = [&steps, &model] {
        steps << QStringLiteral("fetching=%1 checking=%2 offline=%3")
                     .arg(model->isFetching())
                     .arg(model->isCheckingForUpdates())
                     .arg(model->isOffline());
    };
    connect(model.get(), &AppViewModel::isFetchingChanged, this, note);
    connect(model.get(), &AppViewModel::isCheckingForUpdatesChanged, this, note);

    auto load = model->load();
    // The one held request is the snapshot; the check has not begun.
    QTRY_COMPARE(m_network->heldCount(), 1);
    QCOMPARE(m_network->release(Fixtures::snapshotURL()), 1);
    // release() has taken the snapshot out, so the count can come back to 1 only through the feed
    // request.
    QTRY_COMPARE(m_network->heldCount(), 1);
    // isLoading spans both phases, although isFetching has ended by now.
    QCOMPARE(model->isLoading(), true);
    QCOMPARE(m_network->release(Fixtures::feedURL()), 1);
    QTRY_COMPARE(model->isLoading(), false);

    // The second step is the one that matters: fetching has just ended and offline already reads
    // 1, before the check begins. Were the flag set later, that line would end in offline=0.
    const QStringList expected {
        u"fetching=1 checking=0 offline=0"_s,
        // Offline is known (and shown) while the check runs.
        u"fetching=0 checking=0 offline=1"_s,
        u"fetching=0 checking=1 offline=1"_s,
        u"fetching=0 checking=0 offline=1"_s,
    };
    QCOMPARE(steps, expected);
}

// Runs on a QCoreApplication, which gives the coroutines their event loop without needing a
// display. The moc output is included below because the class with Q_OBJECT is declared in a .cpp.
QTEST_GUILESS_MAIN(tst_AppViewModel)
#include "tst_appviewmodel.moc"
