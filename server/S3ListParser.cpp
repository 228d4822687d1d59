/*
 * Walks S3 answers with a forward-only XML reader and copies out the few fields the scanner needs.
 * Each parser checks the root element first, then picks elements by where they stand, so a name
 * repeated elsewhere is not mistaken for the wanted one. Listings and bucket lists report trouble
 * in their error field and then carry no data; the other parsers answer with an empty or negative
 * result.
 */
#include "S3ListParser.h"

#include <QDateTime>
#include <QXmlStreamReader>

using namespace Qt::StringLiterals;

namespace {

// Answers nest a few levels; anything deeper is not an S3 answer.
constexpr int maxDepth = 16;

QString readerError(const QXmlStreamReader &xml)
{
    return u"not XML (%1 at line %2)"_s.arg(xml.errorString()).arg(xml.lineNumber());
}

} // namespace

namespace {

S3ListParser::Page readListing(QByteArrayView body);

} // namespace

// Cleans up in one place, so readListing can return from the middle of a document with only the
// error set.
S3ListParser::Page S3ListParser::parseListing(QByteArrayView body)
{
    Page page = readListing(body);
    // Nothing of an answer that cannot be used is kept.
    if (!page.error.isEmpty()) {
        page.objects.clear();
        page.truncated = false;
        page.nextToken.clear();
    }
    return page;
}

namespace {

// Reads one page in document order, filling `current` between the start and end tags of each
// Contents. The text and skip calls consume the end tag of their element, so the loop itself sees
// only the ends of Contents and of the root.
S3ListParser::Page readListing(QByteArrayView body)
{
    using Page = S3ListParser::Page;
    using Object = S3ListParser::Object;
    Page page;
    QXmlStreamReader xml(body.toByteArray());
    bool urlEncoded = false;
    bool sawRoot = false;
    QList<QByteArray> rawKeys;
    Object current;
    bool inContents = false;
    bool hasKey = false;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token != QXmlStreamReader::StartElement) {
            if (token == QXmlStreamReader::EndElement && xml.name() == u"Contents" && inContents) {
                inContents = false;
                if (!hasKey) {
                    page.error = u"an object without a key"_s;
                    return page;
                }
                page.objects.append(current);
                rawKeys.append(current.key);
            }
            continue;
        }
        if (!sawRoot) {
            if (xml.name() != u"ListBucketResult") {
                page.error = u"not a bucket listing (<%1>)"_s.arg(xml.name());
                return page;
            }
            sawRoot = true;
            continue;
        }
        const QStringView name = xml.name();
        if (name == u"Contents") {
            if (inContents) {
                page.error = u"nested <Contents>"_s;
                return page;
            }
            inContents = true;
            hasKey = false;
            // A fresh object, so that a missing Size or LastModified reads as 0 and not as the
            // value of the object before.
            current = Object {};
            continue;
        }
        if (inContents) {
            if (name == u"Key") {
                current.key = xml.readElementText().toUtf8();
                hasKey = true;
            } else if (name == u"Size") {
                // An empty, non-numeric, negative or overflowing size spoils the whole page, as a
                // wrong total would otherwise go unnoticed.
                bool ok = false;
                current.size = xml.readElementText().toLongLong(&ok);
                if (!ok || current.size < 0) {
                    page.error = u"an object size that is not a number"_s;
                    return page;
                }
            } else if (name == u"LastModified") {
                // parseTime gives -1 for text that is no time; the object is kept then, with 0 as
                // its time.
                current.modifiedMs = std::max<qint64>(0, S3ListParser::parseTime(xml.readElementText()));
            } else {
                // Skips the element with all its children, so a nested Key or Size is not taken
                // for the object's own.
                xml.skipCurrentElement();
            }
            continue;
        }
        if (name == u"IsTruncated") {
            const QString text = xml.readElementText().trimmed();
            if (text != u"true" && text != u"false") {
                page.error = u"IsTruncated is neither true nor false"_s;
                return page;
            }
            page.truncated = text == u"true";
        } else if (name == u"NextContinuationToken") {
            page.nextToken = xml.readElementText().toUtf8();
        } else if (name == u"EncodingType") {
            urlEncoded = xml.readElementText().trimmed() == u"url";
        } else {
            // CommonPrefixes and the like: nothing below them is an object.
            xml.skipCurrentElement();
        }
    }
    // atEnd() is also true after an error, so malformed or cut-off XML shows only here. An element
    // with children where text was expected ends up here too.
    if (xml.hasError()) {
        page = Page {};
        page.error = readerError(xml);
        return page;
    }
    if (!sawRoot) {
        page.error = u"an empty answer"_s;
        return page;
    }
    // Without a token the next page cannot be asked for, and the listing would pass for complete.
    if (page.truncated && page.nextToken.isEmpty()) {
        page.error = u"a truncated listing without a continuation token"_s;
        return page;
    }
    // Decoding waits until the document is read because EncodingType may come after the objects it
    // applies to. The continuation token is left as it came.
    if (urlEncoded)
        for (Object &object : page.objects)
            object.key = S3ListParser::decodeKey(object.key);
    return page;
}

} // namespace

// `path` holds the names of the open elements, so a value is taken only at its exact place: ID
// directly under an Owner at the second level, Name directly under a Bucket at the third.
S3ListParser::Buckets S3ListParser::parseBuckets(QByteArrayView body)
{
    Buckets buckets;
    QXmlStreamReader xml(body.toByteArray());
    QStringList path;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            // Pairs with the append at the end of the loop. Elements read with readElementText are
            // never appended, and their end tags never arrive here.
            path.removeLast();
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        if (path.isEmpty() && xml.name() != u"ListAllMyBucketsResult") {
            buckets.error = u"not a list of buckets (<%1>)"_s.arg(xml.name());
            return buckets;
        }
        if (path.size() >= maxDepth) {
            // What was read before is not a list that can be used.
            buckets = Buckets {};
            buckets.error = u"nested too deeply"_s;
            return buckets;
        }
        const QString name = xml.name().toString();
        if (path.size() == 2 && path.at(1) == u"Owner" && name == u"ID") {
            buckets.ownerId = xml.readElementText();
            continue;
        }
        if (path.size() == 3 && path.at(2) == u"Bucket" && name == u"Name") {
            buckets.names.append(xml.readElementText());
            continue;
        }
        path.append(name);
    }
    // Names gathered before the XML broke are dropped, since a partial list would look like a
    // whole one.
    if (xml.hasError()) {
        buckets = Buckets {};
        buckets.error = readerError(xml);
    } else if (path.isEmpty() && buckets.names.isEmpty() && buckets.ownerId.isEmpty()) {
        buckets.error = u"an empty answer"_s;
    }
    return buckets;
}

// Takes Code and Message only as direct children of an Error root. A body of another kind gives an
// empty Error, which callers treat as a refusal without a code.
S3ListParser::Error S3ListParser::parseError(QByteArrayView body)
{
    Error error;
    QXmlStreamReader xml(body.toByteArray());
    int depth = 0;
    while (!xml.atEnd() && depth < maxDepth) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            --depth;
        } else if (token == QXmlStreamReader::StartElement) {
            if (depth == 0 && xml.name() != u"Error")
                return {};
            if (depth == 1 && xml.name() == u"Code") {
                // The texts come from the gateway and end up in messages, so both are bounded: 64
                // characters here, 200 for the message.
                error.code = xml.readElementText().trimmed().left(64);
                continue;
            }
            if (depth == 1 && xml.name() == u"Message") {
                error.message = xml.readElementText().simplified().left(200);
                continue;
            }
            ++depth;
        }
    }
    // Only plain names: the code is printed as it is.
    for (QChar c : std::as_const(error.code))
        if (!c.isLetterOrNumber() || c.unicode() > 127)
            return {};
    return error;
}

// Collects grantee and permission for one Grant at a time and judges them together, so AllUsers in
// one grant and READ in another do not add up to public access.
bool S3ListParser::aclIsPublic(QByteArrayView body)
{
    QXmlStreamReader xml(body.toByteArray());
    bool allUsers = false;
    bool inGrant = false;
    QString permission;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::EndElement && xml.name() == u"Grant") {
            // Judged at the end tag because the two parts may come in either order. FULL_CONTROL
            // includes reading; WRITE alone does not count.
            if (allUsers && (permission == u"READ" || permission == u"FULL_CONTROL"))
                return !xml.hasError();
            inGrant = false;
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"Grant") {
            inGrant = true;
            allUsers = false;
            permission.clear();
        } else if (inGrant && xml.name() == u"URI") {
            allUsers = xml.readElementText().trimmed() == u"http://acs.amazonaws.com/groups/global/AllUsers";
        } else if (inGrant && xml.name() == u"Permission") {
            permission = xml.readElementText().trimmed();
        }
    }
    return false;
}

// Keeps "not public" (false) apart from "no usable answer" (nullopt), so that the caller can go on
// to ask for the ACL in the second case.
std::optional<bool> S3ListParser::policyStatusIsPublic(QByteArrayView body)
{
    QXmlStreamReader xml(body.toByteArray());
    bool sawRoot = false;
    std::optional<bool> isPublic;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (!sawRoot) {
            if (xml.name() != u"PolicyStatus")
                return std::nullopt;
            sawRoot = true;
        } else if (xml.name() == u"IsPublic") {
            const QString text = xml.readElementText().trimmed();
            if (text == u"true" || text == u"false")
                isPublic = text == u"true";
        }
    }
    if (xml.hasError())
        return std::nullopt;
    return isPublic;
}

// The result is in milliseconds: "1970-01-01T00:00:01.500Z" gives 1500.
qint64 S3ListParser::parseTime(QStringView text)
{
    const QDateTime time = QDateTime::fromString(text.trimmed().toString(), Qt::ISODateWithMs);
    if (!time.isValid())
        return -1;
    return time.toMSecsSinceEpoch();
}

QByteArray S3ListParser::decodeKey(QByteArrayView encoded)
{
    // A '+' the key holds arrives as %2B, so a bare one is a space, as in a form.
    QByteArray key = encoded.toByteArray();
    // Has to come before the percent-decoding: "a+b%2Bc" becomes "a b+c", while the other order
    // would turn the real plus into a space too.
    key.replace('+', ' ');
    return QByteArray::fromPercentEncoding(key);
}
