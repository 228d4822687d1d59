// The snapshot decoder on any bytes: it either rejects them with a DecodingError or
// returns a snapshot that survives encoding and decoding again unchanged, whose section
// index lists exactly the items of each section.
#include "FuzzCheck.h"
#include "Models/AppSection.h"
#include "Models/DecodingError.h"
#include "Models/SnapshotJson.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    AppSnapshot decoded;
    try {
        decoded = SnapshotJson::decode(QByteArrayView(data, qsizetype(size)));
    } catch (const DecodingError &) {
        return 0;
    }
    for (const AppSection section : AppSection::allCases()) {
        QList<qint32> rows;
        for (qsizetype i = 0; i < decoded.items.size(); ++i)
            if (std::as_const(decoded).items[i].section == section.rawValue())
                rows.append(qint32(i));
        FUZZ_CHECK(decoded.sectionIndex.rowsOf(decoded.items, section.rawValue()) == rows);
    }
    const QByteArray encoded = SnapshotJson::encode(decoded);
    AppSnapshot again;
    try {
        again = SnapshotJson::decode(encoded);
    } catch (const DecodingError &error) {
        std::fprintf(stderr, "re-decoding failed: %s\n", qPrintable(error.localizedDescription()));
        FUZZ_CHECK(!"the encoding of a decoded snapshot decodes");
    }
    FUZZ_CHECK(decoded == again);
    FUZZ_CHECK(SnapshotJson::encode(again) == encoded);
    return 0;
}
