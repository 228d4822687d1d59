/*
 * Builds versions of a document, either with bytes to serve or with the reason there are none.
 * make derives the gzip form and the ETag from the same bytes, and withSourceError copies a
 * finished version to set or clear its error, so a version other threads hold is not altered. Both
 * kinds of message pass through oneLine before they are stored.
 */
#include "ServedDocument.h"

#include <QCryptographicHash>

#include <limits>
#include <zlib.h>

using namespace Qt::StringLiterals;

std::shared_ptr<const ServedDocument> ServedDocument::make(QByteArray bytes, const QDateTime &made)
{
    auto document = std::make_shared<ServedDocument>();
    if (!bytes.isEmpty()) {
        document->gzipBytes = gzip(bytes);
        if (document->gzipBytes.size() >= bytes.size())
            document->gzipBytes.clear();
        // 128 bits of the hash: the same bytes always get the same tag, in every run.
        const QByteArray hash = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).left(16);
        // 16 bytes give 24 base64 characters, two of them padding; without it the tag is 22
        // characters between quotes.
        document->etag
            = '"' + hash.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals) + '"';
    }
    // Moved only now, since the compression and the hash above read bytes.
    document->bytes = std::move(bytes);
    document->lastModified = made.toUTC();
    return document;
}

std::shared_ptr<const ServedDocument> ServedDocument::unavailable(const QString &reason)
{
    auto document = std::make_shared<ServedDocument>();
    document->unavailableReason = oneLine(reason);
    return document;
}

std::shared_ptr<const ServedDocument> ServedDocument::withSourceError(const QString &error) const
{
    auto document = std::make_shared<ServedDocument>(*this);
    document->sourceError = oneLine(error);
    return document;
}

QByteArray ServedDocument::gzip(QByteArrayView bytes)
{
    // Documents are bounded far below 4 GiB, what one zlib call takes.
    if (bytes.size() > qsizetype(std::numeric_limits<uInt>::max() / 2))
        return {};
    z_stream stream {};
    // 15 window bits, plus 16 for the gzip wrapper instead of zlib's own.
    if (deflateInit2(&stream, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    // deflateBound gives the worst case for these settings, so one deflate call with Z_FINISH can
    // reach Z_STREAM_END.
    QByteArray out(qsizetype(deflateBound(&stream, uLong(bytes.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.data()));
    stream.avail_in = uInt(bytes.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    const bool ok = deflate(&stream, Z_FINISH) == Z_STREAM_END;
    // A failure yields an empty array, which make stores as no gzip form.
    out.resize(ok ? qsizetype(stream.total_out) : 0);
    deflateEnd(&stream);
    return out;
}

QString ServedDocument::oneLine(QString text)
{
    for (QChar &c : text)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator)
            c = u' ';
    return text.trimmed();
}
