#include "Models/LocalizedError.h"
#include "TestHttpServer.h"
#include "WebDavScanner.h"

#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

QByteArray entry(const QByteArray &href, bool collection, qint64 size = 0, const QByteArray &extra = {})
{
    return "<d:response><d:href>" + href + "</d:href><d:propstat><d:prop>"
        + (collection ? QByteArray("<d:resourcetype><d:collection/></d:resourcetype>")
                      : "<d:resourcetype/><d:getcontentlength>" + QByteArray::number(size)
                   + "</d:getcontentlength><d:getlastmodified>Sun, 06 Nov 1994 08:49:37 "
                     "GMT</d:getlastmodified>")
        + extra + "</d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>";
}

ScriptedResponse listing(const QByteArray &entries)
{
    ScriptedResponse response;
    response.status = 207;
    response.headers = { { "Content-Type", "application/xml; charset=utf-8" } };
    response.body = R"(<?xml version="1.0" encoding="utf-8"?><d:multistatus xmlns:d="DAV:">)" + entries
        + "</d:multistatus>";
    return response;
}

} // namespace

// The walk against a scripted server, for what real servers rarely do on demand: quotas,
// refusals, broken or oversized answers, silence.
class tst_WebDavScanner : public QObject
{
    Q_OBJECT

    WebDavSettings settingsFor(const TestHttpServer &server) const
    {
        WebDavSettings settings;
        settings.url = server.url(u"/dav/"_s);
        settings.user = u"me"_s;
        settings.password = u"pa:ss"_s;
        settings.requestTimeout = 5s;
        return settings;
    }

private Q_SLOTS:
    void walksLevelByLevel()
    {
        TestHttpServer server;
        server.setRoute("/dav/",
                        listing(entry("/dav/", true, 0,
                                      "<d:quota-used-bytes>2000000</d:quota-used-bytes>"
                                      "<d:quota-available-bytes>8000000</d:quota-available-bytes>")
                                + entry("/dav/a.txt", false, 10) + entry("/dav/Caf%C3%A9%20x/", true)
                                + entry("/dav/Shared/", true) + entry("/elsewhere/", true)
                                + entry("/dav/Refused/", true)));
        server.setRoute("/dav/Caf%C3%A9%20x/",
                        listing(entry("/dav/Caf%C3%A9%20x/", true)
                                + entry("/dav/Caf%C3%A9%20x/b.txt", false, 20)
                                // A server that lists a grandchild too: not taken from here.
                                + entry("/dav/Caf%C3%A9%20x/deeper/c.txt", false, 30)));
        server.setRoute("/dav/Shared/", listing(entry("/dav/Shared/s.txt", false, 5)));
        ScriptedResponse refused;
        refused.status = 403;
        server.setRoute("/dav/Refused/", refused);

        const WebDavScan walk = WebDavScanner::scan(settingsFor(server), QDateTime::currentDateTime());
        QCOMPARE(walk.scan.fileCount, 3);
        QCOMPARE(walk.scan.totalBytes, 35);
        QCOMPARE(walk.scan.sharedCount, 1);
        QCOMPARE(walk.scan.skippedCount, 1);
        QCOMPARE(walk.scan.rootName, u"dav"_s);
        QCOMPARE(walk.quota.usedBytes, 2'000'000);
        QCOMPARE(walk.quota.totalBytes, 10'000'000);
        QVERIFY(walk.notes.isEmpty());
        QCOMPARE(walk.scan.newest.size(), 3);
        QCOMPARE(walk.scan.newestShared.first().path, u"Shared/s.txt"_s);
        QCOMPARE(walk.scan.buckets.first().name, u"Caf\u00e9 x"_s);

        QStringList paths;
        for (const RecordedRequest &request : server.requests()) {
            QCOMPARE(request.method, "PROPFIND");
            QCOMPARE(request.header("Depth"), "1");
            QCOMPARE(request.header("Authorization"), "Basic " + QByteArray("me:pa:ss").toBase64());
            paths.append(QString::fromLatin1(request.path));
        }
        paths.sort();
        QCOMPARE(
            paths,
            (QStringList { u"/dav/"_s, u"/dav/Caf%C3%A9%20x/"_s, u"/dav/Refused/"_s, u"/dav/Shared/"_s }));
    }

    void failedWalks_data()
    {
        QTest::addColumn<ScriptedResponse>("top");
        QTest::addColumn<ScriptedResponse>("child");
        QTest::addColumn<QStringList>("reasons"); // any of them

        const ScriptedResponse good = listing(entry("/dav/Sub/", true));
        ScriptedResponse broken = listing(entry("/dav/x", false));
        broken.body.chop(20);
        ScriptedResponse html;
        html.body = "<html>Welcome</html>";
        ScriptedResponse unauthorized;
        unauthorized.status = 401;
        ScriptedResponse forbidden;
        forbidden.status = 403;
        ScriptedResponse serverError;
        serverError.status = 500;
        const ScriptedResponse moved = ScriptedResponse::redirect("https://cloud.example/dav/", 301);
        ScriptedResponse huge = listing(QByteArray(4000, ' '));
        ScriptedResponse cut = listing(entry("/dav/x", false));
        cut.closeMidBody = true;
        ScriptedResponse silent;
        silent.neverAnswer = true;
        ScriptedResponse dtd = listing({});
        dtd.body
            = R"(<?xml version="1.0"?><!DOCTYPE d:multistatus [<!ENTITY x SYSTEM "file:///etc/passwd">]>)"
              R"(<d:multistatus xmlns:d="DAV:"/>)";

        QTest::newRow("wrong password")
            << unauthorized << good << QStringList { u"refused the user name or password (HTTP 401)"_s };
        QTest::newRow("wrong password below the top")
            << good << unauthorized << QStringList { u"refused the user name or password (HTTP 401)"_s };
        QTest::newRow("top forbidden") << forbidden << good << QStringList { u"answered HTTP 403"_s };
        QTest::newRow("server error below the top")
            << good << serverError << QStringList { u"answered HTTP 500"_s };
        QTest::newRow("not a WebDAV server")
            << html << good << QStringList { u"answered HTTP 200 to PROPFIND"_s };
        QTest::newRow("moved") << moved << good
                               << QStringList { u"redirects to https://cloud.example/dav/ (HTTP 301)"_s };
        QTest::newRow("broken listing below the top")
            << good << broken << QStringList { u"The listing is not well-formed XML"_s };
        QTest::newRow("external entity") << dtd << good << QStringList { u"declares a document type"_s };
        QTest::newRow("oversized listing") << huge << good << QStringList { u"larger than 2000 bytes"_s };
        QTest::newRow("connection cut mid-body")
            << good
            << cut
            // Qt reports the closed connection, or hands over the short body, depending on timing.
            << QStringList { u"was cut short"_s, u"cannot list http://127.0.0.1"_s };
        QTest::newRow("no answer") << good << silent << QStringList { u"sent nothing for 0.5 s"_s };
    }

    void failedWalks()
    {
        QFETCH(ScriptedResponse, top);
        QFETCH(ScriptedResponse, child);
        QFETCH(QStringList, reasons);

        TestHttpServer server;
        server.setRoute("/dav/", top);
        server.setRoute("/dav/Sub/", child);
        WebDavSettings settings = settingsFor(server);
        settings.maxResponseBytes = 2000;
        settings.requestTimeout = 500ms; // the "no answer" case waits this long
        try {
            const WebDavScan walk = WebDavScanner::scan(settings, QDateTime::currentDateTime());
            QFAIL(qPrintable(u"the walk completed with %1 files"_s.arg(walk.scan.fileCount)));
        } catch (const LocalizedError &error) {
            const QString description = error.localizedDescription();
            QVERIFY2(std::any_of(reasons.cbegin(), reasons.cend(),
                                 [&](const QString &reason) { return description.contains(reason); }),
                     qPrintable(description));
            QVERIFY(!error.localizedDescription().contains(u"pa:ss"_s));
        }
    }

    void stopsWhenCancelled()
    {
        TestHttpServer server;
        ScriptedResponse silent;
        silent.neverAnswer = true;
        server.setRoute("/dav/", silent);
        WebDavSettings settings = settingsFor(server);
        settings.requestTimeout = 60s;
        std::atomic_bool cancel = true;
        QVERIFY_THROWS_EXCEPTION(LocalizedError,
                                 WebDavScanner::scan(settings, QDateTime::currentDateTime(),
                                                     FolderScanner::defaultListLimit, &cancel));
    }
};

QTEST_GUILESS_MAIN(tst_WebDavScanner)
#include "tst_webdavscanner.moc"
