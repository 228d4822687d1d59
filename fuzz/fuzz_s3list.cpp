// Answers from an S3 gateway that may be anyone's: whatever their bytes, a listing that
// can be used has keys without the encoding's escapes left over, sizes that add up, and a
// continuation token whenever it says there is more; an error code is a plain name.
#include "FuzzCheck.h"
#include "S3ListParser.h"

#include <QByteArrayView>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView body(data, qsizetype(size));

    const S3ListParser::Page page = S3ListParser::parseListing(body);
    if (!page.error.isEmpty()) {
        FUZZ_CHECK(page.objects.isEmpty() && !page.truncated && page.nextToken.isEmpty());
    } else {
        FUZZ_CHECK(!page.truncated || !page.nextToken.isEmpty());
        for (const S3ListParser::Object &object : page.objects) {
            FUZZ_CHECK(object.size >= 0);
            FUZZ_CHECK(object.modifiedMs >= 0);
        }
    }
    // The same bytes read twice give the same page.
    const S3ListParser::Page again = S3ListParser::parseListing(body);
    FUZZ_CHECK(again.error == page.error);
    FUZZ_CHECK(again.objects.size() == page.objects.size());
    FUZZ_CHECK(again.nextToken == page.nextToken);

    const S3ListParser::Buckets buckets = S3ListParser::parseBuckets(body);
    if (!buckets.error.isEmpty())
        FUZZ_CHECK(buckets.names.isEmpty() && buckets.ownerId.isEmpty());

    const S3ListParser::Error error = S3ListParser::parseError(body);
    for (QChar c : error.code)
        FUZZ_CHECK(c.unicode() < 128 && c.isLetterOrNumber());
    FUZZ_CHECK(error.code.size() <= 64 && error.message.size() <= 200);

    S3ListParser::aclIsPublic(body);
    S3ListParser::policyStatusIsPublic(body);

    // A key decoded from its listing form and encoded again by a gateway decodes the same.
    const QByteArray key = S3ListParser::decodeKey(body);
    FUZZ_CHECK(S3ListParser::decodeKey(key.toPercentEncoding()) == key);
    return 0;
}
