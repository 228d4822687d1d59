/*
 * Turns the XML body of a WebDAV listing into resources whose paths are relative to a base URL, in
 * one forward pass. parse() walks the root's children and, for each response, merges its propstat
 * elements through readPropstat() and readProp(), then places its href with pathBelowBase(). The
 * helpers share one BoundedReader and its position, so each must leave it on the end tag of the
 * element it was given. A fault in the document as a whole empties the result and sets an error
 * text, while a single response that cannot be placed is only counted.
 */
#include "MultistatusParser.h"

#include "Models/HttpWire.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QXmlStreamReader>

#include <array>
#include <optional>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

constexpr QStringView davNamespace = u"DAV:";

// Compares the namespace, not the prefix, so `D:href`, `d:href` and an unprefixed `href` under a
// default DAV: namespace all match.
bool isDav(const QXmlStreamReader &xml, QStringView name)
{
    return xml.namespaceUri() == davNamespace && xml.name() == name;
}

// A non-negative decimal count of bytes; -1 for anything else.
qint64 byteCount(const QString &text)
{
    const QString trimmed = text.trimmed();
    // The largest qint64 has 19 digits, so anything longer cannot fit.
    if (trimmed.isEmpty() || trimmed.size() > 19)
        return -1;
    // toLongLong() alone would let a sign through; "+5" and "-5" both end here as -1.
    for (const QChar c : trimmed)
        if (c < u'0' || c > u'9')
            return -1;
    bool ok = false;
    const qint64 value = trimmed.toLongLong(&ok);
    // Nineteen digits can still overflow: 9999999999999999999 passes the checks above and fails
    // only in the conversion.
    return ok ? value : -1;
}

// Splits an encoded path into decoded segments; nothing when a segment could change the
// meaning of the path once decoded.
std::optional<QByteArrayList> decodedSegments(const QByteArray &encodedPath)
{
    // Splitting comes before decoding, so that an encoded slash stays inside its segment and is
    // caught below instead of making two. "/dav/My%20Files/" becomes "dav", "My Files"; "/"
    // becomes an empty list.
    QByteArrayList segments = encodedPath.split('/');
    if (!segments.isEmpty() && segments.first().isEmpty())
        segments.removeFirst();
    if (!segments.isEmpty() && segments.last().isEmpty())
        segments.removeLast();
    for (QByteArray &segment : segments) {
        segment = QByteArray::fromPercentEncoding(segment);
        // An empty segment here comes from a doubled slash inside the path, since the outer ones
        // are already gone. Testing after decoding also catches "%2E%2E" and "%2F".
        if (segment.isEmpty() || segment == "." || segment == ".." || segment.contains('/')
            || segment.contains('\0'))
            return std::nullopt;
    }
    return segments;
}

int effectivePort(const QUrl &url)
{
    return url.port(HttpWire::defaultPort(url.scheme()));
}

bool isDefaultPort(const QUrl &url)
{
    // With the port removed, effectivePort() falls back to the scheme's own default, which an
    // explicit port is then compared with.
    return url.port() == -1 || url.port() == effectivePort(url.adjusted(QUrl::RemovePort));
}

// Servers write full URLs with whatever spelling of their own host they know (a name where we
// were given an address, another case, the default port written out, or the public name a
// proxy sets), so only the path counts. Another scheme or a port that is neither ours nor the
// scheme's default names another service.
bool sameService(const QUrl &href, const QUrl &base)
{
    return href.scheme().compare(base.scheme(), Qt::CaseInsensitive) == 0
        && (effectivePort(href) == effectivePort(base) || isDefaultPort(href));
}

// The href's path below the base, or nothing when it lies elsewhere.
std::optional<QByteArrayList> pathBelowBase(const QByteArray &href, const QUrl &collection,
                                            const QByteArrayList &basePath, const QUrl &base)
{
    QByteArray encodedPath;
    // An absolute path needs no resolving and keeps its bytes as sent. "//host/path" also starts
    // with a slash but names a host, so it takes the other branch and has its scheme and port
    // checked.
    if (href.startsWith('/') && !href.startsWith("//")) {
        encodedPath = href;
    } else {
        // Relative hrefs resolve against the collection that was asked for, not against the base.
        const QUrl url = collection.resolved(QUrl::fromEncoded(href, QUrl::StrictMode));
        if (!url.isValid() || !sameService(url, base))
            return std::nullopt;
        encodedPath = url.path(QUrl::FullyEncoded).toLatin1();
    }
    // The query and fragment are cut while the path is still encoded, so a "%3F" or "%23"
    // belonging to a file name survives.
    if (const qsizetype end = encodedPath.indexOf('?'); end >= 0)
        encodedPath.truncate(end);
    if (const qsizetype end = encodedPath.indexOf('#'); end >= 0)
        encodedPath.truncate(end);
    std::optional<QByteArrayList> segments = decodedSegments(encodedPath);
    if (!segments || segments->size() < basePath.size())
        return std::nullopt;
    // Whole decoded segments are compared: "%7Edav" equals "~dav", and "/files2" is not below
    // "/files". The comparison is case-sensitive.
    for (qsizetype i = 0; i < basePath.size(); ++i)
        if (segments->at(i) != basePath.at(i))
            return std::nullopt;
    // With base "/dav/files", the href "/dav/files/a/b.txt" leaves "a", "b.txt". The base itself
    // leaves an empty list, which is a valid result and not the same as nothing.
    segments->remove(0, basePath.size());
    return segments;
}

bool isSuccessStatus(const QString &statusLine)
{
    // "HTTP/1.1 200 OK"
    const QStringList parts = statusLine.simplified().split(u' ');
    // "HTTP/1.1 404 Not Found" fails on its second word; an empty status line has only one part
    // and fails too.
    return parts.size() >= 2 && parts.at(1).size() == 3 && parts.at(1).startsWith(u'2');
}

// Reads tokens the way QXmlStreamReader's own helpers do, but refuses to go deeper than
// maxElementDepth: the reader keeps every open element, so unbounded nesting costs unbounded
// memory even inside elements that are only skipped.
class BoundedReader
{
public:
    // fromRawData() does not copy, so the body must outlive the reader.
    explicit BoundedReader(QByteArrayView body)
        : xml(QByteArray::fromRawData(body.data(), body.size()))
    { }

    // Every token has to be read through here, or the depth count drifts from the reader's real
    // position. When the limit is exceeded the returned token is still StartElement, so callers
    // test hasError() before acting on it.
    QXmlStreamReader::TokenType next()
    {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement && ++m_depth > MultistatusParser::maxElementDepth) {
            // Kept apart from the reader's own error state so that parse() can tell this refusal
            // from malformed XML.
            tooDeep = true;
            xml.raiseError(
                u"elements nested deeper than %1 levels"_s.arg(MultistatusParser::maxElementDepth));
        } else if (token == QXmlStreamReader::EndElement) {
            --m_depth;
        }
        return token;
    }

    // The next child of the current element: false at the current element's end.
    bool nextChild()
    {
        while (!xml.atEnd()) {
            const QXmlStreamReader::TokenType token = next();
            if (xml.hasError() || token == QXmlStreamReader::EndElement)
                return false;
            if (token == QXmlStreamReader::StartElement)
                return true;
        }
        return false;
    }

    // Consumes the current element up to its end tag. A child that nextChild() stopped at must be
    // consumed this way, by readText() or by a nested nextChild() loop; otherwise its end tag
    // would be taken for the parent's.
    void skipElement() { readText(false); }

    // The current element's own text; child elements are skipped.
    QString readText(bool keep = true)
    {
        QString text;
        // Level 1 is the element already open on entry, so the loop ends on that element's own end
        // tag.
        int level = 1;
        while (level > 0 && !xml.atEnd()) {
            const QXmlStreamReader::TokenType token = next();
            if (xml.hasError())
                return {};
            if (token == QXmlStreamReader::StartElement)
                ++level;
            else if (token == QXmlStreamReader::EndElement)
                --level;
            else if (keep && level == 1 && token == QXmlStreamReader::Characters
                     && text.size() < maxTextChars)
                text += xml.text();
        }
        return text;
    }

    bool isDav(QStringView name) const { return ::isDav(xml, name); }

    QXmlStreamReader xml;
    bool tooDeep = false;

private:
    // Property values are short; a longer one is not one we use.
    static constexpr qsizetype maxTextChars = 4096;
    int m_depth = 0;
};

void readProp(BoundedReader &reader, MultistatusParser::Resource *resource)
{
    while (reader.nextChild()) {
        // Properties of other namespaces and unknown ones alike are skipped (the last branch).
        const bool dav = reader.xml.namespaceUri() == davNamespace;
        const QStringView name = reader.xml.name();
        if (dav && name == u"resourcetype") {
            while (reader.nextChild()) {
                if (reader.isDav(u"collection"))
                    resource->isCollection = true;
                // Needed for the matching child as well, since setting the flag does not move the
                // reader past it.
                reader.skipElement();
            }
        } else if (dav && name == u"getcontentlength") {
            resource->size = byteCount(reader.readText());
        } else if (dav && name == u"getlastmodified") {
            resource->modifiedMs = MultistatusParser::parseHttpDate(reader.readText().trimmed());
        } else if (dav && name == u"quota-used-bytes") {
            resource->quotaUsedBytes = byteCount(reader.readText());
        } else if (dav && name == u"quota-available-bytes") {
            resource->quotaAvailableBytes = byteCount(reader.readText());
        } else {
            reader.skipElement();
        }
    }
}

// One propstat; its properties count only when its status is a success (servers list the
// properties they do not have under 404).
bool readPropstat(BoundedReader &reader, MultistatusParser::Resource *resource)
{
    // The status may follow the properties, so they are gathered apart and reach the resource only
    // once the status is known.
    MultistatusParser::Resource found;
    // A propstat without a status element counts as a success.
    bool success = true;
    while (reader.nextChild())
        if (reader.isDav(u"prop"))
            readProp(reader, &found);
        else if (reader.isDav(u"status"))
            success = isSuccessStatus(reader.readText());
        else
            reader.skipElement();
    if (!success)
        return false;
    resource->isCollection = resource->isCollection || found.isCollection;
    // Negative means unknown and never overwrites: a later successful propstat without a size
    // keeps the size an earlier one gave. If both have one, the later wins.
    for (auto [from, to] :
         { std::pair { found.size, &resource->size }, std::pair { found.modifiedMs, &resource->modifiedMs },
           std::pair { found.quotaUsedBytes, &resource->quotaUsedBytes },
           std::pair { found.quotaAvailableBytes, &resource->quotaAvailableBytes } })
        if (from >= 0)
            *to = from;
    return true;
}

} // namespace

MultistatusParser::Listing MultistatusParser::parse(QByteArrayView body, const QUrl &collection,
                                                    const QUrl &base)
{
    Listing listing;
    // Drops whatever was gathered so far, so a listing with an error never carries part of the
    // resources.
    const auto fail = [&listing](const QString &reason) {
        listing.resources.clear();
        listing.ignoredCount = 0;
        listing.firstIgnoredHref.clear();
        listing.error = reason;
        return listing;
    };
    // Decoded once and in the same way as each href, so that the two compare segment by segment.
    const std::optional<QByteArrayList> basePath = decodedSegments(base.path(QUrl::FullyEncoded).toLatin1());
    if (!basePath)
        return fail(u"The collection address has a path that cannot be walked."_s);

    if (body.trimmed().isEmpty())
        return fail(u"The answer is empty, not a WebDAV listing."_s);
    BoundedReader reader(body);
    QXmlStreamReader &xml = reader.xml;
    bool sawRoot = false;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.next();
        if (token == QXmlStreamReader::DTD) {
            return fail(u"The listing declares a document type, which a WebDAV listing never needs; it is "
                        u"not read."_s);
        }
        if (token == QXmlStreamReader::EntityReference)
            return fail(u"The listing refers to an entity it does not define."_s);
        if (token != QXmlStreamReader::StartElement)
            continue;
        if (!sawRoot) {
            if (!reader.isDav(u"multistatus")) {
                return fail(u"The answer is not a WebDAV listing (its root element is %1)."_s.arg(
                    xml.qualifiedName().toString()));
            }
            // The root is entered, not consumed. As each child below is read to its end, every
            // later StartElement seen by this loop is a direct child of the root.
            sawRoot = true;
            continue;
        }
        if (!reader.isDav(u"response")) {
            reader.skipElement();
            continue;
        }
        Resource resource;
        QByteArray href;
        bool hasHref = false;
        bool hasProperties = false;
        while (reader.nextChild()) {
            // The first href wins; a further one falls through to the last branch and is skipped.
            if (reader.isDav(u"href") && !hasHref) {
                href = reader.readText().trimmed().toUtf8();
                hasHref = true;
            } else if (reader.isDav(u"propstat")) {
                // readPropstat() stands on the left so that it always runs. Behind a true
                // hasProperties it would be short-circuited, leaving the element unconsumed.
                hasProperties = readPropstat(reader, &resource) || hasProperties;
            } else {
                reader.skipElement();
            }
        }
        // A response cut short by an error is neither added nor counted; the checks after the loop
        // report the error.
        if (xml.hasError())
            break;
        std::optional<QByteArrayList> path;
        if (hasHref && hasProperties && !href.isEmpty())
            path = pathBelowBase(href, collection, *basePath, base);
        if (!path) {
            // The old count is compared, so only the first ignored href is kept, cut to 300 bytes.
            if (listing.ignoredCount++ == 0)
                listing.firstIgnoredHref = QString::fromUtf8(href.left(300));
            continue;
        }
        resource.path = std::move(*path);
        listing.resources.append(std::move(resource));
    }
    // Must come before the general error check, because exceeding the depth raises a reader error
    // too and would be reported as malformed XML.
    if (reader.tooDeep)
        return fail(
            u"The listing nests elements deeper than %1 levels; it is not read."_s.arg(maxElementDepth));
    if (xml.hasError()) {
        return fail(u"The listing is not well-formed XML: %1 (line %2)."_s.arg(xml.errorString())
                        .arg(xml.lineNumber()));
    }
    if (!sawRoot)
        return fail(u"The answer is empty or not a WebDAV listing."_s);
    return listing;
}

// Gives milliseconds since 1970 in UTC, or -1 for anything it cannot read. The example below
// splits into "06", "Nov", "1994", "08:49:37", "GMT" and yields 784111777000.
qint64 MultistatusParser::parseHttpDate(QStringView text)
{
    // IMF-fixdate: "Sun, 06 Nov 1994 08:49:37 GMT"; the day name is not checked.
    static constexpr std::array<QStringView, 12> months { u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                                          u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec" };
    const qsizetype comma = text.indexOf(u',');
    const QList<QStringView> parts = text.mid(comma + 1).trimmed().split(u' ', Qt::SkipEmptyParts);
    if (comma < 0 || parts.size() != 5 || (parts[4] != u"GMT" && parts[4] != u"UTC"))
        return -1;
    bool dayOk = false;
    bool yearOk = false;
    const int day = parts[0].toInt(&dayOk);
    const int year = parts[2].toInt(&yearOk);
    // Stays 0 when no name matches; "Nov" at index 10 gives 11.
    int month = 0;
    for (int i = 0; i < 12; ++i)
        if (parts[1].compare(months[i], Qt::CaseInsensitive) == 0)
            month = i + 1;
    const QList<QStringView> clock = parts[3].split(u':');
    // Refusing years before 1970 keeps every real result at 0 or above, so -1 stays unambiguous.
    if (!dayOk || !yearOk || month == 0 || clock.size() != 3 || year < 1970 || year > 9999)
        return -1;
    bool hOk = false;
    bool mOk = false;
    bool sOk = false;
    const QTime time(clock[0].toInt(&hOk), clock[1].toInt(&mOk), clock[2].toInt(&sOk));
    const QDate date(year, month, day);
    // A failed toInt() yields 0, which would pass as a valid hour, minute or second, hence the
    // separate flags. The validity checks refuse dates such as 31 Feb and a seconds value of 60.
    if (!hOk || !mOk || !sOk || !time.isValid() || !date.isValid())
        return -1;
    return QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch();
}
