#include "MultistatusParser.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// What a listed resource comes to, in one line: "path|c/f|size|modified|used|available".
QString describe(const MultistatusParser::Resource &resource)
{
    QStringList path;
    for (const QByteArray &segment : resource.path)
        path.append(QString::fromLatin1(segment.toPercentEncoding()));
    return u"%1|%2|%3|%4|%5|%6"_s.arg(path.join(u'/'), resource.isCollection ? u"c"_s : u"f"_s)
        .arg(resource.size)
        .arg(resource.modifiedMs)
        .arg(resource.quotaUsedBytes)
        .arg(resource.quotaAvailableBytes);
}

QByteArray response(const QByteArray &href, const QByteArray &props,
                    const QByteArray &status = "HTTP/1.1 200 OK")
{
    return "<D:response><D:href>" + href + "</D:href><D:propstat><D:prop>" + props + "</D:prop><D:status>"
        + status + "</D:status></D:propstat></D:response>";
}

QByteArray multistatus(const QByteArray &responses)
{
    return R"(<?xml version="1.0" encoding="utf-8"?><D:multistatus xmlns:D="DAV:">)" + responses
        + "</D:multistatus>";
}

const QByteArray collection = "<D:resourcetype><D:collection/></D:resourcetype>";
const QByteArray file = "<D:resourcetype/><D:getcontentlength>12</D:getcontentlength>"
                        "<D:getlastmodified>Sun, 06 Nov 1994 08:49:37 GMT</D:getlastmodified>";
constexpr qint64 nov1994 = 784111777000; // Sun, 06 Nov 1994 08:49:37 GMT

} // namespace

class tst_MultistatusParser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsListings_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("resources");
        QTest::addColumn<qint64>("ignored");

        const QString fileLine = u"|f|12|%1|-1|-1"_s.arg(nov1994);

        QTest::newRow("self, a file and a collection")
            << multistatus(response("/dav/me/", collection) + response("/dav/me/a.txt", file)
                           + response("/dav/me/Docs/", collection))
            << QStringList { u"|c|-1|-1|-1|-1"_s, u"a.txt"_s + fileLine, u"Docs|c|-1|-1|-1|-1"_s }
            << qint64(0);

        QTest::newRow("other prefixes and a default namespace")
            << QByteArray(R"(<?xml version="1.0"?><m:multistatus xmlns:m="DAV:" xmlns:lp1="DAV:">)"
                          R"(<m:response><m:href>/dav/me/x</m:href><m:propstat><m:prop>)"
                          R"(<lp1:resourcetype/><lp1:getcontentlength>7</lp1:getcontentlength></m:prop>)"
                          R"(<m:status>HTTP/1.1 200 OK</m:status></m:propstat></m:response>)"
                          R"(<response xmlns="DAV:"><href>/dav/me/y/</href><propstat><prop>)"
                          R"(<resourcetype><collection/></resourcetype></prop></propstat></response>)"
                          R"(</m:multistatus>)")
            << QStringList { u"x|f|7|-1|-1|-1"_s, u"y|c|-1|-1|-1|-1"_s } << qint64(0);

        QTest::newRow("same local names in another namespace are not DAV properties")
            << multistatus(
                   response("/dav/me/x",
                            R"(<o:getcontentlength xmlns:o="urn:other">99</o:getcontentlength>)"
                            R"(<o:resourcetype xmlns:o="urn:other"><o:collection/></o:resourcetype>)"))
            << QStringList { u"x|f|-1|-1|-1|-1"_s } << qint64(0);

        QTest::newRow("missing properties, and those under a 404 propstat")
            << multistatus("<D:response><D:href>/dav/me/a</D:href><D:propstat><D:prop><D:resourcetype/>"
                           "</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat><D:propstat><D:prop>"
                           "<D:getcontentlength>5</D:getcontentlength></D:prop><D:status>HTTP/1.1 404 Not "
                           "Found</D:status></D:propstat></D:response>")
            << QStringList { u"a|f|-1|-1|-1|-1"_s } << qint64(0);

        QTest::newRow("a response with only a status is not a resource") << multistatus(
            "<D:response><D:href>/dav/me/gone</D:href><D:status>HTTP/1.1 404 Not Found</D:status>"
            "</D:response>"
            + response("/dav/me/a", file)) << QStringList { u"a"_s + fileLine }
                                                                         << qint64(1);

        QTest::newRow("quota on the collection")
            << multistatus(response("/dav/me/",
                                    collection
                                        + "<D:quota-used-bytes>1000</D:quota-used-bytes>"
                                          "<D:quota-available-bytes>24000</D:quota-available-bytes>"))
            << QStringList { u"|c|-1|-1|1000|24000"_s } << qint64(0);

        QTest::newRow("numbers and dates that are not")
            << multistatus(response("/dav/me/a",
                                    "<D:getcontentlength>-5</D:getcontentlength>"
                                    "<D:getlastmodified>yesterday</D:getlastmodified>"
                                    "<D:quota-used-bytes>1e9</D:quota-used-bytes>")
                           + response("/dav/me/b",
                                      "<D:getcontentlength>99999999999999999999999</D:getcontentlength>"
                                      "<D:getlastmodified>Sun, 31 Feb 1994 08:49:37 GMT</D:getlastmodified>"))
            << QStringList { u"a|f|-1|-1|-1|-1"_s, u"b|f|-1|-1|-1|-1"_s } << qint64(0);

        QTest::newRow("percent-encoded UTF-8 and bytes that are not UTF-8")
            << multistatus(response("/dav/me/caf%C3%A9%20menu.txt", file)
                           + response("/dav/me/caf%e9.txt", file)
                           + response("/dav/me/Gr%C3%BC%C3%9Fe/", collection))
            << QStringList { u"caf%C3%A9%20menu.txt"_s + fileLine, u"caf%E9.txt"_s + fileLine,
                             u"Gr%C3%BC%C3%9Fe|c|-1|-1|-1|-1"_s }
            << qint64(0);

        QTest::newRow("the base compares decoded, and absolute hrefs on the same origin count")
            << multistatus(response("/dav/m%65/a", file) + response("http://127.0.0.1:8080/dav/me/b", file)
                           + response("HTTP://127.0.0.1:8080/dav/me/c", file))
            << QStringList { u"a"_s + fileLine, u"b"_s + fileLine, u"c"_s + fileLine } << qint64(0);

        QTest::newRow("relative hrefs resolve against the listed collection")
            << multistatus(response("a.txt", file) + response("Sub/", collection))
            << QStringList { u"Docs/a.txt"_s + fileLine, u"Docs/Sub|c|-1|-1|-1|-1"_s } << qint64(0);

        QTest::newRow("hrefs outside the base are ignored")
            << multistatus(response("/dav/other/a", file) + response("/dav/", collection)
                           + response("/dav/me/../../etc/passwd", file) + response("/dav/me/%2e%2e/x", file)
                           + response("/dav/me/a%2Fb", file) + response("/dav/me/a%00b", file)
                           + response("http://127.0.0.1:9999/dav/me/a", file)
                           + response("https://127.0.0.1:8080/dav/me/a", file)
                           + response("http://127.0.0.1:8080/dav/other/a", file)
                           + response("/dav/mee/a", file) + response("/dav/me//a", file) + response("", file)
                           + response("/dav/me/kept", file))
            << QStringList { u"kept"_s + fileLine } << qint64(12);

        // Only the path of a full URL counts: the host is spelled however the server knows
        // itself, and the path is still read below our base.
        QTest::newRow("other spellings of the host") << multistatus(
            response("http://localhost:8080/dav/me/a", file)
            + response("http://LOCALHOST:8080/dav/me/b", file) + response("http://[::1]:8080/dav/me/c", file)
            + response("http://cloud.example/dav/me/d", file)
            + response("http://cloud.example:80/dav/me/e", file) + response("//cloud.example/dav/me/f", file)
            + response("http://cloud.example/elsewhere/g", file))
                                                     << QStringList { u"a"_s + fileLine, u"b"_s + fileLine,
                                                                      u"c"_s + fileLine, u"d"_s + fileLine,
                                                                      u"e"_s + fileLine, u"f"_s + fileLine }
                                                     << qint64(1);

        QTest::newRow("query and fragment are not part of the name")
            << multistatus(response("/dav/me/a.txt?version=2#top", file))
            << QStringList { u"a.txt"_s + fileLine } << qint64(0);

        QTest::newRow("unknown elements are skipped with their content")
            << multistatus("<D:extra><D:response><D:href>/dav/me/hidden</D:href></D:response></D:extra>"
                           + response("/dav/me/a",
                                      file
                                          + "<x:thing xmlns:x=\"urn:x\"><D:getcontentlength>1"
                                            "</D:getcontentlength></x:thing>"))
            << QStringList { u"a"_s + fileLine } << qint64(0);

        QTest::newRow("deep nesting within the bound is skipped like any unknown property")
            << multistatus(response("/dav/me/a",
                                    file + QByteArray("<x:n xmlns:x=\"urn:x\">").repeated(55)
                                        + QByteArray("</x:n>").repeated(55)))
            << QStringList { u"a"_s + fileLine } << qint64(0);

        QTest::newRow("an empty listing") << multistatus({}) << QStringList {} << qint64(0);
    }

    void readsListings()
    {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, resources);
        QFETCH(qint64, ignored);

        const MultistatusParser::Listing listing = MultistatusParser::parse(
            body, QUrl(u"http://127.0.0.1:8080/dav/me/Docs/"_s), QUrl(u"http://127.0.0.1:8080/dav/me/"_s));
        QVERIFY2(listing.error.isEmpty(), qPrintable(listing.error));
        QStringList described;
        for (const MultistatusParser::Resource &resource : listing.resources)
            described.append(describe(resource));
        QCOMPARE(described, resources);
        QCOMPARE(listing.ignoredCount, ignored);
        // A log line can show what was left out.
        QCOMPARE(listing.firstIgnoredHref.isEmpty(), ignored == 0);
    }

    void refusesDocuments_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("reason");

        QTest::newRow("billion laughs") << QByteArray(
            R"(<?xml version="1.0"?><!DOCTYPE D:multistatus [<!ENTITY a "ha">)"
            R"(<!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;"><!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;">)"
            R"(<!ENTITY d "&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;"><!ENTITY e "&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;">)"
            R"(]><D:multistatus xmlns:D="DAV:"><D:response><D:href>/dav/me/&e;</D:href>)"
            R"(<D:propstat><D:prop/></D:propstat></D:response></D:multistatus>)")
                                        << u"document type"_s;
        QTest::newRow("external entity") << QByteArray(
            R"(<?xml version="1.0"?><!DOCTYPE D:multistatus [<!ENTITY x SYSTEM "file:///etc/passwd">]>)"
            R"(<D:multistatus xmlns:D="DAV:"><D:response><D:href>/dav/me/&x;</D:href>)"
            R"(<D:propstat><D:prop/></D:propstat></D:response></D:multistatus>)")
                                         << u"document type"_s;
        QTest::newRow("external DTD") << QByteArray(
            R"(<?xml version="1.0"?><!DOCTYPE D:multistatus SYSTEM "http://evil.example/x.dtd">)"
            R"(<D:multistatus xmlns:D="DAV:"/>)")
                                      << u"document type"_s;
        QTest::newRow("undeclared entity") << multistatus(response("/dav/me/&x;", file)) << u"well-formed"_s;
        QTest::newRow("truncated") << multistatus(response("/dav/me/a", file)).chopped(30)
                                   << u"well-formed"_s;
        QTest::newRow("an HTML error page")
            << QByteArray("<html><body>Bad gateway</body></html>") << u"not a WebDAV listing"_s;
        QTest::newRow("multistatus outside the DAV namespace")
            << QByteArray(R"(<multistatus xmlns="urn:other"/>)") << u"not a WebDAV listing"_s;
        QTest::newRow("empty") << QByteArray() << u"not a WebDAV listing"_s;
        const QByteArray open = R"(<D:multistatus xmlns:D="DAV:"><D:response><D:href>/dav/me/a</D:href>)";
        QTest::newRow("nesting without end")
            << open + QByteArray("<x>").repeated(1'000'000) << u"deeper than 64 levels"_s;
        QTest::newRow("nesting inside a property") << open + "<D:propstat><D:prop><D:getcontentlength>"
                + QByteArray("<D:x>").repeated(70) + QByteArray("</D:x>").repeated(70)
                + "</D:getcontentlength></D:prop></D:propstat></D:response></D:multistatus>"
                                                   << u"deeper than 64 levels"_s;
        QTest::newRow("not XML at all") << QByteArray("\xff\xfe\x00garbage", 10) << u"not"_s;
    }

    void refusesDocuments()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, reason);

        const MultistatusParser::Listing listing = MultistatusParser::parse(
            body, QUrl(u"http://127.0.0.1:8080/dav/me/"_s), QUrl(u"http://127.0.0.1:8080/dav/me/"_s));
        QVERIFY2(listing.error.contains(reason), qPrintable(listing.error));
        QVERIFY(listing.resources.isEmpty());
    }

    void parsesHttpDates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("ms");

        QTest::newRow("IMF-fixdate") << u"Sun, 06 Nov 1994 08:49:37 GMT"_s << nov1994;
        QTest::newRow("single-digit day, lower-case month")
            << u"Thu, 1 jan 1970 00:00:01 GMT"_s << qint64(1000);
        QTest::newRow("a leap day") << u"Thu, 29 Feb 2024 23:59:59 GMT"_s << qint64(1709251199000);
        QTest::newRow("no zone") << u"Sun, 06 Nov 1994 08:49:37"_s << qint64(-1);
        QTest::newRow("another zone") << u"Sun, 06 Nov 1994 08:49:37 +0200"_s << qint64(-1);
        QTest::newRow("hour 24") << u"Sun, 06 Nov 1994 24:00:00 GMT"_s << qint64(-1);
        QTest::newRow("ISO 8601") << u"1994-11-06T08:49:37Z"_s << qint64(-1);
        QTest::newRow("empty") << QString() << qint64(-1);
    }

    void parsesHttpDates()
    {
        QFETCH(QString, text);
        QFETCH(qint64, ms);
        QCOMPARE(MultistatusParser::parseHttpDate(text), ms);
    }
};

QTEST_GUILESS_MAIN(tst_MultistatusParser)
#include "tst_multistatusparser.moc"
