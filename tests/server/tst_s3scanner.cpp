/*
 * Runs S3Scanner against scripted gateway answers and checks the files it lists, its counts, its
 * requests and its error texts. A data row holds routes, each pairing an address with its answers;
 * install() queues them in the fake network, walk() runs a scanner to its end, and the test
 * compares the outcome. Addresses must match what the scanner asks to the letter, including the
 * order and encoding of the query. The cancellation test drives the scanner by itself, because it
 * has to step in while a request is still waiting.
 */
#include "FakeNetworkManager.h"
#include "S3Scanner.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString endpoint = u"http://127.0.0.1:7480/"_s;
constexpr char accessKey[] = "OSTRELTESTKEY0000000";
// Kept as a constant because the tests also search request headers and error texts for it; it must
// appear in neither.
constexpr char secretKey[] = "s3cr3t/key+with=odd";

// An empty list of buckets means that the walk has to take them from the gateway's own list; the
// rows about listing buckets pass {} for that.
S3Settings settings(const QStringList &buckets = { u"photos"_s })
{
    S3Settings settings;
    settings.endpoint = QUrl(endpoint);
    settings.buckets = buckets;
    settings.accessKeyId = accessKey;
    settings.secretAccessKey = secretKey;
    return settings;
}

QUrl at(const QByteArray &pathAndQuery)
{
    return QUrl(endpoint + QString::fromLatin1(pathAndQuery));
}

// The addresses the walk asks, as it spells them: its queries sorted and encoded for signing.
QByteArray policyStatusOf(const QByteArray &bucket)
{
    return bucket + "?policyStatus=";
}
QByteArray aclOf(const QByteArray &bucket)
{
    return bucket + "?acl=";
}
// The request sent without a signature to learn whether anyone may list the bucket. It asks for
// zero keys, as the answer's status is what counts, and completedWalks() recognises it by that
// "max-keys=0".
QByteArray anonymousListOf(const QByteArray &bucket)
{
    return bucket + "?list-type=2&max-keys=0";
}
// The token must be passed already percent-encoded: "1/a+b=" from a page is asked for as
// "1%2Fa%2Bb%3D". It stands first because the parameters are in alphabetical order.
QByteArray pageOf(const QByteArray &bucket, const QByteArray &encodedToken = {})
{
    return bucket + "?" + (encodedToken.isEmpty() ? QByteArray() : "continuation-token=" + encodedToken + '&')
        + "encoding-type=url&list-type=2&max-keys=1000";
}

// The XML declaration is put in front of any body, so a test that needs something else, such as
// HTML or no body at all, overwrites the body afterwards.
FakeAnswer xml(const QByteArray &body, int status = 200)
{
    FakeAnswer answer;
    answer.status = status;
    answer.headers = { { "Content-Type", "application/xml" } };
    answer.body = R"(<?xml version="1.0" encoding="UTF-8"?>)" + body;
    return answer;
}

FakeAnswer refusal(int status, const QByteArray &code)
{
    return xml("<Error><Code>" + code + "</Code><Message>no</Message></Error>", status);
}

// The key must be written url-encoded, since page() declares that encoding. The time decides the
// place among the newest files, so rows that check order give each object its own second.
QByteArray object(const QByteArray &key, qint64 size, const QByteArray &modified = "2026-12-17T11:16:35.000Z")
{
    return "<Contents><Key>" + key + "</Key><LastModified>" + modified
        + "</LastModified><ETag>&quot;x&quot;</ETag><Size>" + QByteArray::number(size)
        + "</Size><StorageClass>STANDARD</StorageClass></Contents>";
}

// One ListObjectsV2 page; with a token, more follow.
FakeAnswer page(const QByteArray &objects, const QByteArray &nextToken = {})
{
    // IsTruncated and the token element both follow from nextToken, so a page made here cannot
    // claim that more follows without saying how to ask for it.
    return xml(R"(<ListBucketResult xmlns="http://s3.amazonaws.com/doc/2006-03-01/">)"
               "<Name>b</Name><EncodingType>url</EncodingType><IsTruncated>"
               + QByteArray(nextToken.isEmpty() ? "false" : "true") + "</IsTruncated>"
               + (nextToken.isEmpty() ? QByteArray()
                                      : "<NextContinuationToken>" + nextToken + "</NextContinuationToken>")
               + objects + "</ListBucketResult>");
}

FakeAnswer policyStatus(bool isPublic)
{
    return xml("<PolicyStatus><IsPublic>" + QByteArray(isPublic ? "true" : "false")
               + "</IsPublic></PolicyStatus>");
}

// The owner "me" comes back as uid=me in the request for the user's figures, so rows that use this
// list also need a route for that admin address.
FakeAnswer bucketList(const QByteArrayList &names)
{
    QByteArray buckets;
    for (const QByteArray &name : names)
        buckets += "<Bucket><Name>" + name + "</Name></Bucket>";
    return xml("<ListAllMyBucketsResult><Owner><ID>me</ID></Owner><Buckets>" + buckets
               + "</Buckets></ListAllMyBucketsResult>");
}

// The answers one address gets, in order; the last keeps answering.
struct Route
{
    QByteArray pathAndQuery;
    QList<FakeAnswer> answers;
};
using Routes = QList<Route>;

// A key that may not list the buckets, which the settings then name.
Route noBucketList()
{
    // The bucket list is asked for even when the settings name buckets, so most rows begin with
    // this route and count it as one request. AccessDenied is tolerated there as long as buckets
    // are named.
    return { "", { refusal(403, "AccessDenied") } };
}

// Queues the answers in the order given, which matters for an address with more than one.
void install(FakeNetworkManager *network, const Routes &routes)
{
    for (const Route &route : routes)
        for (const FakeAnswer &answer : route.answers)
            network->enqueue(at(route.pathAndQuery), answer);
}

struct Outcome
{
    S3Scan scan;
    QString error;
};

// Runs one walk to its end. Running out of time is returned as an error, so it fails both kinds of
// test: one expects no error and the other a different text.
Outcome walk(QNetworkAccessManager *network, const S3Settings &settings)
{
    S3Scanner scanner(settings, QDateTime::currentDateTime(), network);
    QSignalSpy finished(&scanner, &S3Scanner::finished);
    scanner.start();
    // The signal may already have come during start(). wait() waits for a new emission, so calling
    // it then would use up the whole 20 seconds.
    if (finished.isEmpty() && !finished.wait(20'000))
        return { {}, u"the walk did not finish"_s };
    return { scanner.result(), scanner.error() };
}

QStringList paths(const ScannedFiles &files)
{
    QStringList paths;
    for (const auto &file : files)
        paths.append(file.path);
    return paths;
}

} // namespace

// QTest::addColumn() accepts only types known to the meta-type system, and the macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(Routes)
Q_DECLARE_METATYPE(S3Settings)

// The S3 walk's answers to what a gateway sends, in-process through a fake network. What only
// a real gateway shows (its signatures, its ACLs, its admin API) is tst_s3walk's.
class tst_S3Scanner : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void completedWalks_data()
    {
        QTest::addColumn<Routes>("routes");
        QTest::addColumn<S3Settings>("config");
        QTest::addColumn<QStringList>("newest"); // paths, newest first
        QTest::addColumn<qint64>("shared");
        QTest::addColumn<qint64>("quotaBytes"); // 0: none
        QTest::addColumn<qint64>("requests");
        QTest::addColumn<QString>("note"); // empty: none

        // The page for rows that are about something other than the listing: one file and no
        // further page.
        const FakeAnswer one = page(object("a.jpg", 10));

        // The token holds characters that must be encoded to be sent back as they were given.
        QTest::newRow("pages followed by their continuation token")
            << Routes { noBucketList(),
                        { policyStatusOf("photos"), { policyStatus(false) } },
                        { pageOf("photos"),
                          { page(object("b.jpg", 20, "2026-12-17T11:00:02.000Z")
                                     + object("dir/", 0) // a folder marker, not a file
                                     + object("dir/c%20d.jpg", 30, "2026-12-17T11:00:03.000Z"),
                                 "1/a+b=") } },
                        { pageOf("photos", "1%2Fa%2Bb%3D"),
                          { page(object("a.jpg", 10, "2026-12-17T11:00:01.000Z")) } } }
            << settings() << QStringList { u"photos/dir/c d.jpg"_s, u"photos/b.jpg"_s, u"photos/a.jpg"_s }
            << qint64(0) << qint64(0) << qint64(4) << QString();
        // The shared count is 1 because the bucket's one file counts as shared. The policy status
        // settles it, so no ACL is asked for: bucket list, policy status and page make 3 requests.
        QTest::newRow("a public bucket, by its policy status")
            << Routes { noBucketList(),
                        { policyStatusOf("photos"), { policyStatus(true) } },
                        { pageOf("photos"), { one } } }
            << settings() << QStringList { u"photos/a.jpg"_s } << qint64(1) << qint64(0) << qint64(3)
            << QString();
        // NotImplemented leads to the ACL, where the signed request costs one more: 4 in all.
        QTest::newRow("a gateway without policy status: the ACL says public")
            << Routes { noBucketList(),
                        { policyStatusOf("photos"), { refusal(501, "NotImplemented") } },
                        { aclOf("photos"),
                          { xml("<AccessControlPolicy><AccessControlList><Grant><Grantee><URI>"
                                "http://acs.amazonaws.com/groups/global/AllUsers</URI></Grantee>"
                                "<Permission>READ</Permission></Grant></AccessControlList>"
                                "</AccessControlPolicy>") } },
                        { pageOf("photos"), { one } } }
            << settings() << QStringList { u"photos/a.jpg"_s } << qint64(1) << qint64(0) << qint64(4)
            << QString();
        // A refused policy status leads to the unsigned listing instead of the ACL. An empty page
        // is enough to make the bucket public; in the next row a refusal makes it private.
        QTest::newRow("another owner's bucket: asked unsigned, as anyone may")
            << Routes { noBucketList(),
                        { policyStatusOf("photos"), { refusal(403, "AccessDenied") } },
                        { anonymousListOf("photos"), { page({}) } },
                        { pageOf("photos"), { one } } }
            << settings() << QStringList { u"photos/a.jpg"_s } << qint64(1) << qint64(0) << qint64(4)
            << QString();
        QTest::newRow("another owner's private bucket")
            << Routes { noBucketList(),
                        { policyStatusOf("photos"), { refusal(403, "AccessDenied") } },
                        { anonymousListOf("photos"), { refusal(403, "AccessDenied") } },
                        { pageOf("photos"), { one } } }
            << settings() << QStringList { u"photos/a.jpg"_s } << qint64(0) << qint64(0) << qint64(4)
            << QString();

        // The user's figures answer holds its keys too; only the two figures are taken.
        FakeAnswer usage
            = FakeAnswer::json(R"({"user_id":"me","keys":[{"access_key":"K","secret_key":"S"}],)"
                               R"("stats":{"size":1500},"user_quota":{"enabled":true,"max_size":10000}})");
        // The gateway names zeta first, but the order of the result comes from the times: y is one
        // second newer than x. Only zeta is public, so one file is shared. The list, the figures,
        // two policy statuses and two pages make 6 requests.
        QTest::newRow("every bucket the key lists, and its user's quota")
            << Routes { { "", { bucketList({ "zeta", "alpha" }) } },
                        { "admin/user?stats=True&sync=True&uid=me", { usage } },
                        { policyStatusOf("alpha"), { policyStatus(false) } },
                        { policyStatusOf("zeta"), { policyStatus(true) } },
                        { pageOf("alpha"), { page(object("x", 1, "2026-12-17T11:00:01.000Z")) } },
                        { pageOf("zeta"), { page(object("y", 2, "2026-12-17T11:00:02.000Z")) } } }
            << settings({}) << QStringList { u"zeta/y"_s, u"alpha/x"_s } << qint64(1) << qint64(10000)
            << qint64(6) << QString();
        // The refusal costs the quota and nothing else: the walk goes on, and the empty last
        // column means that no note is left about it.
        QTest::newRow("a key without the caps for its figures: no quota")
            << Routes { { "", { bucketList({ "photos" }) } },
                        { "admin/user?stats=True&sync=True&uid=me", { refusal(403, "AccessDenied") } },
                        { policyStatusOf("photos"), { policyStatus(false) } },
                        { pageOf("photos"), { one } } }
            << settings({}) << QStringList { u"photos/a.jpg"_s } << qint64(0) << qint64(0) << qint64(4)
            << QString();

        S3Settings fewEntries = settings({ u"a"_s, u"b"_s });
        fewEntries.maxEntries = 2;
        // With one request at a time the count is predictable: bucket list, policy status of "a"
        // and its first page make 3. Bucket "b" is never asked, which is why it has no routes.
        fewEntries.concurrency = 1;
        // The page holds three objects and announces more, but the bound of 2 drops the third and
        // leaves the token unused. Reaching the bound is a note on a completed walk, not an error.
        QTest::newRow("the bound on entries ends the walk with what was listed")
            << Routes { noBucketList(),
                        { policyStatusOf("a"), { policyStatus(false) } },
                        { pageOf("a"),
                          { page(object("1", 1, "2026-12-17T11:00:01.000Z")
                                     + object("2", 1, "2026-12-17T11:00:02.000Z")
                                     + object("3", 1, "2026-12-17T11:00:03.000Z"),
                                 "more") } } }
            << fewEntries << QStringList { u"a/2"_s, u"a/1"_s } << qint64(0) << qint64(0) << qint64(3)
            << u"the walk of http://127.0.0.1:7480/ stopped at 2 objects"_s;
    }

    void completedWalks()
    {
        QFETCH(Routes, routes);
        QFETCH(S3Settings, config);
        QFETCH(QStringList, newest);
        QFETCH(qint64, shared);
        QFETCH(qint64, quotaBytes);
        QFETCH(qint64, requests);
        QFETCH(QString, note);

        FakeNetworkManager network;
        install(&network, routes);
        const Outcome outcome = walk(&network, config);
        QVERIFY2(outcome.error.isEmpty(), qPrintable(outcome.error));
        const S3Scan &result = outcome.scan;
        QCOMPARE(paths(result.scan.newest), newest);
        // Besides the paths, the expected list gives the file count, so a folder marker counted by
        // mistake would show here.
        QCOMPARE(result.scan.fileCount, newest.size());
        QCOMPARE(result.scan.sharedCount, shared);
        QCOMPARE(result.scan.source, FolderScan::Source::s3Buckets);
        QCOMPARE(result.scan.rootName, u"127.0.0.1"_s);
        QCOMPARE(result.quota.totalBytes, quotaBytes);
        // The used figure is the 1500 of the usage answer above, so a new row with a quota has to
        // report the same size.
        QCOMPARE(result.quota.usedBytes, quotaBytes > 0 ? 1500 : 0);
        QCOMPARE(result.requests, requests);
        // The scanner's own count is held against what the fake network really received, so a
        // request missing from either shows up.
        QCOMPARE(network.requests().size(), requests);
        const QString notes = result.notes.join(u'\n');
        if (note.isEmpty())
            QVERIFY2(notes.isEmpty(), qPrintable(notes));
        else
            QVERIFY2(result.notes.size() == 1 && notes.contains(note), qPrintable(notes));

        // Every request is signed with the key, but the one that asks as anyone would.
        for (const QNetworkRequest &request : network.requests()) {
            const QByteArray authorization = request.rawHeader("Authorization");
            QVERIFY(!authorization.contains(secretKey));
            // Telling the unsigned request by its query works because the page requests ask for
            // max-keys=1000, which does not contain "max-keys=0".
            if (request.url().query().contains(u"max-keys=0"_s)) {
                QVERIFY2(authorization.isEmpty(), authorization.constData());
                // The hash header belongs to signed requests, so the anonymous one must not carry
                // it either.
                QVERIFY(!request.hasRawHeader("x-amz-content-sha256"));
            } else {
                // Checks the scheme and the access key but not the signature itself, which changes
                // with the time of the request.
                QVERIFY2(authorization.startsWith("AWS4-HMAC-SHA256 Credential="_ba + accessKey + '/'),
                         qPrintable(request.url().toString()));
            }
        }
    }

    void failedWalks_data()
    {
        QTest::addColumn<Routes>("routes");
        QTest::addColumn<S3Settings>("config");
        QTest::addColumn<QString>("reason");

        // Settles the question of public access in one answer, so that the walk moves on to the
        // listing, where these rows fail.
        const Route isPrivate { policyStatusOf("photos"), { policyStatus(false) } };
        FakeAnswer html = xml({});
        // Well-formed as XML and sent as application/xml with status 200, so it has to be rejected
        // for its root element.
        html.body = "<html><body>Welcome</body></html>";
        FakeAnswer cut = page(object("a.jpg", 10));
        // The body is a complete listing that would parse; the announced length, 100 bytes more
        // than arrives, is the sole sign that it was cut.
        cut.headers.append({ "Content-Length", QByteArray::number(cut.body.size() + 100) });
        S3Settings small = settings();
        // Large enough for the short answers before the listing, so the bound is first met by the
        // page padded with 4000 spaces.
        small.maxResponseBytes = 2000;
        S3Settings hurried = settings();
        hurried.walkTimeout = 1s;

        QTest::newRow("a bucket that may not be listed")
            << Routes { noBucketList(), isPrivate, { pageOf("photos"), { refusal(403, "AccessDenied") } } }
            << settings()
            << u"the key may not list the bucket photos at http://127.0.0.1:7480/ (AccessDenied)"_s;
        FakeAnswer bare403 = xml({}, 403);
        // With no body there is no error code to quote, so the message falls back to the HTTP
        // status.
        bare403.body.clear();
        QTest::newRow("a bare 403 on a bucket")
            << Routes { noBucketList(), isPrivate, { pageOf("photos"), { bare403 } } } << settings()
            << u"the key may not list the bucket photos at http://127.0.0.1:7480/ (HTTP 403)"_s;
        // The missing bucket is already found by the policy status request, and the walk ends
        // there without asking for a page.
        QTest::newRow("no such bucket")
            << Routes { noBucketList(), { policyStatusOf("photos"), { refusal(404, "NoSuchBucket") } } }
            << settings() << u"the bucket photos does not exist at http://127.0.0.1:7480/ (NoSuchBucket)"_s;
        QTest::newRow("no buckets named and none may be listed")
            << Routes { noBucketList() } << settings({})
            << u"the key may not list its buckets; name them with --s3-bucket"_s;
        QTest::newRow("an unusable list of buckets")
            << Routes { { "", { html } } } << settings({})
            << u"the list of buckets from http://127.0.0.1:7480/ cannot be used"_s;
        QTest::newRow("an unusable listing")
            << Routes { noBucketList(), isPrivate, { pageOf("photos"), { html } } } << settings()
            << u"the listing of the bucket photos from http://127.0.0.1:7480/ cannot be used"_s;
        QTest::newRow("a listing over the size bound")
            << Routes { noBucketList(), isPrivate, { pageOf("photos"), { page(QByteArray(4000, ' ')) } } }
            << small << u"is larger than 2000 bytes; it is not read"_s;
        QTest::newRow("a listing cut short")
            << Routes { noBucketList(), isPrivate, { pageOf("photos"), { cut } } } << settings()
            << u"was cut short"_s;
        // The second page hands out the token that led to it. Following it would fetch the same
        // page again and again, so the walk must notice the repeat and give up.
        QTest::newRow("the same continuation token again")
            << Routes { noBucketList(),
                        isPrivate,
                        { pageOf("photos"), { page(object("a", 1), "again") } },
                        { pageOf("photos", "again"), { page(object("b", 1), "again") } } }
            << settings()
            << u"the listing of the bucket photos from http://127.0.0.1:7480/ repeats its "
               u"continuation token"_s;
        QTest::newRow("a redirect") << Routes {
            noBucketList(), isPrivate, { pageOf("photos"), { refusal(301, "PermanentRedirect") } }
        } << settings() << u"redirects (HTTP 301): give the gateway's own address to --s3"_s;
        // Unlike AccessDenied, a refused signature on the bucket list ends the walk even though
        // the settings name a bucket.
        QTest::newRow("a refused signature")
            << Routes { { "", { refusal(403, "SignatureDoesNotMatch") } } } << settings()
            << u"refused the signature (SignatureDoesNotMatch)"_s;
        // The listing is held back for good, so the walk's own limit of 1 second has to end it,
        // well before the 20 seconds that walk() allows.
        QTest::newRow("a gateway that does not answer")
            << Routes { noBucketList(), isPrivate, { pageOf("photos"), { page({}).heldBack() } } } << hurried
            << u"the walk of http://127.0.0.1:7480/ took longer than 1 s"_s;
        // With no routes at all, the very first request already fails to connect.
        QTest::newRow("a connection refused")
            << Routes {} << settings() << u"cannot reach the S3 gateway at http://127.0.0.1:7480/"_s;
    }

    void failedWalks()
    {
        QFETCH(Routes, routes);
        QFETCH(S3Settings, config);
        QFETCH(QString, reason);

        FakeNetworkManager network;
        install(&network, routes);
        const Outcome outcome = walk(&network, config);
        QVERIFY2(outcome.error.contains(reason), qPrintable(outcome.error));
        QVERIFY(!outcome.error.contains(QString::fromLatin1(secretKey)));
        QVERIFY(!outcome.error.contains(u'\n'));
        // A failed walk hands over no files, even where a page was read first, as with the
        // repeated token.
        QCOMPARE(outcome.scan.scan.fileCount, 0);
        QCOMPARE(network.heldCount(), 0); // nothing left waiting
    }

    void stopsWhenCancelled_data()
    {
        QTest::addColumn<bool>("byFlag"); // else by cancel()

        QTest::newRow("by the flag") << true;
        QTest::newRow("by cancel()") << false;
    }

    // A walk stopped in the middle of its pages: the page on its way is dropped.
    void stopsWhenCancelled()
    {
        QFETCH(bool, byFlag);

        FakeNetworkManager network;
        // The first page is answered and the second held back, so the walk comes to rest with one
        // object read and one request open.
        install(&network,
                { noBucketList(),
                  { policyStatusOf("photos"), { policyStatus(false) } },
                  { pageOf("photos"), { page(object("a", 1), "next") } },
                  { pageOf("photos", "next"), { page(object("b", 1)).heldBack() } } });
        // Declared before the scanner, which is given its address, so that it is destroyed after
        // it.
        std::atomic_bool cancel = false;
        S3Scanner scanner(settings(), QDateTime::currentDateTime(), &network);
        scanner.setCancelFlag(&cancel);
        QSignalSpy finished(&scanner, &S3Scanner::finished);
        scanner.start();
        // Waits until the second page has been asked for; stopping earlier would not test a walk
        // in the middle of its pages.
        QTRY_COMPARE(network.heldCount(), 1);
        QVERIFY(finished.isEmpty());
        if (byFlag) {
            cancel = true;
            // The flag is noticed some time later, from the event loop, so the test has to wait;
            // cancel() below emits finished before it returns.
            QVERIFY(finished.wait(5000));
        } else {
            scanner.cancel();
            QCOMPARE(finished.size(), 1);
        }
        QVERIFY(scanner.isFinished());
        QCOMPARE(scanner.error(), u"The walk was stopped."_s);
        // Object "a" had been read by then, but a stopped walk does not pass it on as a result.
        QCOMPARE(scanner.result().scan.fileCount, 0);
        QCOMPARE(network.heldCount(), 0);
        // Stopped once: nothing more is said.
        scanner.cancel();
        QCOMPARE(finished.size(), 1);
    }
};

// The waits and signals need an event loop, which a core application provides without any GUI.
QTEST_GUILESS_MAIN(tst_S3Scanner)
#include "tst_s3scanner.moc"
