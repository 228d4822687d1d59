// A WebDAV PROPFIND answer from an untrusted server: whatever it holds, the listing
// names nothing outside the base collection and no path segment can add a level.
#include "FuzzCheck.h"
#include "MultistatusParser.h"

#include <QByteArrayView>
#include <QUrl>

#include <cstddef>
#include <cstdint>

namespace {

// Aborts through FUZZ_CHECK at the first broken rule, so returning at all means the listing
// passed. The second parse skips this check and is only compared with the first.
void checkListing(const MultistatusParser::Listing &listing)
{
    // Failure is all or nothing: an error may not come with resources read before it, nor with a
    // count of ignored ones.
    if (!listing.error.isEmpty()) {
        FUZZ_CHECK(listing.resources.isEmpty());
        FUZZ_CHECK(listing.ignoredCount == 0);
    }
    for (const MultistatusParser::Resource &resource : listing.resources) {
        // An empty path has no segments and passes.
        for (const QByteArray &segment : resource.path) {
            FUZZ_CHECK(!segment.isEmpty());
            // Whole segments are compared, so "..." or "..a" is allowed.
            FUZZ_CHECK(segment != "." && segment != "..");
            FUZZ_CHECK(!segment.contains('/') && !segment.contains('\0'));
        }
        // -1 is the one negative value accepted here and below: 0 passes, -2 aborts.
        FUZZ_CHECK(resource.size >= -1);
        FUZZ_CHECK(resource.modifiedMs >= -1);
        FUZZ_CHECK(resource.quotaUsedBytes >= -1);
        FUZZ_CHECK(resource.quotaAvailableBytes >= -1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // Static, so both addresses are parsed once per process, not per input. The collection lies
    // one level below the base.
    static const QUrl base(QStringLiteral("https://cloud.example/dav/files/me/"));
    static const QUrl collection(QStringLiteral("https://cloud.example/dav/files/me/Docs/"));
    const QByteArrayView body(data, qsizetype(size));

    const MultistatusParser::Listing listing = MultistatusParser::parse(body, collection, base);
    checkListing(listing);

    // The same bytes read twice give the same listing.
    const MultistatusParser::Listing again = MultistatusParser::parse(body, collection, base);
    FUZZ_CHECK(again.error == listing.error);
    FUZZ_CHECK(again.ignoredCount == listing.ignoredCount);
    // Must come before the loop, which indexes both lists by the first one's size.
    FUZZ_CHECK(again.resources.size() == listing.resources.size());
    for (qsizetype i = 0; i < listing.resources.size(); ++i) {
        FUZZ_CHECK(again.resources[i].path == listing.resources[i].path);
        FUZZ_CHECK(again.resources[i].isCollection == listing.resources[i].isCollection);
        FUZZ_CHECK(again.resources[i].size == listing.resources[i].size);
    }
    return 0;
}
