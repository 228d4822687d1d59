#include "S3Signer.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The published worked examples use these keys and this moment.
const QByteArray suiteKeyId = "AKIDEXAMPLE";
const QByteArray suiteSecret = "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY";
const QDateTime suiteTime = QDateTime(QDate(2015, 8, 30), QTime(12, 36), Qt::UTC);
// The S3 examples' keys and moment.
const QByteArray s3KeyId = "AKIAIOSFODNN7EXAMPLE";
const QByteArray s3Secret = "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY";
const QDateTime s3Time = QDateTime(QDate(2013, 5, 24), QTime(0, 0), Qt::UTC);
const QByteArray emptyHash = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

S3Signer::Pairs suiteHeaders(S3Signer::Pairs extra = {})
{
    S3Signer::Pairs headers { { "Host", "example.amazonaws.com" }, { "X-Amz-Date", "20150830T123600Z" } };
    headers += extra;
    return headers;
}

S3Signer::Pairs s3Headers(S3Signer::Pairs extra = {})
{
    S3Signer::Pairs headers { { "Host", "examplebucket.s3.amazonaws.com" },
                              { "x-amz-content-sha256", emptyHash },
                              { "x-amz-date", "20130524T000000Z" } };
    headers += extra;
    return headers;
}

} // namespace

class tst_S3Signer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The worked examples of the published algorithm description: the generic test suite
    // (service "service") and the S3 examples (service "s3"). Each expected signature was
    // also computed independently with Python's hmac/hashlib from the same inputs.
    void signsWorkedExamples_data()
    {
        QTest::addColumn<QByteArray>("service");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<S3Signer::Pairs>("query");
        QTest::addColumn<S3Signer::Pairs>("headers");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("signedHeaders");
        QTest::addColumn<QByteArray>("signature");

        const S3Signer::Pairs none;
        QTest::newRow("get-vanilla") << "service"_ba
                                     << "GET"_ba
                                     << "/"_ba << none << suiteHeaders() << ""_ba
                                     << "host;x-amz-date"_ba
                                     << "5fa00fa31553b73ebf1942676e86291e8372ff2a2260956d9b8aae1d763fbf31"_ba;
        QTest::newRow("get-vanilla-query-order-key-case")
            << "service"_ba
            << "GET"_ba
            << "/"_ba << S3Signer::Pairs { { "Param2", "value2" }, { "Param1", "value1" } } << suiteHeaders()
            << ""_ba
            << "host;x-amz-date"_ba
            << "b97d918cfa904a5beff61c982a1b6f458b799221646efd99d3219ec94cdf2500"_ba;
        QTest::newRow("get-vanilla-empty-query-key")
            << "service"_ba
            << "GET"_ba
            << "/"_ba << S3Signer::Pairs { { "Param1", "value1" } } << suiteHeaders() << ""_ba
            << "host;x-amz-date"_ba
            << "a67d582fa61cc504c4bae71f336f98b97f1ea3c7a6bfe1b6e45aec72011b9aeb"_ba;
        const QByteArray unreserved = "-._~0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
        QTest::newRow("get-vanilla-query-unreserved")
            << "service"_ba
            << "GET"_ba
            << "/"_ba << S3Signer::Pairs { { unreserved, unreserved } } << suiteHeaders() << ""_ba
            << "host;x-amz-date"_ba
            << "9c3e54bfcdf0b19771a7f523ee5669cdf59bc7cc0884027167c21bb143a40197"_ba;
        QTest::newRow("get-utf8") << "service"_ba
                                  << "GET"_ba
                                  << "/\xe1\x88\xb4"_ba << none << suiteHeaders() << ""_ba
                                  << "host;x-amz-date"_ba
                                  << "8318018e0b0f223aa2bbf98705b62bb787dc9c0e678f255a891fd03141be5d85"_ba;
        QTest::newRow("get-space") << "service"_ba
                                   << "GET"_ba
                                   << "/example space/"_ba << none << suiteHeaders() << ""_ba
                                   << "host;x-amz-date"_ba
                                   << "652487583200325589f1fba4c7e578f72c47cb61beeca81406b39ddec1366741"_ba;
        QTest::newRow("get-header-value-trim")
            << "service"_ba
            << "GET"_ba
            << "/"_ba << none
            << suiteHeaders({ { "My-Header1", " value1" }, { "My-Header2", " \"a   b   c\"" } }) << ""_ba
            << "host;my-header1;my-header2;x-amz-date"_ba
            << "acc3ed3afb60bb290fc8d2dd0098b9911fcaa05412b367055dee359757a9c736"_ba;
        QTest::newRow("post-vanilla")
            << "service"_ba
            << "POST"_ba
            << "/"_ba << none << suiteHeaders() << ""_ba
            << "host;x-amz-date"_ba
            << "5da7c1a2acd57cee7505fc6676e4e544621c30862966e37dddb68e92efbe5d6b"_ba;
        QTest::newRow("post-x-www-form-urlencoded")
            << "service"_ba
            << "POST"_ba
            << "/"_ba << none << suiteHeaders({ { "Content-Type", "application/x-www-form-urlencoded" } })
            << "Param1=value1"_ba
            << "content-type;host;x-amz-date"_ba
            << "ff11897932ad3f4e8b18135d722051e5ac45fc38421b1da7b9d196a0fe09473a"_ba;
        QTest::newRow("s3 get object with range")
            << "s3"_ba
            << "GET"_ba
            << "/test.txt"_ba << none << s3Headers({ { "Range", "bytes=0-9" } }) << ""_ba
            << "host;range;x-amz-content-sha256;x-amz-date"_ba
            << "f0e8bdb87c964420e857bd35b5d6ed310bd44f0170aba48dd91039c6036bdb41"_ba;
        QTest::newRow("s3 list objects")
            << "s3"_ba
            << "GET"_ba
            << "/"_ba << S3Signer::Pairs { { "max-keys", "2" }, { "prefix", "J" } } << s3Headers() << ""_ba
            << "host;x-amz-content-sha256;x-amz-date"_ba
            << "34b48302e7b5fa45bde8084f4b7868a86f0a534bc59db6670ed5711ef69dc6f7"_ba;
        QTest::newRow("s3 subresource without value")
            << "s3"_ba
            << "GET"_ba
            << "/"_ba << S3Signer::Pairs { { "lifecycle", "" } } << s3Headers() << ""_ba
            << "host;x-amz-content-sha256;x-amz-date"_ba
            << "fea454ca298b7da1c68078a5d1bdbfbbe0d65c699e0f91ac7a200a0136783543"_ba;
    }
    void signsWorkedExamples()
    {
        QFETCH(QByteArray, service);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, path);
        QFETCH(S3Signer::Pairs, query);
        QFETCH(S3Signer::Pairs, headers);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, signedHeaders);
        QFETCH(QByteArray, signature);

        const bool isS3 = service == "s3";
        const S3Signer signer(isS3 ? s3KeyId : suiteKeyId, isS3 ? s3Secret : suiteSecret, {}, "us-east-1",
                              service);
        S3Signer::Request request { method, path, query, headers, S3Signer::sha256Hex(body) };
        const qsizetype headerCount = request.headers.size();
        const QByteArray authorization = signer.sign(request, isS3 ? s3Time : suiteTime);
        QCOMPARE(request.headers.size(), headerCount); // the date given is kept, not doubled
        const QByteArray date = isS3 ? "20130524" : "20150830";
        QCOMPARE(authorization,
                 "AWS4-HMAC-SHA256 Credential=" + signer.accessKeyId() + '/' + date + "/us-east-1/" + service
                     + "/aws4_request, SignedHeaders=" + signedHeaders + ", Signature=" + signature);
    }

    // The canonical request of the examples where encoding matters, line by line.
    void buildsCanonicalRequests_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<S3Signer::Pairs>("query");
        QTest::addColumn<QByteArray>("uriLine");
        QTest::addColumn<QByteArray>("queryLine");

        QTest::newRow("empty path is the root") << ""_ba << S3Signer::Pairs {} << "/"_ba
                                                << ""_ba;
        QTest::newRow("relative path made absolute") << "b/k"_ba << S3Signer::Pairs {} << "/b/k"_ba
                                                     << ""_ba;
        QTest::newRow("key with reserved characters") << "/bucket/a b+c%d#e&f?g=h"_ba << S3Signer::Pairs {}
                                                      << "/bucket/a%20b%2Bc%25d%23e%26f%3Fg%3Dh"_ba
                                                      << ""_ba;
        QTest::newRow("slashes kept, nothing normalised")
            << "/bucket//a/./b/../c/"_ba << S3Signer::Pairs {} << "/bucket//a/./b/../c/"_ba
            << ""_ba;
        QTest::newRow("unicode key, uppercase hex")
            << "/b/\xc3\xa9t\xc3\xa9"_ba << S3Signer::Pairs {} << "/b/%C3%A9t%C3%A9"_ba
            << ""_ba;
        QTest::newRow("continuation token with slash and plus")
            << "/b"_ba
            << S3Signer::Pairs { { "list-type", "2" },
                                 { "continuation-token", "1/a+b=" },
                                 { "max-keys", "1000" } }
            << "/b"_ba
            << "continuation-token=1%2Fa%2Bb%3D&list-type=2&max-keys=1000"_ba;
        QTest::newRow("sorted after encoding, same name by value")
            << "/"_ba << S3Signer::Pairs { { "b", "2" }, { "a", "z" }, { "a", "y" }, { "A", "" } } << "/"_ba
            << "A=&a=y&a=z&b=2"_ba;
    }
    void buildsCanonicalRequests()
    {
        QFETCH(QByteArray, path);
        QFETCH(S3Signer::Pairs, query);
        QFETCH(QByteArray, uriLine);
        QFETCH(QByteArray, queryLine);

        const S3Signer::Request request { "GET", path, query, { { "Host", "h" } }, emptyHash };
        const QByteArrayList lines = S3Signer::canonicalRequest(request).split('\n');
        QCOMPARE(lines.value(0), "GET"_ba);
        QCOMPARE(lines.value(1), uriLine);
        QCOMPARE(lines.value(2), queryLine);
        QCOMPARE(lines.value(3), "host:h"_ba);
        QCOMPARE(lines.constLast(), emptyHash);
        QCOMPARE(S3Signer::encodedQuery(query), queryLine);
    }

    // Headers the signer adds itself: the date always, the session token when there is one,
    // and both are signed. The secret appears nowhere in what goes on the wire.
    void addsDateAndSessionToken_data()
    {
        QTest::addColumn<QByteArray>("token");
        QTest::addColumn<QByteArray>("signedHeaders");

        QTest::newRow("long-term key") << ""_ba
                                       << "host;x-amz-content-sha256;x-amz-date"_ba;
        QTest::newRow("session token") << "FQoGZXIvYXdzE//token+"_ba
                                       << "host;x-amz-content-sha256;x-amz-date;x-amz-security-token"_ba;
    }
    void addsDateAndSessionToken()
    {
        QFETCH(QByteArray, token);
        QFETCH(QByteArray, signedHeaders);

        const S3Signer signer(s3KeyId, s3Secret, token, "eu-west-1");
        S3Signer::Request request {
            "GET", "/b", {}, { { "host", "h" }, { "x-amz-content-sha256", emptyHash } }, emptyHash
        };
        const QByteArray authorization = signer.sign(request, s3Time);
        QVERIFY(authorization.contains("Credential=" + s3KeyId + "/20130524/eu-west-1/s3/aws4_request"));
        QVERIFY(authorization.contains("SignedHeaders=" + signedHeaders + ','));
        QVERIFY(!authorization.contains(s3Secret));
        QByteArray wire;
        for (const auto &[name, value] : request.headers) {
            QVERIFY(!value.contains(s3Secret));
            wire += name + ':' + value + '\n';
        }
        QVERIFY(wire.contains("x-amz-date:20130524T000000Z\n"));
        QCOMPARE(wire.contains("x-amz-security-token:" + token + '\n'), !token.isEmpty());

        // Another moment gives another signature: the date is part of what is signed.
        S3Signer::Request later {
            "GET", "/b", {}, { { "host", "h" }, { "x-amz-content-sha256", emptyHash } }, emptyHash
        };
        QVERIFY(signer.sign(later, s3Time.addSecs(7200)) != authorization);
    }
};

QTEST_APPLESS_MAIN(tst_S3Signer)
#include "tst_s3signer.moc"
