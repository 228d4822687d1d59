#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include <memory>

// One version of a served document, never changed once made, so that the HTTP library's
// threads can answer from it while a newer one is being built. Everything derived from
// the bytes (the gzip form, the ETag) is made once, by whoever builds the version.
struct ServedDocument
{
    QByteArray bytes; // empty: there is nothing to serve
    QByteArray gzipBytes; // empty when compressing would not make it smaller
    QByteArray etag; // strong, with its quotes
    QDateTime lastModified; // when this version was made
    // While the latest attempt to make a newer version failed: why, in one line.
    QString sourceError;
    // While there are no bytes: why, in one line (the body of a 503 answer).
    QString unavailableReason;

    // Compresses and hashes `bytes`: call it on the thread that made them.
    static std::shared_ptr<const ServedDocument> make(QByteArray bytes, const QDateTime &made);
    static std::shared_ptr<const ServedDocument> unavailable(const QString &reason);
    // The same version, with (or, given an empty one, without) the latest failure.
    std::shared_ptr<const ServedDocument> withSourceError(const QString &error) const;

    // gzip (RFC 1952) at zlib's level 6.
    static QByteArray gzip(QByteArrayView bytes);
    // Line breaks and other control characters become spaces.
    static QString oneLine(QString text);
};
