/*
 * Feeds WebDavScanner scripted server answers and checks what it counts, skips, notes or reports
 * as an error. A test describes a tree as Routes, install() queues each answer under its address
 * in a FakeNetworkManager, and walk() runs one scanner to its end and returns the result with the
 * error text, which is empty for a completed walk. The data-driven tests split by outcome: walks
 * that complete, perhaps with a note, and walks that fail with a reason. A last group talks to
 * TestHttpServer over real sockets instead.
 */
#include "FakeNetworkManager.h"
#include "TestHttpServer.h"
#include "WebDavScanner.h"

#include <QSignalSpy>
#include <QTest>

#include <limits>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString base = u"http://127.0.0.1:8080/dav/"_s;
constexpr qint64 nov1994 = 784111777000; // Sun, 06 Nov 1994 08:49:37 GMT

// One member of a PROPFIND answer. A collection carries neither size nor date, so both arguments
// are ignored for it. The href and the extra properties go in as raw XML, which lets a test choose
// percent-encoding, host spelling and relative forms itself.
QByteArray entry(const QByteArray &href, bool collection, qint64 size = 0, const QByteArray &extra = {},
                 const QByteArray &date = "Sun, 06 Nov 1994 08:49:37 GMT")
{
    return "<d:response><d:href>" + href + "</d:href><d:propstat><d:prop>"
        + (collection ? QByteArray("<d:resourcetype><d:collection/></d:resourcetype>")
                      : "<d:resourcetype/><d:getcontentlength>" + QByteArray::number(size)
                   + "</d:getcontentlength><d:getlastmodified>" + date + "</d:getlastmodified>")
        + extra + "</d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>";
}

QByteArray multistatus(const QByteArray &entries)
{
    return R"(<?xml version="1.0" encoding="utf-8"?><d:multistatus xmlns:d="DAV:">)" + entries
        + "</d:multistatus>";
}

FakeAnswer listing(const QByteArray &entries)
{
    FakeAnswer answer;
    answer.status = 207;
    answer.headers = { { "Content-Type", "application/xml; charset=utf-8" } };
    answer.body = multistatus(entries);
    return answer;
}

FakeAnswer status(int code, HeaderList headers = {})
{
    FakeAnswer answer;
    answer.status = code;
    answer.headers = std::move(headers);
    return answer;
}

FakeAnswer dropped()
{
    return FakeAnswer::failure(QNetworkReply::RemoteHostClosedError, u"Connection closed"_s);
}

// The answers one collection (a path below /dav/) gets, in order; the last keeps answering.
struct Route
{
    // Relative to the top and already percent-encoded, such as "Caf%C3%A9%20x/"; empty stands for
    // the top itself.
    QByteArray path;
    QList<FakeAnswer> answers;
};
using Routes = QList<Route>;

// Copied out of the scanner, which is gone when walk() returns.
struct Outcome
{
    WebDavScan scan;
    QString error;
};

// Basic login joins user and password with a colon, and this password has one of its own, so
// overSockets() expects "me:pa:ss" encoded whole. The same text is searched for in notes and
// errors, where it must not turn up.
WebDavSettings settings(const QString &url = base)
{
    WebDavSettings settings;
    settings.url = QUrl(url);
    settings.user = u"me"_s;
    settings.password = u"pa:ss"_s;
    settings.answerTimeout = 5s;
    return settings;
}

// Answers for one address are queued in list order, so { status(503), inA } fails the first
// request and answers the second. The url has to be the one the scanner is given, or requests and
// answers do not meet.
void install(FakeNetworkManager *network, const Routes &routes, const QString &url = base)
{
    for (const Route &route : routes)
        for (const FakeAnswer &answer : route.answers)
            network->enqueue(QUrl(url + QString::fromLatin1(route.path)), answer);
}

Outcome walk(QNetworkAccessManager *network, const WebDavSettings &settings,
             int listLimit = FolderScanner::defaultListLimit)
{
    WebDavScanner scanner(settings, QDateTime::currentDateTime(), network, listLimit);
    QSignalSpy finished(&scanner, &WebDavScanner::finished);
    scanner.start();
    // The signal may already have been emitted inside start(), and wait() only answers to a
    // further one, so the spy is looked at first. The 20 seconds turn a walk that hangs into an
    // error text.
    if (finished.isEmpty() && !finished.wait(20'000))
        return { {}, u"the walk did not finish"_s };
    return { scanner.result(), scanner.error() };
}

} // namespace

Q_DECLARE_METATYPE(Routes)
Q_DECLARE_METATYPE(WebDavSettings)

// The walk's answers to what servers send, in-process through a fake network; the last tests
// go through real sockets for what only they show.
class tst_WebDavScanner : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Three files count: a.txt with 10 bytes, b.txt with 20 and s.txt with 5, 35 together. The
    // grandchild c.txt with its 30 bytes stays out, because a listing is taken to cover one level
    // only.
    void walksLevelByLevel()
    {
        FakeNetworkManager network;
        install(&network,
                { { "",
                    { listing(entry("/dav/", true, 0,
                                    "<d:quota-used-bytes>2000000</d:quota-used-bytes>"
                                    "<d:quota-available-bytes>8000000</d:quota-available-bytes>")
                              + entry("/dav/a.txt", false, 10) + entry("/dav/Caf%C3%A9%20x/", true)
                              + entry("/dav/Shared/", true) + entry("/dav/Refused/", true)) } },
                  { "Caf%C3%A9%20x/",
                    { listing(entry("/dav/Caf%C3%A9%20x/", true)
                              + entry("/dav/Caf%C3%A9%20x/b.txt", false, 20)
                              // A server that lists a grandchild too: not taken from here.
                              + entry("/dav/Caf%C3%A9%20x/deeper/c.txt", false, 30)) } },
                  { "Shared/", { listing(entry("/dav/Shared/s.txt", false, 5)) } },
                  { "Refused/", { status(403) } } });

        const Outcome outcome = walk(&network, settings());
        QVERIFY2(outcome.error.isEmpty(), qPrintable(outcome.error));
        const WebDavScan &result = outcome.scan;
        QCOMPARE(result.scan.fileCount, 3);
        QCOMPARE(result.scan.totalBytes, 35);
        QCOMPARE(result.scan.sharedCount, 1);
        // The 403 for Refused/ skips that one collection, and the notes checked below stay empty.
        // A server error in the same place would leave a note, as in completedWalks_data().
        QCOMPARE(result.scan.skippedCount, 1);
        QCOMPARE(result.scan.rootName, u"dav"_s);
        QCOMPARE(result.quota.usedBytes, 2'000'000);
        // Used plus available: 2,000,000 + 8,000,000.
        QCOMPARE(result.quota.totalBytes, 10'000'000);
        QVERIFY2(result.notes.isEmpty(), qPrintable(result.notes.join(u'\n')));
        QCOMPARE(result.scan.newest.size(), 3);
        QCOMPARE(result.scan.newestShared.first().path, u"Shared/s.txt"_s);
        QCOMPARE(result.scan.buckets.first().name, u"Caf\u00e9 x"_s);

        QStringList paths;
        for (const QNetworkRequest &request : network.requests()) {
            QCOMPARE(request.attribute(QNetworkRequest::CustomVerbAttribute).toByteArray(), "PROPFIND");
            QCOMPARE(request.rawHeader("Depth"), "1");
            // The password goes only where a server asks for it.
            QVERIFY(!request.hasRawHeader("Authorization"));
            paths.append(request.url().path(QUrl::FullyEncoded));
        }
        // The order in which siblings are asked for is left open. Each address must appear exactly
        // once, and deeper/ not at all.
        paths.sort();
        QCOMPARE(
            paths,
            (QStringList { u"/dav/"_s, u"/dav/Caf%C3%A9%20x/"_s, u"/dav/Refused/"_s, u"/dav/Shared/"_s }));
    }

    // The rows must end without an error. Trouble with one child costs that child alone: it is
    // counted as skipped or mentioned in a note, and its sibling is still listed.
    void completedWalks_data()
    {
        QTest::addColumn<Routes>("routes");
        QTest::addColumn<WebDavSettings>("config");
        QTest::addColumn<qint64>("files");
        QTest::addColumn<qint64>("skipped");
        QTest::addColumn<QString>("note"); // empty: none
        QTest::addColumn<QStringList>("requestCounts"); // "path=count"

        const FakeAnswer top
            = listing(entry("/dav/", true) + entry("/dav/A/", true) + entry("/dav/B/", true));
        const FakeAnswer inB = listing(entry("/dav/B/", true) + entry("/dav/B/b.txt", false, 7));
        const FakeAnswer inA = listing(entry("/dav/A/", true) + entry("/dav/A/a.txt", false, 3));

        // A/ has a single answer that keeps repeating, so the retry meets the same 500. One file
        // from B/ and one skipped collection remain.
        QTest::newRow("a server error for one child: retried once, then skipped")
            << Routes { { "", { top } }, { "A/", { status(500) } }, { "B/", { inB } } } << settings()
            << qint64(1) << qint64(1) << u"skipped 1 collection(s) the server could not list"_s
            << QStringList { u"A/=2"_s, u"B/=1"_s };
        QTest::newRow("a dropped connection for one child: retried once, then skipped")
            << Routes { { "", { top } }, { "A/", { dropped() } }, { "B/", { inB } } } << settings()
            << qint64(1) << qint64(1) << u"/dav/A/ (Connection closed)"_s << QStringList { u"A/=2"_s };
        // Content-Length promises 100 bytes more than the body holds, so the listing ends early
        // although the XML in it is complete.
        FakeAnswer cut = inA;
        cut.headers.append(
            std::pair<QByteArray, QByteArray>("Content-Length", QByteArray::number(cut.body.size() + 100)));
        QTest::newRow("a listing cut short: retried once, then skipped")
            << Routes { { "", { top } }, { "A/", { cut } }, { "B/", { inB } } } << settings() << qint64(1)
            << qint64(1) << u"cut short"_s << QStringList { u"A/=2"_s };
        QTest::newRow("a server error that passes: the retry lists it")
            << Routes { { "", { top } }, { "A/", { status(503), inA } }, { "B/", { inB } } } << settings()
            << qint64(2) << qint64(0) << QString() << QStringList { u"A/=2"_s };

        // Three files at the top and d.txt in A/ make four, although the hrefs name localhost,
        // [::1] and cloud.example while the walk asks 127.0.0.1. The request for A/ still goes to
        // the configured address, where its route is installed.
        QTest::newRow("full hrefs with another spelling of the host")
            << Routes { { "",
                          { listing(entry("http://localhost:8080/dav/", true)
                                    + entry("HTTP://LOCALHOST:8080/dav/a.txt", false, 1)
                                    + entry("http://[::1]:8080/dav/b.txt", false, 1)
                                    + entry("http://cloud.example/dav/c.txt", false, 1)
                                    + entry("http://localhost:8080/dav/A/", true)) } },
                        { "A/", { listing(entry("http://Localhost:8080/dav/A/d.txt", false, 1)) } } }
            << settings() << qint64(4) << qint64(0) << QString() << QStringList {};
        QTest::newRow("the default port written out")
            << Routes { { "", { listing(entry("https://cloud.example:443/dav/a.txt", false, 1)) } } }
            << settings(u"https://CLOUD.example/dav/"_s) << qint64(1) << qint64(0) << QString()
            << QStringList {};
        // b.txt names the same host on another port and c.txt another path. Both are left out,
        // only a.txt counts, and the note quotes the first of them.
        QTest::newRow("some entries elsewhere: left out and noted")
            << Routes { { "",
                          { listing(entry("/dav/a.txt", false, 1)
                                    + entry("http://127.0.0.1:9999/dav/b.txt", false, 1)
                                    + entry("/other/c.txt", false, 1)) } } }
            << settings() << qint64(1) << qint64(0)
            << u"left out 2 entries whose hrefs lie outside the collection or cannot be used, such as "
               u"\"http://127.0.0.1:9999/dav/b.txt\""_s
            << QStringList {};

        // a/b/up is a link to a/: the server lists it with a/'s entries, and so on below it.
        const FakeAnswer loopTop = listing(entry("/dav/a/", true) + entry("/dav/top.txt", false, 1));
        // Relative hrefs resolve against the collection being listed, so the same text can be
        // served for a/ and for a/b/up/.
        const QByteArray aEntries = entry("b/", true) + entry("f.txt", false, 2);
        // a/b/up/ has to be asked once, because only its listing shows that it repeats that of a/
        // above it. Its f.txt is not counted again, which leaves top.txt and a/f.txt, and
        // a/b/up/b/ is never asked for.
        QTest::newRow("a link loop is listed once")
            << Routes { { "", { loopTop } },
                        { "a/", { listing(aEntries) } },
                        { "a/b/", { listing(entry("up/", true)) } },
                        { "a/b/up/", { listing(aEntries) } },
                        { "a/b/up/b/", { listing(entry("up/", true)) } } }
            << settings() << qint64(2) << qint64(0)
            << u"(a link loop), such as http://127.0.0.1:8080/dav/a/b/up/"_s
            << QStringList { u"a/b/up/=1"_s, u"a/b/up/b/=0"_s };
        // Two folders holding the same thing are no loop.
        QTest::newRow("twins are walked both")
            << Routes { { "", { listing(entry("/dav/x/", true) + entry("/dav/y/", true)) } },
                        { "x/", { listing(entry("f.txt", false, 2)) } },
                        { "y/", { listing(entry("f.txt", false, 2)) } } }
            << settings() << qint64(2) << qint64(0) << QString() << QStringList {};

        WebDavSettings fewRequests = settings();
        // One request for the top and one for a child use up the bound, so one file is found and
        // the other child is never asked.
        fewRequests.maxRequests = 2;
        QTest::newRow("the request bound")
            << Routes { { "", { top } }, { "A/", { inA } }, { "B/", { inB } } } << fewRequests << qint64(1)
            << qint64(0) << u"stopped after 2 requests (--webdav-max-requests)"_s << QStringList {};
        WebDavSettings shortQueue = settings();
        shortQueue.maxPendingBytes = 150;
        QTest::newRow("the bound on collections waiting to be listed")
            << Routes { { "", { top } }, { "A/", { inA } }, { "B/", { inB } } } << shortQueue << qint64(1)
            << qint64(0) << u"(150 bytes of names): 1 collections were not listed"_s << QStringList {};

        // Used and available are each 2^63 - 1, and their sum of 2^64 - 2 does not fit into
        // qint64. The walk must complete all the same and report no quota.
        const QByteArray maxText = QByteArray::number(std::numeric_limits<qint64>::max());
        QTest::newRow("quota at the 64-bit limit")
            << Routes { { "",
                          { listing(entry("/dav/", true, 0,
                                          "<d:quota-used-bytes>" + maxText
                                              + "</d:quota-used-bytes>"
                                                "<d:quota-available-bytes>"
                                              + maxText + "</d:quota-available-bytes>")
                                    + entry("/dav/a.txt", false, 5)) } } }
            << settings() << qint64(1) << qint64(0) << QString() << QStringList {};
    }

    void completedWalks()
    {
        QFETCH(Routes, routes);
        QFETCH(WebDavSettings, config);
        QFETCH(qint64, files);
        QFETCH(qint64, skipped);
        QFETCH(QString, note);
        QFETCH(QStringList, requestCounts);

        FakeNetworkManager network;
        const QString url = config.url.toString();
        install(&network, routes, url);
        const Outcome outcome = walk(&network, config);
        QVERIFY2(outcome.error.isEmpty(), qPrintable(outcome.error));
        QCOMPARE(outcome.scan.scan.fileCount, files);
        QCOMPARE(outcome.scan.scan.skippedCount, skipped);
        const QString notes = outcome.scan.notes.join(u'\n');
        // An empty note demands that there be none at all; otherwise exactly one note must contain
        // the text, so an unexpected second one fails the row.
        if (note.isEmpty())
            QVERIFY2(notes.isEmpty(), qPrintable(notes));
        else
            QVERIFY2(outcome.scan.notes.size() == 1 && notes.contains(note), qPrintable(notes));
        QVERIFY(!notes.contains(u"pa:ss"_s));
        // "A/=2" means that A/, appended to the top address, was requested twice.
        for (const QString &count : requestCounts) {
            const QStringList parts = count.split(u'=');
            QCOMPARE(network.requestCount(QUrl(url + parts[0])), parts[1].toInt());
        }
        // None reports a quota; one whose sum does not fit is not one either.
        QCOMPARE(outcome.scan.quota.totalBytes, 0);
    }

    // Troubles that end the whole walk. What would only skip a child, such as a 403, a 500 or a
    // dropped connection, is fatal at the top, since without that listing there is nothing to
    // walk. Bad logins, refused connections, broken XML and answers that never complete are fatal
    // in a child too.
    void failedWalks_data()
    {
        QTest::addColumn<Routes>("routes");
        QTest::addColumn<WebDavSettings>("config");
        QTest::addColumn<QString>("reason");

        const FakeAnswer good = listing(entry("/dav/Sub/", true));
        FakeAnswer broken = listing(entry("/dav/x", false));
        // Cuts the 16 bytes of </d:multistatus> and four more, so the text ends in "</d:respo".
        broken.body.chop(20);
        FakeAnswer html = status(200);
        html.body = "<html>Welcome</html>";
        // 4000 spaces are well-formed inside the multistatus element, so only the bound of 2000
        // bytes set in small can object to the body.
        FakeAnswer huge = listing(QByteArray(4000, ' '));
        FakeAnswer dtd = listing({});
        dtd.body
            = R"(<?xml version="1.0"?><!DOCTYPE d:multistatus [<!ENTITY x SYSTEM "file:///etc/passwd">]>)"
              R"(<d:multistatus xmlns:d="DAV:"/>)";
        FakeAnswer deep = listing({});
        // 100,000 elements are opened and none is closed. The depth limit has to stop the parser
        // before the missing end tags would.
        deep.body = R"(<d:multistatus xmlns:d="DAV:"><d:response>)" + QByteArray("<x>").repeated(100000);
        FakeAnswer cut = good;
        cut.headers.append(std::pair<QByteArray, QByteArray>("Content-Length", "99999"));
        const HeaderList basic { { "WWW-Authenticate", R"(Basic realm="dav")" } };

        const WebDavSettings plain = settings();
        WebDavSettings small = settings();
        small.maxResponseBytes = 2000;
        WebDavSettings impatient = settings();
        impatient.answerTimeout = 200ms;
        WebDavSettings hurried = settings();
        hurried.walkTimeout = 300ms;

        // The 401 keeps coming after the login was given, which is how a wrong password shows. The
        // scheme comes from the WWW-Authenticate header.
        QTest::newRow("wrong password")
            << Routes { { "", { status(401, basic) } } } << plain
            << u"refused the user name or password (HTTP 401, it asks for Basic)"_s;
        // No WWW-Authenticate header this time, so the reason names no scheme. Unlike a 403 or 500
        // below the top, a 401 there ends the walk.
        QTest::newRow("wrong password below the top")
            << Routes { { "", { good } }, { "Sub/", { status(401) } } } << plain
            << u"refused the user name or password (HTTP 401)"_s;
        QTest::newRow("top forbidden")
            << Routes { { "", { status(403) } } } << plain << u"answered HTTP 403"_s;
        QTest::newRow("server error at the top, twice")
            << Routes { { "", { status(500) } } } << plain << u"/dav/: HTTP 500 (tried twice)"_s;
        QTest::newRow("dropped connection at the top, twice")
            << Routes { { "", { dropped() } } } << plain << u"Connection closed (tried twice)"_s;
        QTest::newRow("top listing cut short, twice")
            << Routes { { "", { cut } } } << plain << u"cut short"_s;
        // A refused connection ends the walk even in a child, whereas a dropped one skips the
        // child after a retry.
        QTest::newRow("connection refused below the top") << Routes {
            { "", { good } },
            { "Sub/",
              { FakeAnswer::failure(QNetworkReply::ConnectionRefusedError, u"Connection refused"_s) } }
        } << plain << u"cannot list http://127.0.0.1:8080/dav/Sub/: Connection refused"_s;
        QTest::newRow("not a WebDAV server")
            << Routes { { "", { html } } } << plain << u"answered HTTP 200 to PROPFIND"_s;
        QTest::newRow("moved") << Routes {
            { "", { status(301, { { "Location", "https://cloud.example/dav/" } }) } }
        } << plain << u"redirects to https://cloud.example/dav/ (HTTP 301)"_s;
        // Broken XML in a child is fatal, while a listing cut short is retried and then skipped.
        // No Content-Length is set here that would give this one away as cut.
        QTest::newRow("broken listing below the top") << Routes { { "", { good } }, { "Sub/", { broken } } }
                                                      << plain << u"The listing is not well-formed XML"_s;
        QTest::newRow("external entity")
            << Routes { { "", { dtd } } } << plain << u"declares a document type"_s;
        QTest::newRow("oversized listing")
            << Routes { { "", { huge } } } << small << u"larger than 2000 bytes"_s;
        QTest::newRow("nesting without end")
            << Routes { { "", { deep } } } << plain << u"nests elements deeper than 64 levels"_s;
        // Some foreign entries are left out with a note, but when all of them are foreign the walk
        // fails: an empty result would look like an empty collection.
        QTest::newRow("every entry on another port")
            << Routes { { "",
                          { listing(entry("http://127.0.0.1:9999/dav/", true)
                                    + entry("http://127.0.0.1:9999/dav/a.txt", false, 1)) } } }
            << plain
            << u"none of the 2 entries listed for http://127.0.0.1:8080/dav/ lies in the collection"_s;
        QTest::newRow("an answer that never completes")
            << Routes { { "", { good } }, { "Sub/", { good.heldBack() } } } << impatient
            << u"http://127.0.0.1:8080/dav/Sub/ did not send a complete answer within 0.2 s"_s;
        WebDavSettings patientAnswers = hurried;
        // The answer timeout is moved far beyond the 300 ms of the walk, so the walk's own bound
        // must be what ends it.
        patientAnswers.answerTimeout = 60s;
        QTest::newRow("a walk that never completes")
            << Routes { { "", { good.heldBack() } } } << patientAnswers
            << u"did not complete within 0.3 s (--webdav-walk-timeout)"_s;
    }

    void failedWalks()
    {
        QFETCH(Routes, routes);
        QFETCH(WebDavSettings, config);
        QFETCH(QString, reason);

        FakeNetworkManager network;
        install(&network, routes);
        const Outcome outcome = walk(&network, config);
        QVERIFY2(outcome.error.contains(reason), qPrintable(outcome.error));
        QVERIFY(!outcome.error.contains(u"pa:ss"_s));
        QCOMPARE(outcome.scan.scan.fileCount, 0);
        QCOMPARE(network.heldCount(), 0); // nothing left waiting
    }

    void answersLoginChallenges_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QList<FakeAnswer>>("answers");
        // The logins the scanner is expected to hand over, as "user:password"; an empty list means
        // that it must keep them to itself.
        QTest::addColumn<QStringList>("given");
        QTest::addColumn<QString>("reason"); // empty: the walk completes

        const HeaderList digest { { "WWW-Authenticate",
                                    R"(Digest realm="dav", nonce="abc123", algorithm=MD5, qop="auth")" } };
        const FakeAnswer ok = listing(entry("/dav/a.txt", false, 4));
        const QStringList me { u"me:pa:ss"_s };

        QTest::newRow("Digest, accepted")
            << base << QList<FakeAnswer> { status(401, digest), ok } << me << QString();
        // The refusal repeats, yet the login is expected only once in the list: it is not offered
        // again after it failed.
        QTest::newRow("Digest, refused")
            << base << QList<FakeAnswer> { status(401, digest) } << me
            << u"refused the user name or password (HTTP 401, it asks for Digest)"_s;
        QTest::newRow("a scheme the walk does not speak")
            << base << QList<FakeAnswer> { status(401, { { "WWW-Authenticate", "Negotiate" } }) } << me
            << u"asks for a login of another kind (HTTP 401, it asks for Negotiate)"_s;
        // The start refuses such an address; the walk itself does not give it away either.
        QTest::newRow("never over plain http to another machine")
            << u"http://cloud.example/dav/"_s << QList<FakeAnswer> { status(401, digest), ok }
            << QStringList {} << u"HTTP 401"_s;
    }

    void answersLoginChallenges()
    {
        QFETCH(QString, url);
        QFETCH(QList<FakeAnswer>, answers);
        QFETCH(QStringList, given);
        QFETCH(QString, reason);

        FakeNetworkManager network;
        install(&network, { { "", answers } }, url);
        const Outcome outcome = walk(&network, settings(url));
        // Checked for every row, failed or not. Comparing whole lists catches a login given twice
        // as well as one given away.
        QCOMPARE(network.credentialsGiven(), given);
        if (reason.isEmpty()) {
            QVERIFY2(outcome.error.isEmpty(), qPrintable(outcome.error));
            QCOMPARE(outcome.scan.scan.fileCount, 1);
        } else {
            QVERIFY2(outcome.error.contains(reason), qPrintable(outcome.error));
        }
    }

    // Files changed in the same second come in whatever order the server lists them; the
    // newest list keeps the same ones a folder walk keeps.
    void tiesGoByName()
    {
        // All three files share the default date and the limit is 2. Taking them as listed would
        // keep b.txt and c.txt; by name it must be a.txt and b.txt.
        FakeNetworkManager network;
        install(&network,
                { { "",
                    { listing(entry("/dav/b.txt", false, 1) + entry("/dav/c.txt", false, 1)
                              + entry("/dav/a.txt", false, 1)) } } });
        const Outcome outcome = walk(&network, settings(), 2);
        QVERIFY2(outcome.error.isEmpty(), qPrintable(outcome.error));
        QCOMPARE(outcome.scan.scan.newest.size(), 2);
        QCOMPARE(outcome.scan.scan.newest[0].path, u"a.txt"_s);
        QCOMPARE(outcome.scan.scan.newest[1].path, u"b.txt"_s);
        QCOMPARE(outcome.scan.scan.newest[0].modifiedMs, nov1994);
    }

    void stopsWhenCancelled()
    {
        FakeNetworkManager network;
        install(&network, { { "", { listing({}).heldBack() } } });
        // Declared before the scanner, which is given its address, so that it is destroyed after
        // it.
        std::atomic_bool cancel = false;
        WebDavScanner scanner(settings(), QDateTime::currentDateTime(), &network);
        scanner.setCancelFlag(&cancel);
        QSignalSpy finished(&scanner, &WebDavScanner::finished);
        scanner.start();
        // Waits until the request is under way, so that the stop meets a walk in progress, not one
        // that has yet to ask.
        QTRY_COMPARE(network.heldCount(), 1);
        // Setting the flag sends no signal. With the only answer held back, the scanner has to
        // look at the flag by itself to finish within 5 s.
        cancel = true;
        QVERIFY(finished.wait(5000));
        QCOMPARE(scanner.error(), u"The walk was stopped."_s);
        QCOMPARE(network.heldCount(), 0);
    }

    // Through real sockets: Qt's own login handling and its reports of a connection that
    // ends early or stays silent.
    void overSockets_data()
    {
        QTest::addColumn<ScriptedResponse>("child");
        QTest::addColumn<qint64>("files");
        QTest::addColumn<QString>("reason"); // empty: the walk completes

        ScriptedResponse good;
        good.status = 207;
        good.body = multistatus(entry("/dav/Sub/x.txt", false, 9));
        ScriptedResponse cut = good;
        cut.closeMidBody = true;
        ScriptedResponse silent;
        silent.neverAnswer = true;
        QTest::newRow("a listing") << good << qint64(2) << QString();
        QTest::newRow("connection cut mid-body: skipped") << cut << qint64(1) << QString();
        // The reason comes from requestTimeout, set to 500 ms in overSockets(). The file count of
        // this row is not checked, since a failed walk is compared by its reason alone.
        QTest::newRow("no answer") << silent << qint64(0) << u"sent nothing for 0.5 s"_s;
    }

    void overSockets()
    {
        QFETCH(ScriptedResponse, child);
        QFETCH(qint64, files);
        QFETCH(QString, reason);

        TestHttpServer server;
        ScriptedResponse challenge;
        challenge.status = 401;
        challenge.headers = { { "WWW-Authenticate", R"(Basic realm="dav")" } };
        ScriptedResponse top;
        top.status = 207;
        top.body = multistatus(entry("/dav/Sub/", true) + entry("/dav/a.txt", false, 1));
        // The first request for the top is refused and its repetition gets the listing, so the
        // login exchange happens before any child is asked for.
        server.enqueue("/dav/", challenge);
        server.enqueue("/dav/", top);
        server.setRoute("/dav/Sub/", child);

        WebDavSettings config = settings(server.url(u"/dav/"_s).toString());
        // Shorter than the answerTimeout of 5 s, so a silent server is reported as silent, not as
        // one whose answer stayed incomplete.
        config.requestTimeout = 500ms;
        const Outcome outcome = walk(nullptr, config);
        if (reason.isEmpty()) {
            QVERIFY2(outcome.error.isEmpty(), qPrintable(outcome.error));
            QCOMPARE(outcome.scan.scan.fileCount, files);
        } else {
            QVERIFY2(outcome.error.contains(reason), qPrintable(outcome.error));
        }
        const QList<RecordedRequest> requests = server.requests();
        // The 401, the repeated request with the login and the one for Sub/; a retry can add more.
        QVERIFY(requests.size() >= 3);
        QVERIFY(requests[0].header("Authorization").isEmpty());
        QCOMPARE(requests[1].header("Authorization"), "Basic " + QByteArray("me:pa:ss").toBase64());
    }
};

QTEST_GUILESS_MAIN(tst_WebDavScanner)
#include "tst_webdavscanner.moc"
