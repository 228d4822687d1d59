// Version comparison on any three strings (the input's lines): it is a strict order.
#include "FuzzCheck.h"
#include "Services/UpdateService.h"

#include <QByteArrayView>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    QByteArrayView input(data, qsizetype(size));
    QString versions[3];
    for (QString &version : versions) {
        const qsizetype lineEnd = input.indexOf('\n');
        version = QString::fromUtf8(lineEnd < 0 ? input : input.first(lineEnd));
        input = lineEnd < 0 ? QByteArrayView() : input.sliced(lineEnd + 1);
    }
    const auto newer = [](const QString &a, const QString &b) { return UpdateService::isNewer(a, b); };
    const QString &a = versions[0];
    const QString &b = versions[1];
    const QString &c = versions[2];

    FUZZ_CHECK(!newer(a, a));
    FUZZ_CHECK(!(newer(a, b) && newer(b, a)));
    FUZZ_CHECK(!(newer(a, b) && newer(b, c)) || newer(a, c));
    // Neither newer than the other means the same version, and that is transitive too.
    const auto same = [&](const QString &x, const QString &y) { return !newer(x, y) && !newer(y, x); };
    FUZZ_CHECK(!(same(a, b) && same(b, c)) || same(a, c));
    FUZZ_CHECK(!(same(a, b) && newer(b, c)) || newer(a, c));
    return 0;
}
