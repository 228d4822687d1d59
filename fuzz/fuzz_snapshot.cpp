// The snapshot decoder on any bytes: it either rejects them with a DecodingError or
// returns a snapshot that survives encoding and decoding again unchanged.
#include "FuzzCheck.h"
#include "Models/DecodingError.h"
#include "Models/SnapshotJson.h"

#include <cstddef>
#include <cstdint>

namespace {

bool sameMetric(const Metric &a, const Metric &b)
{
    return a.id == b.id && a.label == b.label && a.value == b.value && a.detail == b.detail;
}

bool sameItem(const FeedItem &a, const FeedItem &b)
{
    return a.id == b.id && a.section == b.section && a.title == b.title && a.subtitle == b.subtitle
        && a.meta == b.meta && a.badge == b.badge && a.unread == b.unread;
}

bool sameSnapshot(const AppSnapshot &a, const AppSnapshot &b)
{
    return a.ownerName == b.ownerName && a.headline == b.headline
        && std::equal(a.metrics.begin(), a.metrics.end(), b.metrics.begin(), b.metrics.end(), sameMetric)
        && std::equal(a.items.begin(), a.items.end(), b.items.begin(), b.items.end(), sameItem);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    AppSnapshot decoded;
    try {
        decoded = SnapshotJson::decode(QByteArrayView(data, qsizetype(size)));
    } catch (const DecodingError &) {
        return 0;
    }
    const QByteArray encoded = SnapshotJson::encode(decoded);
    AppSnapshot again;
    try {
        again = SnapshotJson::decode(encoded);
    } catch (const DecodingError &error) {
        std::fprintf(stderr, "re-decoding failed: %s\n", qPrintable(error.localizedDescription()));
        FUZZ_CHECK(!"the encoding of a decoded snapshot decodes");
    }
    FUZZ_CHECK(sameSnapshot(decoded, again));
    FUZZ_CHECK(SnapshotJson::encode(again) == encoded);
    return 0;
}
