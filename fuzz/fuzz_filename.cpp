// A file name from the folder scan (raw bytes) turned into the name the app shows.
#include "DisplayText.h"
#include "FuzzCheck.h"

#include <QByteArrayView>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView bytes(data, qsizetype(size));
    const QString name = DisplayText::fileName(bytes);

    FUZZ_CHECK(bytes.isEmpty() == name.isEmpty());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t unit = name[i].unicode();
        FUZZ_CHECK(unit >= 0x20 && !(unit >= 0x7f && unit < 0xa0));
        // Surrogates come in pairs only: the name is valid UTF-16.
        if (QChar::isHighSurrogate(unit)) {
            FUZZ_CHECK(i + 1 < name.size() && QChar::isLowSurrogate(name[i + 1].unicode()));
            ++i;
        } else {
            FUZZ_CHECK(!QChar::isLowSurrogate(unit));
        }
    }
    // A name in valid UTF-8 without control characters is shown exactly as it is.
    const QString decoded = QString::fromUtf8(bytes);
    const bool hasControl = std::any_of(decoded.begin(), decoded.end(), [](QChar c) {
        return c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() < 0xa0);
    });
    if (!hasControl && decoded.toUtf8() == bytes)
        FUZZ_CHECK(name.toUtf8() == bytes);
    return 0;
}
