/*
 * Computes the Authorization header for an S3 request with AWS Signature Version 4. sign adds the
 * headers that must be covered, canonicalRequest writes the request in one fixed form,
 * stringToSign binds the hash of that form to a time, region and service, and a key derived from
 * the secret signs the result. The gateway repeats the same steps on what it receives, so one byte
 * of difference in encoding, order or spacing makes it refuse the request. A signer's own fields
 * do not change after construction.
 */
#include "S3Signer.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>

#include <algorithm>

namespace {

// Spelled-out ASCII ranges keep the answer independent of the locale. Bytes from 0x80 up fall
// outside them whether char is signed or not, so UTF-8 names get encoded byte by byte.
bool isUnreserved(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
        || c == '_' || c == '~';
}

QByteArray hmac(QByteArrayView key, QByteArrayView message)
{
    // Qt takes the message first and the key second, the reverse of this helper. The result is the
    // raw 32-byte digest, which sign feeds back in as the next key.
    return QMessageAuthenticationCode::hash(message.toByteArray(), key.toByteArray(),
                                            QCryptographicHash::Sha256);
}

// Header values lose their outer blanks and each run of inner spaces becomes one.
QByteArray trimmedValue(const QByteArray &value)
{
    QByteArray out;
    out.reserve(value.size());
    bool space = false;
    const QByteArray trimmed = value.trimmed();
    for (const char c : trimmed) {
        if (c == ' ' || c == '\t') {
            // A blank is only remembered here and written once another character follows: "a \t b"
            // becomes "a b".
            space = true;
            continue;
        }
        if (space)
            out += ' ';
        space = false;
        out += c;
    }
    return out;
}

} // namespace

S3Signer::S3Signer(QByteArray accessKeyId, QByteArray secretAccessKey, QByteArray sessionToken,
                   QByteArray region, QByteArray service)
    : m_accessKeyId(std::move(accessKeyId))
    , m_secretAccessKey(std::move(secretAccessKey))
    , m_sessionToken(std::move(sessionToken))
    , m_region(std::move(region))
    , m_service(std::move(service))
{ }

QByteArray S3Signer::uriEncode(QByteArrayView bytes, bool keepSlash)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(bytes.size() * 3);
    for (char c : bytes) {
        if (isUnreserved(c) || (keepSlash && c == '/')) {
            out += c;
        } else {
            // Without the cast a byte such as 0xC3 could be negative, and the shift would index
            // outside the hex table. Here it gives "%C3".
            const auto byte = static_cast<unsigned char>(c);
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 0xf];
        }
    }
    return out;
}

QByteArray S3Signer::canonicalQuery(const Pairs &query)
{
    Pairs encoded;
    encoded.reserve(query.size());
    for (const auto &[name, value] : query)
        encoded.append({ uriEncode(name, false), uriEncode(value, false) });
    // Sorting has to follow the encoding, because the order can change: raw "a-" comes before
    // "a/", but "a%2F" comes before "a-".
    std::sort(encoded.begin(), encoded.end());
    QByteArray out;
    for (const auto &[name, value] : encoded) {
        if (!out.isEmpty())
            out += '&';
        // The '=' is written even for an empty value, so a bare "acl" is signed as "acl=".
        out += name + '=' + value;
    }
    return out;
}

QByteArray S3Signer::encodedQuery(const Pairs &query)
{
    return canonicalQuery(query);
}

QByteArray S3Signer::canonicalRequest(const Request &request, QByteArray *signedHeaders)
{
    Pairs headers;
    headers.reserve(request.headers.size());
    for (const auto &[name, value] : request.headers)
        headers.append({ name.trimmed().toLower(), trimmedValue(value) });
    // Names are already lowercase, so "Host" and "host" end up side by side. The sort must be
    // stable to keep the values of a repeated header in the order given.
    std::stable_sort(headers.begin(), headers.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    QByteArray canonicalHeaders;
    QByteArray names;
    for (qsizetype i = 0; i < headers.size(); ++i) {
        const QByteArray &name = headers.at(i).first;
        // A header given more than once is one line, its values joined by commas in order.
        if (i > 0 && headers.at(i - 1).first == name) {
            // Reopens the line just written by dropping its newline: "x:a\n" becomes "x:a,b\n".
            // The name is not added to the signed list again.
            canonicalHeaders.chop(1);
            canonicalHeaders += ',' + headers.at(i).second + '\n';
            continue;
        }
        canonicalHeaders += name + ':' + headers.at(i).second + '\n';
        if (!names.isEmpty())
            names += ';';
        names += name;
    }
    if (signedHeaders)
        *signedHeaders = names;
    // The canonical path is absolute whatever the caller passed.
    const QByteArray path
        = request.path.startsWith('/') ? uriEncode(request.path, true) : '/' + uriEncode(request.path, true);
    // Each header line brings its own newline, so the extra one here makes the blank line that the
    // format wants before the signed names.
    return request.method + '\n' + path + '\n' + canonicalQuery(request.query) + '\n' + canonicalHeaders
        + '\n' + names + '\n' + request.payloadHash;
}

QByteArray S3Signer::sha256Hex(QByteArrayView bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

QByteArray S3Signer::amzDate(const QDateTime &time)
{
    return time.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toLatin1();
}

QByteArray S3Signer::stringToSign(const QByteArray &canonicalRequest, const QDateTime &time) const
{
    const QByteArray date = amzDate(time);
    // The first eight characters of the date are the UTC day. This scope must match the key
    // derivation and the Credential field in sign.
    const QByteArray scope = date.left(8) + '/' + m_region + '/' + m_service + "/aws4_request";
    return "AWS4-HMAC-SHA256\n" + date + '\n' + scope + '\n' + sha256Hex(canonicalRequest);
}

QByteArray S3Signer::sign(Request &request, const QDateTime &time) const
{
    const auto has = [&request](QByteArrayView name) {
        return std::any_of(request.headers.cbegin(), request.headers.cend(), [name](const auto &header) {
            return header.first.compare(name, Qt::CaseInsensitive) == 0;
        });
    };
    const QByteArray date = amzDate(time);
    // A date header already present is kept, but the scope and the string to sign use `time`, so
    // both must name the same second.
    if (!has("x-amz-date"))
        request.headers.append({ QByteArrayLiteral("x-amz-date"), date });
    if (!m_sessionToken.isEmpty() && !has("x-amz-security-token"))
        request.headers.append({ QByteArrayLiteral("x-amz-security-token"), m_sessionToken });
    QByteArray signedHeaders;
    // Runs after the headers were added, so that they are signed too. The caller must send the
    // request with its headers as they are now.
    const QByteArray canonical = canonicalRequest(request, &signedHeaders);
    // Each step keys the next with its raw digest, which ties the final key to one day, region and
    // service; just the last result is turned into hex.
    QByteArray key = hmac("AWS4" + m_secretAccessKey, date.left(8));
    key = hmac(key, m_region);
    key = hmac(key, m_service);
    key = hmac(key, "aws4_request");
    const QByteArray signature = hmac(key, stringToSign(canonical, time)).toHex();
    return "AWS4-HMAC-SHA256 Credential=" + m_accessKeyId + '/' + date.left(8) + '/' + m_region + '/'
        + m_service + "/aws4_request, SignedHeaders=" + signedHeaders + ", Signature=" + signature;
}
