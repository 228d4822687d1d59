// Object keys, query values and header values come from listings and from the command
// line: whatever their bytes, the canonical request is unambiguous, encodes each byte once
// and does not depend on the order the query was given in.
#include "FuzzCheck.h"
#include "S3Signer.h"

#include <QByteArray>
#include <QByteArrayList>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

bool isUnreserved(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
        || c == '_' || c == '~';
}

// What HTTP allows in a header name; the signer is only ever given such names.
bool isToken(const QByteArray &name)
{
    static constexpr std::string_view extra = "!#$%&'*+-.^_`|~";
    return std::all_of(name.cbegin(), name.cend(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
            || extra.find(c) != std::string_view::npos;
    });
}

void checkEncoding(const QByteArray &raw, bool keepSlash)
{
    const QByteArray encoded = S3Signer::uriEncode(raw, keepSlash);
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        const char c = encoded.at(i);
        if (c == '%') {
            FUZZ_CHECK(i + 2 < encoded.size());
            for (int k = 1; k <= 2; ++k) {
                const char h = encoded.at(i + k);
                FUZZ_CHECK((h >= '0' && h <= '9') || (h >= 'A' && h <= 'F'));
            }
            i += 2;
            continue;
        }
        FUZZ_CHECK(isUnreserved(c) || (keepSlash && c == '/'));
    }
    FUZZ_CHECK(QByteArray::fromPercentEncoding(encoded) == raw);
}

} // namespace

// The input: a method line, a path line, a query line ('&' between pairs, '=' in each) and
// header lines ("name:value").
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const QByteArrayList lines = input.split('\n');
    S3Signer::Request request;
    request.method = lines.value(0);
    request.path = lines.value(1);
    for (const QByteArray &pair : lines.value(2).split('&')) {
        const qsizetype equals = pair.indexOf('=');
        request.query.append({ pair.left(equals < 0 ? pair.size() : equals),
                               equals < 0 ? QByteArray() : pair.mid(equals + 1) });
    }
    for (qsizetype i = 3; i < lines.size(); ++i) {
        const qsizetype colon = lines.at(i).indexOf(':');
        if (colon > 0 && isToken(lines.at(i).left(colon)))
            request.headers.append({ lines.at(i).left(colon), lines.at(i).mid(colon + 1) });
    }
    request.payloadHash = S3Signer::sha256Hex(input);

    checkEncoding(request.path, true);
    checkEncoding(request.path, false);
    for (const auto &[name, value] : request.query) {
        checkEncoding(name, false);
        checkEncoding(value, false);
    }

    QByteArray signedHeaders;
    const QByteArray canonical = S3Signer::canonicalRequest(request, &signedHeaders);
    const QByteArrayList parts = canonical.split('\n');
    FUZZ_CHECK(parts.size() >= 6);
    // Neither the path nor the query can add a line or a field of their own.
    FUZZ_CHECK(parts.at(1).startsWith('/'));
    for (char c : parts.at(2))
        FUZZ_CHECK(isUnreserved(c) || c == '%' || c == '=' || c == '&');
    FUZZ_CHECK(parts.constLast() == request.payloadHash);
    FUZZ_CHECK(parts.at(parts.size() - 2) == signedHeaders);
    const QByteArrayList names = signedHeaders.isEmpty() ? QByteArrayList() : signedHeaders.split(';');
    FUZZ_CHECK(std::is_sorted(names.cbegin(), names.cend()));
    FUZZ_CHECK(std::adjacent_find(names.cbegin(), names.cend()) == names.cend());

    // The order the query arrives in changes nothing.
    S3Signer::Request reversed = request;
    std::reverse(reversed.query.begin(), reversed.query.end());
    FUZZ_CHECK(S3Signer::canonicalQuery(reversed.query) == S3Signer::canonicalQuery(request.query));

    // Signing is a function of the request and the moment.
    const S3Signer signer("AKIDEXAMPLE", "secret", {}, "us-east-1");
    const QDateTime moment = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    S3Signer::Request first = request;
    S3Signer::Request second = request;
    FUZZ_CHECK(signer.sign(first, moment) == signer.sign(second, moment));
    return 0;
}
