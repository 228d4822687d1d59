/*
 * Feeds hand-built XML bodies to S3ListParser's functions and compares what they return with
 * expected values, with no network involved. One test takes bucket listings: small builders make
 * the body, parseListing() reads it, and the page is flattened into strings that a data row can
 * spell out. The other test hands each body to four readers in turn, so a row also shows that the
 * readers it is not meant for turn it down. Column names in a _data function must match the names
 * its test fetches.
 */
#include "S3ListParser.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// With urlEncoded false the EncodingType element is left out, and keys are then expected back
// without any decoding.
QByteArray listing(const QByteArray &inner, bool urlEncoded = true)
{
    // The ternary is wrapped in a QByteArray because + cannot join two plain char pointers.
    return R"(<?xml version="1.0" encoding="UTF-8"?><ListBucketResult xmlns="http://s3.amazonaws.com/doc/2006-03-01/">)"
        + QByteArray(urlEncoded ? "<EncodingType>url</EncodingType>" : "") + "<Name>b</Name>" + inner
        + "</ListBucketResult>";
}

// The key goes in as given, so a caller must write it already escaped when the listing says it is
// url-encoded.
QByteArray object(const QByteArray &key, const QByteArray &size = "12",
                  const QByteArray &modified = "2026-12-17T11:16:35.815Z")
{
    return "<Contents><Key>" + key + "</Key><LastModified>" + modified
        + "</LastModified><ETag>&quot;x&quot;</ETag><Size>" + size
        + "</Size><StorageClass>STANDARD</StorageClass></Contents>";
}

constexpr qint64 dec17 = 1797506195815; // 2026-12-17T11:16:35.815Z

// Turns each object into "key|size|time", so that a failed comparison prints readable values and
// one comparison covers number, order and content of the objects.
QStringList describe(const S3ListParser::Page &page)
{
    QStringList lines;
    // Each arg() call fills the lowest-numbered marker left. The "%20" in a key such as "a+b%20c"
    // survives, because %2 and %3 are lower than 20; a test key holding a marker such as %2 itself
    // would be filled in by mistake.
    for (const S3ListParser::Object &o : page.objects)
        lines.append(u"%1|%2|%3"_s.arg(QString::fromUtf8(o.key)).arg(o.size).arg(o.modifiedMs));
    return lines;
}

} // namespace

class tst_S3ListParser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsPages_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("objects");
        QTest::addColumn<bool>("truncated");
        QTest::addColumn<QByteArray>("token");
        QTest::addColumn<QString>("error");

        // What describe() appends for an object built with the default size and time:
        // "|12|1797506195815".
        const QString tail = u"|12|%1"_s.arg(dec17);
        QTest::newRow("last page") << listing("<IsTruncated>false</IsTruncated>" + object("a.txt"))
                                   << QStringList { u"a.txt"_s + tail } << false << QByteArray() << QString();
        QTest::newRow("more to come")
            << listing("<IsTruncated>true</IsTruncated><NextContinuationToken>1/a+b=</NextContinuationToken>"
                       + object("a") + object("b"))
            << QStringList { u"a"_s + tail, u"b"_s + tail } << true << "1/a+b="_ba << QString();
        // The gateway escapes '+' and '%' of keys; a bare '+' is a space.
        QTest::newRow("url-encoded keys")
            << listing("<IsTruncated>false</IsTruncated>" + object("a%2Bb+c%25d%20e/%C3%A9t%C3%A9")
                       + object("%23%26%3F"))
            << QStringList { u"a+b c%d e/été"_s + tail, u"#&?"_s + tail } << false << QByteArray()
            << QString();
        // Both '+' and "%20" must stay as they are here; decoding them would name a different
        // object.
        QTest::newRow("keys as they are without url encoding")
            << listing("<IsTruncated>false</IsTruncated>" + object("a+b%20c"), false)
            << QStringList { u"a+b%20c"_s + tail } << false << QByteArray() << QString();
        QTest::newRow("folder prefixes are not objects")
            << listing("<IsTruncated>false</IsTruncated><CommonPrefixes><Prefix>x/</Prefix></CommonPrefixes>"
                       + object("y"))
            << QStringList { u"y"_s + tail } << false << QByteArray() << QString();
        // A time that cannot be read becomes 0 and the object is kept, whereas a bad size, further
        // down, fails the whole page.
        QTest::newRow("empty object, unreadable time")
            << listing("<IsTruncated>false</IsTruncated>" + object("z", "0", "yesterday"))
            << QStringList { u"z|0|0"_s } << false << QByteArray() << QString();
        // The rest of such a listing could not be asked for, so the page is an error: object "a"
        // is not handed over and truncated reads false.
        QTest::newRow("truncated without token")
            << listing("<IsTruncated>true</IsTruncated>" + object("a")) << QStringList {} << false
            << QByteArray() << u"without a continuation token"_s;
        // "-1" would convert to an integer, so this row needs a check of the range and not just of
        // the conversion.
        QTest::newRow("size not a number") << listing("<IsTruncated>false</IsTruncated>" + object("a", "-1"))
                                           << QStringList {} << false << QByteArray() << u"size"_s;
        QTest::newRow("object without key")
            << listing("<IsTruncated>false</IsTruncated><Contents><Size>1</Size></Contents>")
            << QStringList {} << false << QByteArray() << u"without a key"_s;
        // Well-formed XML with a different root element, so it has to be told apart by that root
        // and not by a syntax error.
        QTest::newRow("another answer")
            << "<?xml version=\"1.0\"?><Error><Code>NoSuchBucket</Code></Error>"_ba << QStringList {} << false
            << QByteArray() << u"not a bucket listing"_s;
        // The first 150 bytes end just behind the Name element, which leaves ListBucketResult open
        // with no object begun.
        QTest::newRow("cut short") << listing("<IsTruncated>false</IsTruncated>" + object("a")).left(150)
                                   << QStringList {} << false << QByteArray() << u"not XML"_s;
        QTest::newRow("nothing") << QByteArray() << QStringList {} << false << QByteArray() << u"not XML"_s;
    }
    void readsPages()
    {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, objects);
        QFETCH(bool, truncated);
        QFETCH(QByteArray, token);
        QFETCH(QString, error);

        const S3ListParser::Page page = S3ListParser::parseListing(body);
        // An expected error needs its own branch: contains() is true for an empty string, so a
        // page that failed unexpectedly would otherwise pass here.
        if (error.isEmpty())
            QVERIFY2(page.error.isEmpty(), qPrintable(page.error));
        else
            QVERIFY2(page.error.contains(error), qPrintable(page.error));
        // These hold for failed pages too: their rows expect no objects, truncated false and an
        // empty token, so nothing half-read gets out.
        QCOMPARE(describe(page), objects);
        QCOMPARE(page.truncated, truncated);
        QCOMPARE(page.nextToken, token);
    }

    void readsOtherAnswers_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("buckets"); // "owner:a,b" or "!error"
        QTest::addColumn<QString>("errorCode");
        QTest::addColumn<bool>("aclPublic");
        QTest::addColumn<int>("policyPublic"); // -1: no such answer

        QTest::newRow("buckets")
            << R"(<?xml version="1.0"?><ListAllMyBucketsResult><Owner><ID>me</ID></Owner><Buckets><Bucket><Name>a</Name></Bucket><Bucket><Name>b c</Name></Bucket></Buckets></ListAllMyBucketsResult>)"_ba
            << u"me:a,b c"_s << QString() << false << -1;
        // The owner and one bucket are complete before the 80 unclosed elements begin, which gives
        // the reader something to discard once it meets the depth limit.
        QTest::newRow("nested too deeply after the owner")
            << R"(<ListAllMyBucketsResult><Owner><ID>me</ID></Owner><Buckets><Bucket><Name>a</Name></Bucket>)"_ba
                + QByteArray("<x>").repeated(80)
            << u"!nested too deeply"_s << QString() << false << -1;
        QTest::newRow("error")
            << R"(<?xml version="1.0"?><Error><Code>RequestTimeTooSkewed</Code><Message>x</Message></Error>)"_ba
            << u"!not a list of buckets"_s << u"RequestTimeTooSkewed"_s << false << -1;
        // The escaped code decodes to "<b>bold". It must come back empty, so that markup from an
        // answer does not end up in a message.
        QTest::newRow("error code that is not a name")
            << R"(<Error><Code>&lt;b&gt;bold</Code></Error>)"_ba << u"!not a list of buckets"_s << QString()
            << false << -1;
        QTest::newRow("everyone may read")
            << R"(<AccessControlPolicy><AccessControlList><Grant><Grantee><URI>http://acs.amazonaws.com/groups/global/AllUsers</URI></Grantee><Permission>READ</Permission></Grant></AccessControlList></AccessControlPolicy>)"_ba
            << u"!not a list of buckets"_s << QString() << true << -1;
        // READ is granted here too, but to "me" in a second grant. A reader that looked for
        // AllUsers and READ anywhere in the document, not within one grant, would wrongly report
        // public.
        QTest::newRow("everyone may only write")
            << R"(<AccessControlPolicy><AccessControlList><Grant><Grantee><URI>http://acs.amazonaws.com/groups/global/AllUsers</URI></Grantee><Permission>WRITE</Permission></Grant><Grant><Grantee><ID>me</ID></Grantee><Permission>READ</Permission></Grant></AccessControlList></AccessControlPolicy>)"_ba
            << u"!not a list of buckets"_s << QString() << false << -1;
        QTest::newRow("authenticated users are not everyone")
            << R"(<AccessControlPolicy><AccessControlList><Grant><Grantee><URI>http://acs.amazonaws.com/groups/global/AuthenticatedUsers</URI></Grantee><Permission>READ</Permission></Grant></AccessControlList></AccessControlPolicy>)"_ba
            << u"!not a list of buckets"_s << QString() << false << -1;
        QTest::newRow("policy public") << R"(<PolicyStatus><IsPublic>true</IsPublic></PolicyStatus>)"_ba
                                       << u"!not a list of buckets"_s << QString() << false << 1;
        QTest::newRow("policy private") << R"(<PolicyStatus><IsPublic>false</IsPublic></PolicyStatus>)"_ba
                                        << u"!not a list of buckets"_s << QString() << false << 0;
    }
    void readsOtherAnswers()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, buckets);
        QFETCH(QString, errorCode);
        QFETCH(bool, aclPublic);
        QFETCH(int, policyPublic);

        const S3ListParser::Buckets list = S3ListParser::parseBuckets(body);
        if (buckets.startsWith(u'!')) {
            // mid(1) drops the '!' that marks an expected error; what remains need only be part of
            // the message.
            QVERIFY2(list.error.contains(buckets.mid(1)), qPrintable(list.error));
            // Nothing read before the fault passes for a list.
            QVERIFY(list.ownerId.isEmpty());
            QVERIFY(list.names.isEmpty());
        } else {
            QCOMPARE(list.ownerId + u':' + list.names.join(u','), buckets);
        }
        QCOMPARE(S3ListParser::parseError(body).code, errorCode);
        QCOMPARE(S3ListParser::aclIsPublic(body), aclPublic);
        const auto policy = S3ListParser::policyStatusIsPublic(body);
        // Folds the optional into one int column: no value gives -1, false gives 0 and true gives
        // 1.
        QCOMPARE(policy ? int(*policy) : -1, policyPublic);
    }
};

// The functions under test are called directly and need no event loop, so no application object is
// created.
QTEST_APPLESS_MAIN(tst_S3ListParser)
#include "tst_s3listparser.moc"
