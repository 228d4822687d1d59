#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// Reads the XML answers of an S3 gateway: a ListObjectsV2 page, the list of buckets, a
// bucket's ACL or policy status, and an error. The answers come from outside; anything
// unexpected gives an error, never a guess.
class S3ListParser
{
public:
    struct Object
    {
        QByteArray key; // decoded
        qint64 size = 0;
        qint64 modifiedMs = 0;
    };

    struct Page
    {
        QList<Object> objects;
        bool truncated = false;
        QByteArray nextToken;
        QString error; // why the answer cannot be used
    };

    struct Buckets
    {
        QString ownerId;
        QStringList names;
        QString error;
    };

    struct Error
    {
        QString code; // "SignatureDoesNotMatch", "NoSuchBucket"...; empty when there is none
        QString message;
    };

    static Page parseListing(QByteArrayView body);
    static Buckets parseBuckets(QByteArrayView body);
    static Error parseError(QByteArrayView body);
    // Whether the ACL grants everyone (the AllUsers group) read access.
    static bool aclIsPublic(QByteArrayView body);
    // Whether a policy status answer says the bucket is public; nothing when it is no such answer.
    static std::optional<bool> policyStatusIsPublic(QByteArrayView body);

    // An ISO 8601 time as S3 gives it ("2026-12-17T11:03:25.013Z"); -1 when it is not one.
    static qint64 parseTime(QStringView text);
    // A key as the listing gives it with encoding-type=url.
    static QByteArray decodeKey(QByteArrayView encoded);
};
