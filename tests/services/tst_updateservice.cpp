/*
 * Checks what an update feed turns into when UpdateService fetches it from a scripted HTTP server
 * on this machine. init() gives a test row a new server and network manager; the test sets a
 * route, and check() then fetches the feed, compares it with m_running and runs the coroutine to
 * its end. The route has to be in place before check() is called. A failed or useless fetch is
 * expected as a value holding no update, not as an exception, so tests look at isValue() first and
 * at has_value() second. Version comparison, built-in addresses and the choice of download target
 * are tested without a request.
 */
#include "AsyncTest.h"
#include "BuildConfig.h"
#include "Fixtures.h"
#include "Services/AppIdentity.h"
#include "Services/UpdateService.h"
#include "TestHttpServer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <chrono>
#include <memory>

using namespace Qt::StringLiterals;
using Fixtures::feedPath;
using namespace std::chrono_literals;

namespace {

// An invalid QVariant stands for "no address". It differs from a variant holding an empty QUrl, so
// a row can tell a dropped address from one kept as an empty URL.
QVariant absent()
{
    return {};
}

// Holds a QUrl, not the text, so that it compares equal to what fromOptional() makes of a parsed
// address.
QVariant url(const QString &text)
{
    return QUrl(text);
}

// Brings an optional into the form of the data columns: unset becomes the same invalid variant as
// absent(), while a set but empty URL stays a valid variant and fails the comparison.
QVariant fromOptional(const std::optional<QUrl> &value)
{
    return value ? QVariant(*value) : QVariant();
}

} // namespace

class tst_UpdateService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void isNewer_data();
    void isNewer();
    void builtInAddresses();
    void runningVersionIsTheBuilds();
    void feedContents_data();
    void feedContents();
    void comparedWithTheVersionHandedIn_data();
    void comparedWithTheVersionHandedIn();
    void failedFetchesYieldNothing_data();
    void failedFetchesYieldNothing();
    void boundedFeeds_data();
    void boundedFeeds();
    void refusedConnectionYieldsNothing();
    void redirectToTheFeedIsFollowed();
    void everyCheckBypassesTheCache();
    void invalidFeedAddressSendsNothing_data();
    void invalidFeedAddressSendsNothing();
    void requestOnTheWire();
    void downloadTarget_data();
    void downloadTarget();

private:
    // The result has two layers: the Outcome tells whether the coroutine returned, threw or ran
    // out of time, and the optional inside tells whether an update was found.
    AsyncTest::Outcome<std::optional<AppUpdate>> check(std::chrono::milliseconds timeout = 5s,
                                                       std::chrono::milliseconds deadline
                                                       = UpdateService::defaultDeadline);

    std::unique_ptr<TestHttpServer> m_server;
    std::unique_ptr<QNetworkAccessManager> m_network;
    // The version the checks compare with: the build's, unless a test hands in another.
    QString m_running;
};

// Qt Test calls this before each data row as well, so routes, request counts and a changed
// m_running do not carry over from one row to the next.
void tst_UpdateService::init()
{
    AppIdentity::apply();
    m_running = AppIdentity::version();
    m_server = std::make_unique<TestHttpServer>();
    m_network = std::make_unique<QNetworkAccessManager>();
}

void tst_UpdateService::cleanup()
{
    // The manager goes first and takes its remaining replies with it while the server they talk to
    // still exists.
    m_network.reset();
    m_server.reset();
}

AsyncTest::Outcome<std::optional<AppUpdate>> tst_UpdateService::check(std::chrono::milliseconds timeout,
                                                                      std::chrono::milliseconds deadline)
{
    // run() gives up after 10 s by default. The idle timeout of 5 s lies below that, but the
    // default deadline of 30 s does not: a check that ended only at that deadline would show up as
    // not finished, and isValue() would be false.
    return AsyncTest::run(UpdateService::check(m_server->url(QString::fromLatin1(feedPath)), m_running,
                                               m_network.get(), timeout, deadline));
}

void tst_UpdateService::isNewer_data()
{
    QTest::addColumn<QString>("candidate");
    QTest::addColumn<QString>("current");
    QTest::addColumn<bool>("newer");

    // Only the first 24 characters go into the row name, because some inputs below run to 10,000
    // characters. The reason at the end keeps rows with the same cut-off text apart.
    const auto row = [](const QString &candidate, const QString &current, bool newer, const char *why) {
        QTest::addRow("%s vs %s: %s", qPrintable(candidate.left(24)), qPrintable(current.left(24)), why)
            << candidate << current << newer;
    };

    row(u"1.2.0"_s, u"1.1.9"_s, true, "second component above");
    row(u"1.10"_s, u"1.9"_s, true, "numbers, not text");
    row(u"2.0"_s, u"10.0"_s, false, "2 below 10");
    row(u"1.2"_s, u"1.2.0"_s, false, "missing components are 0");
    row(u"1.2.1"_s, u"1.2"_s, true, "third component above the implied 0");
    row(u"1.0.0.1"_s, u"1.0"_s, true, "any number of components");
    row(u"1.2.3-beta"_s, u"1.2.2"_s, false, "3-beta counts as 0");
    // 2 against 1 settles it, so the later piece "0-beta", which would count as 0, has no say.
    row(u"2.0.0-beta"_s, u"1.9"_s, true, "decided at the first component");
    row(u"v2.0"_s, u"1.0"_s, false, "v2 counts as 0");
    // Reads as 1.2, which is above 1.1. Were the empty piece counted as 0, it would be 1.0.2 and
    // lose.
    row(u"1..2"_s, u"1.1"_s, true, "empty piece dropped");
    row(u"+2"_s, u"1"_s, true, "leading plus accepted");
    row(u"1"_s, u"1.-1"_s, true, "-1 below the implied 0");
    row(u"1.0"_s, u"1.0"_s, false, "equal is never newer");
    row(QString(), u"0.0"_s, false, "empty candidate equals zeros");
    row(u"0.0.1"_s, QString(), true, "empty current is all zeros");
    row(u" 2.0"_s, u"1.0"_s, false, "leading space makes the first piece 0");
    // Goes with the row above: there, a candidate rejected as a whole would also give false. Here
    // 0 against -1 gives true, so the bad piece takes part in the comparison as 0.
    row(u" 2.0"_s, u"-1"_s, true, "that 0 still compares as a number");
    row(QString(), QString(), false, "both empty");
    row(u"..1.."_s, u"1"_s, false, "leading, trailing and doubled dots add nothing");
    row(u"2 "_s, u"1"_s, false, "nothing is trimmed");

    // Bounds of the signed 64-bit range.
    row(u"9223372036854775807"_s, u"9223372036854775806"_s, true, "largest value counts");
    // One past the largest signed 64-bit value. As 0 it beats -1; wrapped round to the smallest
    // value it would lose.
    row(u"9223372036854775808"_s, u"-1"_s, true, "overflow counts as 0");
    row(u"1.9223372036854775808"_s, u"1.-5"_s, true, "overflow in a later piece");
    row(u"-9223372036854775807"_s, u"-9223372036854775808"_s, true, "smallest value counts");
    // One below the smallest value. Wrapped round to the largest value it would beat 1; as 0 it
    // does not.
    row(u"-9223372036854775809"_s, u"1"_s, false, "negative overflow counts as 0");
    // Rules out clamping: held at the largest value the candidate would beat 0, but as 0 it is
    // equal and so not newer.
    row(u"99999999999999999999999"_s, u"0"_s, false, "far beyond the range");

    // Signs and digits.
    row(u"1.-"_s, u"1.-1"_s, true, "lone minus is 0");
    row(u"1.+"_s, u"1.0"_s, false, "lone plus is 0");
    row(u"1.-0"_s, u"1"_s, false, "-0 is 0");
    // Read as -1 this would be equal and give false; true shows that the piece became 0.
    row(u"+-1"_s, u"-1"_s, true, "two signs make the piece 0");
    row(u"--1"_s, u"-1"_s, true, "doubled minus makes the piece 0");
    row(u"1.007"_s, u"1.7"_s, false, "leading zeros allowed");
    // Read as octal, 010 would be 8 and lose to 9.
    row(u"1.010"_s, u"1.9"_s, true, "010 is ten");
    row(u"1.2a"_s, u"1.2"_s, false, "trailing letter makes the piece 0");
    // U+0663 is the Arabic-Indic digit three. Accepted as a digit it would make 1.3, which is
    // above 1.2; as 0 it makes 1.0.
    row(u"1.\u0663"_s, u"1.2"_s, false, "only ASCII digits count");
    row(u"1.\uff13"_s, u"1.0"_s, false, "fullwidth digit is not ASCII");
    // As hexadecimal the piece would be 16 and beat 1. The next row does the same for an exponent,
    // where 1e3 would be 1000.
    row(u"1.0x10"_s, u"1.1"_s, false, "no hexadecimal");
    row(u"1.1e3"_s, u"1.1"_s, false, "no exponent");

    // Very long inputs.
    QString manyOnes = u"1."_s.repeated(5000);
    // manyOnes holds 5000 ones and ends in a dot, so the digit added here becomes component 5001.
    row(manyOnes + u'2', manyOnes + u'1', true, "the last of 5001 components decides");
    row(manyOnes + u'1', manyOnes + u'1', false, "5001 equal components");
    // The closing dot of manyOnes adds no component, which leaves 5000 against 5003, and the three
    // extra ones are 0.
    row(manyOnes, manyOnes + u"0.0.0"_s, false, "trailing zero components");
    const QString hugePiece = u'1' + QString(9999, u'0');
    row(hugePiece, u"1"_s, false, "10,000-digit piece overflows to 0");
    // The current version counts as 0, so the first components tie at 0 and the 1 in second place
    // decides.
    row(u"0.1"_s, hugePiece, true, "10,000-digit current piece is 0 as well");
}

void tst_UpdateService::isNewer()
{
    QFETCH(QString, candidate);
    QFETCH(QString, current);
    QFETCH(bool, newer);
    QCOMPARE(UpdateService::isNewer(candidate, current), newer);
}

void tst_UpdateService::builtInAddresses()
{
    const auto feed = UpdateService::feedURL();
    QVERIFY(feed.isValid());
    QCOMPARE(feed.scheme(), u"https"_s);
    QCOMPARE(feed.path(), QString::fromLatin1(feedPath));
    QVERIFY(!feed.hasQuery());
    // What is left without the path must match the configured base character for character, so the
    // base has to be written without a trailing slash.
    QCOMPARE(feed.adjusted(QUrl::RemovePath).toString(), QString::fromUtf8(OSTREL_UPDATE_FEED_BASE));

    const auto store = UpdateService::fallbackStoreURL();
    QVERIFY(store.isValid());
    QCOMPARE(store.scheme(), u"https"_s);
    QCOMPARE(store.host(), QString::fromUtf8(OSTREL_STORE_WEB_HOST));
    QCOMPARE(store.path(), u"/search"_s);
    const QUrlQuery query(store);
    // Comparing decoded items means the app name may hold characters that are escaped in the URL.
    // The whole list is compared, so an additional query item fails as well.
    QCOMPARE(query.queryItems(QUrl::FullyDecoded),
             (QList<std::pair<QString, QString>> { { u"term"_s, AppIdentity::name() } }));
}

void tst_UpdateService::runningVersionIsTheBuilds()
{
    // The feed rows below assume the project's own version.
    QCOMPARE(AppIdentity::version(), QString::fromUtf8(OSTREL_VERSION));
    // Rows in feedContents_data() lean on this number: 1.0.1 has to be above it and 0.9.9 below
    // it. A new project version has to be checked against them.
    QCOMPARE(AppIdentity::version(), u"1.0.0"_s);
}

void tst_UpdateService::feedContents_data()
{
    QTest::addColumn<QByteArray>("feed");
    QTest::addColumn<bool>("hasUpdate");
    QTest::addColumn<QString>("notes");
    QTest::addColumn<QVariant>("downloadURL");
    QTest::addColumn<QVariant>("appStoreURL");

    const auto fallback = QVariant(UpdateService::fallbackStoreURL());
    const auto download = url(u"https://example.com/ostrel_9.0_amd64.deb"_s);
    const auto store = url(u"https://store.example.com/ostrel"_s);
    // The expected version is not a column: feedContents() reads it out of the feed itself.
    const auto update = [](const char *name, const char *feed, const QString &notes,
                           const QVariant &downloadURL, const QVariant &appStoreURL) {
        QTest::newRow(name) << QByteArray(feed) << true << notes << downloadURL << appStoreURL;
    };
    // A feed that yields no update leaves the remaining columns unused, because feedContents()
    // stops after checking hasUpdate.
    const auto nothing = [](const char *name, const QByteArray &feed) {
        QTest::newRow(name) << feed << false << QString() << absent() << absent();
    };

    update("only a version", R"({"version": "9.0"})", QString(), absent(), fallback);
    update("one patch above the running version", R"({"version": "1.0.1"})", QString(), absent(), fallback);
    update(
        "camel-case keys",
        R"({"version": "9.0", "notes": "Faster sync", "downloadUrl": "https://example.com/ostrel_9.0_amd64.deb",
               "appStoreUrl": "https://store.example.com/ostrel"})",
        u"Faster sync"_s, download, store);
    update(
        "snake-case keys",
        R"({"version": "9.0", "notes": "Faster sync", "download_url": "https://example.com/ostrel_9.0_amd64.deb",
               "app_store_url": "https://store.example.com/ostrel"})",
        u"Faster sync"_s, download, store);
    // Keys are matched by exact case, "downloadUrl" and not "downloadURL". The store address then
    // counts as missing, which is why the fallback appears.
    update(
        "capitalised keys match nothing",
        R"({"version": "9.0", "downloadURL": "https://example.com/a", "appStoreURL": "https://example.com/b"})",
        QString(), absent(), fallback);
    update("extra keys ignored", R"({"version": "9.0", "channel": "beta", "size": 12})", QString(), absent(),
           fallback);
    update("notes null", R"({"version": "9.0", "notes": null})", QString(), absent(), fallback);
    update("download null", R"({"version": "9.0", "downloadUrl": null})", QString(), absent(), fallback);
    // Null is treated like a missing key and brings the fallback. The two rows after it show the
    // contrast: a string that is present but unusable leaves no store address at all.
    update("store null gives the fallback", R"({"version": "9.0", "appStoreUrl": null})", QString(), absent(),
           fallback);
    update("empty store address suppresses the fallback", R"({"version": "9.0", "appStoreUrl": ""})",
           QString(), absent(), absent());
    update("unparsable store address suppresses the fallback",
           R"({"version": "9.0", "appStoreUrl": "https://exa mple.com/"})", QString(), absent(), absent());
    update("empty download address", R"({"version": "9.0", "downloadUrl": ""})", QString(), absent(),
           fallback);
    update("unparsable download address", R"({"version": "9.0", "downloadUrl": "http://[::1"})", QString(),
           absent(), fallback);
    // An unusable address costs the update its address and nothing more; the new version is still
    // reported.
    update("file: download address dropped", R"({"version": "9.0", "downloadUrl": "file:///etc/passwd"})",
           QString(), absent(), fallback);
    // The j delimiter is needed because the text contains a closing parenthesis followed by a
    // quote, which would end a plain raw string.
    update("javascript: download address dropped",
           R"j({"version": "9.0", "downloadUrl": "javascript:alert(1)"})j", QString(), absent(), fallback);
    update("relative download address dropped",
           R"({"version": "9.0", "downloadUrl": "/downloads/ostrel_9.0_amd64.deb"})", QString(), absent(),
           fallback);
    // A store address with a scheme other than http or https is handled like an unparsable one:
    // the key was present, so the fallback stays away.
    update("custom-scheme store address dropped, no fallback",
           R"({"version": "9.0", "appStoreUrl": "appstream://io.ostrel.Ostrel"})", QString(), absent(),
           absent());
    update("plain http kept", R"({"version": "9.0", "downloadUrl": "http://example.com/o.deb"})", QString(),
           url(u"http://example.com/o.deb"_s), fallback);
    // The trailing space must survive into the version. The 9 beats the running 1 at the first
    // component, so "0-rc1 " is not needed for the decision. Empty notes compare equal to the null
    // QString expected here.
    update("version kept as given", R"({"version": "9.0-rc1 ", "notes": ""})", QString(), absent(), fallback);

    const QByteArray running = AppIdentity::version().toUtf8();
    // The raw strings around the version supply its quotes, giving {"version": "1.0.0"} for a
    // running 1.0.0.
    nothing("same version as running", R"({"version": ")" + running + R"("})");
    nothing("same version with a trailing .0", R"({"version": ")" + running + R"(.0"})");
    nothing("older version", R"({"version": "0.9.9"})");
    // A known key with a value of the wrong type discards the whole feed, although 9.0 would be
    // newer. Null, in the rows above, does not.
    nothing("notes as a number", R"({"version": "9.0", "notes": 3})");
    nothing("version as a number", R"({"version": 9})");
    nothing("version missing", R"({"notes": "hi"})");
    nothing("version null", R"({"version": null})");
    nothing("download address as an object", R"({"version": "9.0", "downloadUrl": {}})");
    nothing("store address as a Boolean", R"({"version": "9.0", "appStoreUrl": true})");
    nothing("not an object", R"(["9.0"])");
    nothing("malformed JSON", R"({"version": "9.0")");
    nothing("empty body", QByteArray());
}

void tst_UpdateService::feedContents()
{
    QFETCH(QByteArray, feed);
    QFETCH(bool, hasUpdate);
    QFETCH(QString, notes);
    QFETCH(QVariant, downloadURL);
    QFETCH(QVariant, appStoreURL);
    m_server->setRoute(feedPath, ScriptedResponse::json(feed));

    const auto outcome = check();

    // This holds for malformed feeds too: they must come back as "no update" and not as a thrown
    // error.
    QVERIFY2(outcome.isValue(), qPrintable(outcome.error));
    const auto &update = *outcome.value;
    QCOMPARE(update.has_value(), hasUpdate);
    if (!hasUpdate)
        return;
    // Parsed separately with Qt's own JSON classes, so the expectation is the exact text in the
    // feed, such as "9.0-rc1 " with its space.
    const auto version = QJsonDocument::fromJson(feed).object().value(u"version").toString();
    QCOMPARE(update->version, version);
    QCOMPARE(update->id(), version);
    QCOMPARE(update->notes, notes);
    QCOMPARE(fromOptional(update->downloadURL), downloadURL);
    QCOMPARE(fromOptional(update->appStoreURL), appStoreURL);
}

void tst_UpdateService::comparedWithTheVersionHandedIn_data()
{
    QTest::addColumn<QString>("running");
    QTest::addColumn<QByteArray>("feed");
    QTest::addColumn<bool>("hasUpdate");

    // Not the build's version: the check compares with the value it is given.
    QTest::newRow("same as the given version") << u"9.0"_s << QByteArray(R"({"version": "9.0"})") << false;
    // 10 against 9 decides at the first component; compared as text, "9.9" would be the larger.
    QTest::newRow("older than the given version") << u"10"_s << QByteArray(R"({"version": "9.9"})") << false;
    QTest::newRow("newer than the given version")
        << u"9.0"_s << QByteArray(R"({"version": "9.0.1"})") << true;
    // The piece "0 beta" counts as 0, so this compares 2.1 with 2.0.
    QTest::newRow("given version with a word")
        << u"2.0 beta"_s << QByteArray(R"({"version": "2.1"})") << true;
}

void tst_UpdateService::comparedWithTheVersionHandedIn()
{
    QFETCH(QString, running);
    QFETCH(QByteArray, feed);
    QFETCH(bool, hasUpdate);
    m_server->setRoute(feedPath, ScriptedResponse::json(feed));
    // Has to be set before check(), which passes m_running on. init() puts the build's version
    // back for the next row.
    m_running = running;

    const auto outcome = check();

    QVERIFY2(outcome.isValue(), qPrintable(outcome.error));
    QCOMPARE(outcome.value->has_value(), hasUpdate);
}

void tst_UpdateService::failedFetchesYieldNothing_data()
{
    QTest::addColumn<ScriptedResponse>("response");
    const QByteArray newer = R"({"version": "9.0"})";

    // A newer feed under a failing status proves the body is not used.
    QTest::newRow("304") << ScriptedResponse::json(QByteArray(), 304);
    QTest::newRow("404") << ScriptedResponse::json(newer, 404);
    QTest::newRow("500") << ScriptedResponse::json(newer, 500);
    // 199 and 300 are the direct neighbours of the 2xx range on either side.
    QTest::newRow("199") << ScriptedResponse::json(newer, 199);
    QTest::newRow("300") << ScriptedResponse::json(newer, 300);

    ScriptedResponse silent;
    silent.neverAnswer = true;
    QTest::newRow("never answers") << silent;

    // The pause of 5 s is far longer than the 400 ms idle timeout used by the test, so the fetch
    // gives up while the rest is outstanding.
    auto stalled = ScriptedResponse::json(newer);
    stalled.stallAfterBytes = 4;
    stalled.stallDuration = 5s;
    QTest::newRow("stalls mid-body") << stalled;

    auto cut = ScriptedResponse::json(newer);
    cut.closeMidBody = true;
    QTest::newRow("closed mid-body") << cut;

    ScriptedResponse garbage;
    garbage.rawBytes = "SSH-2.0-OpenSSH_9.2\r\n";
    QTest::newRow("garbage, not HTTP") << garbage;
}

void tst_UpdateService::failedFetchesYieldNothing()
{
    QFETCH(ScriptedResponse, response);
    m_server->setRoute(feedPath, response);

    // Only the idle timeout is shortened. It ends the silent and stalled rows after about 400 ms,
    // long before the default deadline of 30 s.
    const auto outcome = check(400ms);

    QVERIFY2(outcome.isValue(), qPrintable(outcome.error));
    QVERIFY(!outcome.value->has_value());
    // Qt itself resends a request whose connection brought back no answer at all.
    QVERIFY(m_server->requestCount(feedPath) >= 1);
}

void tst_UpdateService::boundedFeeds_data()
{
    QTest::addColumn<ScriptedResponse>("response");
    QTest::addColumn<bool>("found");
    // The row names below say 1 MiB while their sizes come from the constant. Pinning the value
    // here keeps the two in step.
    QCOMPARE(UpdateService::maxFeedBytes, qsizetype(1024 * 1024));
    QCOMPARE(UpdateService::defaultDeadline, 30s);

    // A newer feed padded with spaces to a given size: only its size decides.
    const auto feedOfSize = [](qsizetype size) {
        // The spaces go in right after the opening brace, where JSON allows whitespace, so the
        // feed stays valid at any size. The bare feed is 18 bytes, so 1,048,558 spaces bring it to
        // 1 MiB; a size below 18 would not work.
        QByteArray feed = R"({"version": "9.0"})";
        feed.insert(1, QByteArray(size - feed.size(), ' '));
        return feed;
    };
    // The limit is inclusive: a feed of exactly maxFeedBytes is accepted, and the next row, one
    // byte longer, is not.
    QTest::newRow("exactly 1 MiB") << ScriptedResponse::json(feedOfSize(UpdateService::maxFeedBytes)) << true;
    QTest::newRow("one byte past 1 MiB")
        << ScriptedResponse::json(feedOfSize(UpdateService::maxFeedBytes + 1)) << false;
    // Runs of spaces shrink to very little under gzip, so the limit has to count the inflated
    // bytes, not those received.
    QTest::newRow("gzip inflating past 1 MiB")
        << ScriptedResponse::gzipped(feedOfSize(4 * UpdateService::maxFeedBytes)) << false;

    // The notes string is opened and then filled for as long as the connection lasts, so the fetch
    // has to be ended by a bound on the client's side.
    auto endless = ScriptedResponse::json(R"({"version": "9.0", "notes": ")");
    endless.repeatForever = QByteArray(4096, 'n');
    QTest::newRow("endless feed") << endless << false;

    // 18 bytes at one per 40 ms take roughly 700 ms, which is past the 400 ms deadline, while a
    // gap of 40 ms stays far below the idle timeout of 5 s.
    auto trickled = ScriptedResponse::json(R"({"version": "9.0"})");
    trickled.chunkSize = 1;
    trickled.chunkInterval = 40ms;
    QTest::newRow("trickled feed") << trickled << false;

    auto badGzip = ScriptedResponse::gzipped(R"({"version": "9.0"})");
    // A gzip stream ends in a 4-byte CRC-32 and a 4-byte length, so the eighth byte from the end
    // is the first of the checksum. Inverting it guarantees a different value and leaves the
    // compressed data as it was.
    badGzip.body[badGzip.body.size() - 8] = char(~badGzip.body.at(badGzip.body.size() - 8));
    QTest::newRow("gzip with a bad checksum") << badGzip << false;
    // The counterpart to the row above: the same feed with its checksum intact is accepted, so
    // gzip as such is not what fails there.
    QTest::newRow("good gzip") << ScriptedResponse::gzipped(R"({"version": "9.0"})") << true;
}

void tst_UpdateService::boundedFeeds()
{
    QFETCH(ScriptedResponse, response);
    QFETCH(bool, found);
    m_server->setRoute(feedPath, response);

    // Idle timeout 5 s, deadline 400 ms: only the deadline can end the trickled feed early.
    const auto outcome = check(5s, 400ms);

    QVERIFY2(outcome.isValue(), qPrintable(outcome.error));
    QCOMPARE(outcome.value->has_value(), found);
    if (found)
        QCOMPARE((*outcome.value)->version, u"9.0"_s);
}

void tst_UpdateService::refusedConnectionYieldsNothing()
{
    const QUrl feed(u"http://127.0.0.1:%1/apps/ostrel/appcast.json"_s.arg(TestHttpServer::unusedPort()));

    // Goes past the check() helper because the address must not be that of m_server, which is
    // listening.
    const auto outcome = AsyncTest::run(UpdateService::check(feed, m_running, m_network.get(), 400ms));

    QVERIFY2(outcome.isValue(), qPrintable(outcome.error));
    QVERIFY(!outcome.value->has_value());
}

void tst_UpdateService::redirectToTheFeedIsFollowed()
{
    // Two hops with different status codes, 301 and then 307, so following a single redirect is
    // not enough to reach the feed.
    m_server->setRoute(feedPath, ScriptedResponse::redirect("/moved/appcast.json", 301));
    m_server->setRoute("/moved/appcast.json", ScriptedResponse::redirect("/final/appcast.json", 307));
    m_server->setRoute("/final/appcast.json", ScriptedResponse::json(R"({"version": "9.0"})"));

    auto outcome = check();
    QVERIFY2(outcome.isValue(), qPrintable(outcome.error));
    QVERIFY(outcome.value->has_value());
    QCOMPARE((*outcome.value)->version, u"9.0"_s);

    // The same chain ending in 404 yields nothing.
    m_server->setRoute("/final/appcast.json", ScriptedResponse::json(R"({"version": "9.0"})", 404));
    outcome = check();
    QVERIFY2(outcome.isValue(), qPrintable(outcome.error));
    QVERIFY(!outcome.value->has_value());
    // One request from each check: the second went to the end of the chain again and met the 404
    // there.
    QCOMPARE(m_server->requestCount("/final/appcast.json"), 2);
}

void tst_UpdateService::everyCheckBypassesTheCache()
{
    // A cache that would happily answer for an hour: the second check must still reach
    // the server and see that the release was withdrawn.
    QTemporaryDir cacheDir;
    QVERIFY(cacheDir.isValid());
    // setCache() hands the cache over to the network manager, which deletes it; that is why no
    // smart pointer holds it here.
    auto *cache = new QNetworkDiskCache;
    cache->setCacheDirectory(cacheDir.path());
    m_network->setCache(cache);
    auto cacheable = ScriptedResponse::json(R"({"version": "9.0"})");
    cacheable.headers.append(std::pair<QByteArray, QByteArray>("Cache-Control", "public, max-age=3600"));
    // The order matters: the first request gets 9.0, cacheable for an hour, and the second gets
    // 0.1. A second check served from the cache would still report 9.0.
    m_server->enqueue(feedPath, cacheable);
    m_server->enqueue(feedPath, ScriptedResponse::json(R"({"version": "0.1"})"));

    const auto first = check();
    const auto second = check();

    QVERIFY2(first.isValue() && first.value->has_value(), qPrintable(first.error));
    QVERIFY2(second.isValue(), qPrintable(second.error));
    QVERIFY(!second.value->has_value());
    // Both answers came from the server, which also shows that the second result was not a failed
    // fetch.
    QCOMPARE(m_server->requestCount(feedPath), 2);
}

void tst_UpdateService::invalidFeedAddressSendsNothing_data()
{
    QTest::addColumn<QUrl>("feed");
    QTest::newRow("empty") << QUrl();
    QTest::newRow("does not parse") << QUrl(u"http://[::1"_s, QUrl::StrictMode);
}

void tst_UpdateService::invalidFeedAddressSendsNothing()
{
    QFETCH(QUrl, feed);
    // Guards the rows themselves: an address that turned out to be usable would make the checks
    // below meaningless.
    QVERIFY(!feed.isValid() || feed.isEmpty());

    const auto outcome = AsyncTest::run(UpdateService::check(feed, m_running, m_network.get()));

    QVERIFY2(outcome.isValue(), qPrintable(outcome.error));
    QVERIFY(!outcome.value->has_value());
    // Replies are children of their manager until they are deleted, so this shows that none is
    // left there. The request count of m_server would prove nothing, as these addresses do not
    // lead to it.
    QCOMPARE(m_network->findChildren<QNetworkReply *>().size(), 0);
}

void tst_UpdateService::requestOnTheWire()
{
    m_server->setRoute(feedPath, ScriptedResponse::json(R"({"version": "9.0"})"));

    QVERIFY(check().isValue());

    QCOMPARE(m_server->requests().size(), 1);
    const auto request = m_server->requests().first();
    QCOMPARE(request.method, "GET");
    QCOMPARE(request.path, feedPath);
    // header() is expected to give an empty value here, so the request carries no Accept
    // preference of its own.
    QCOMPARE(request.header("Accept"), QByteArray());
    // Bypassing the local cache also tells caches on the way not to answer for the origin.
    QCOMPARE(request.header("Cache-Control"), "no-cache");
    // An allowlist, so that a header added later, by the service or by Qt, fails until it is
    // entered here. Names are in lower case because header names ignore case and the loop lowers
    // them before the lookup.
    const QSet<QByteArray> allowed { "host",       "connection",    "accept-encoding", "accept-language",
                                     "user-agent", "cache-control", "pragma" };
    for (const auto &[name, value] : request.headers)
        QVERIFY2(allowed.contains(name.toLower()), name + ": " + value);
}

void tst_UpdateService::downloadTarget_data()
{
    QTest::addColumn<QVariant>("downloadURL");
    QTest::addColumn<QVariant>("appStoreURL");
    QTest::addColumn<QVariant>("target");
    const auto download = url(u"https://example.com/ostrel.tar.gz"_s);
    const auto store = url(u"https://store.example.com/o"_s);
    // With both addresses present the download wins; the store is the second choice.
    QTest::newRow("both: the download") << download << store << download;
    QTest::newRow("store only") << absent() << store << store;
    QTest::newRow("download only") << download << absent() << download;
    QTest::newRow("neither") << absent() << absent() << absent();
}

void tst_UpdateService::downloadTarget()
{
    QFETCH(QVariant, downloadURL);
    QFETCH(QVariant, appStoreURL);
    QFETCH(QVariant, target);
    AppUpdate update;
    update.version = u"9.0"_s;
    // The optional is left unset for absent(). Assigning toUrl() regardless would store an empty
    // URL, and the optional would then count as set.
    if (downloadURL.isValid())
        update.downloadURL = downloadURL.toUrl();
    if (appStoreURL.isValid())
        update.appStoreURL = appStoreURL.toUrl();
    QCOMPARE(fromOptional(update.downloadTarget()), target);
}

// Creates a QCoreApplication, which supplies the event loop that the checks need without requiring
// a display.
QTEST_GUILESS_MAIN(tst_UpdateService)
#include "tst_updateservice.moc"
