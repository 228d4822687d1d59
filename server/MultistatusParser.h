#pragma once

#include <QByteArrayList>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>
#include <QUrl>

// Reads the answer to a WebDAV PROPFIND (a `multistatus` document) into the resources it
// lists. The answer comes from a server we do not control, so nothing in it is trusted:
// a document type declaration (the carrier of entity expansion and external entities) or
// deep nesting makes the whole document unusable, hrefs that leave the base collection are ignored, and names
// are percent-decoded segment by segment, so a decoded name can never add a path level.
class MultistatusParser
{
public:
    // Elements nested deeper than this make the document unusable: a listing needs six.
    static constexpr int maxElementDepth = 64;

    struct Resource
    {
        // Decoded segments below the base collection, raw bytes (not necessarily UTF-8);
        // empty for the base collection itself. No segment is empty, ".", ".." or holds '/'
        // or NUL.
        QByteArrayList path;
        bool isCollection = false;
        qint64 size = -1; // -1: not given
        qint64 modifiedMs = -1; // milliseconds since the epoch; -1: not given
        qint64 quotaUsedBytes = -1;
        qint64 quotaAvailableBytes = -1;
    };

    struct Listing
    {
        QList<Resource> resources; // in document order
        qint64 ignoredCount = 0; // responses outside the base, without properties or with unusable names
        QString firstIgnoredHref; // the href of the first of them, shortened, for a log line
        QString error; // why the document cannot be used at all; resources is then empty
    };

    // `collection` is the address that was listed (relative hrefs resolve against it);
    // `base` is the collection the walk started at. Never throws.
    static Listing parse(QByteArrayView body, const QUrl &collection, const QUrl &base);

    // An HTTP date ("Sun, 06 Nov 1994 08:49:37 GMT"); -1 when it is not one.
    static qint64 parseHttpDate(QStringView text);
};
