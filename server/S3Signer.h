#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>

#include <utility>

// Signs S3 requests with AWS Signature Version 4 (AWS4-HMAC-SHA256). The secret key stays
// in this object: it goes into no message, no log line and no header but as the keyed
// hash of the signature.
class S3Signer
{
public:
    using Pairs = QList<std::pair<QByteArray, QByteArray>>;

    // One request as the signature sees it. `path` and the query are decoded (raw bytes of
    // the object key); they are encoded here exactly once, as the algorithm asks.
    struct Request
    {
        QByteArray method;
        QByteArray path;
        Pairs query;
        Pairs headers; // the host included
        QByteArray payloadHash; // lowercase hex SHA-256 of the body
    };

    S3Signer(QByteArray accessKeyId, QByteArray secretAccessKey, QByteArray sessionToken, QByteArray region,
             QByteArray service = QByteArrayLiteral("s3"));

    const QByteArray &accessKeyId() const { return m_accessKeyId; }
    const QByteArray &region() const { return m_region; }

    // Percent-encodes everything but A-Z a-z 0-9 - . _ ~ (and '/' when `keepSlash`), with
    // uppercase hex digits.
    static QByteArray uriEncode(QByteArrayView bytes, bool keepSlash);
    // Names and values encoded, then sorted by name and value.
    static QByteArray canonicalQuery(const Pairs &query);
    // The query as it goes on the wire, in the same order and encoding as it is signed.
    static QByteArray encodedQuery(const Pairs &query);
    // `signedHeaders` receives the lowercase names, ';'-separated.
    static QByteArray canonicalRequest(const Request &request, QByteArray *signedHeaders = nullptr);
    static QByteArray sha256Hex(QByteArrayView bytes);
    static QByteArray amzDate(const QDateTime &time);

    QByteArray stringToSign(const QByteArray &canonicalRequest, const QDateTime &time) const;
    // Adds x-amz-date (unless the request has one) and the session token to the headers and
    // gives the Authorization header's value.
    QByteArray sign(Request &request, const QDateTime &time) const;

private:
    QByteArray m_accessKeyId;
    QByteArray m_secretAccessKey;
    QByteArray m_sessionToken;
    QByteArray m_region;
    QByteArray m_service;
};
