// What a client sends before its answer: finding the end of the head, parsing it, and the
// log line written about it.
#include "FuzzCheck.h"
#include "RequestHead.h"
#include "RequestRecord.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace {

void checkLogLine(const HttpRequest &request, int status)
{
    RequestRecord record;
    record.time = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    record.peer = QStringLiteral("127.0.0.1:1");
    record.method = request.method;
    record.target = request.target;
    record.status = status;
    const QString line = record.toLogLine();
    // Nothing a client sends may break the line, colour the terminal or hide text.
    for (const QChar c : line)
        FUZZ_CHECK(c.unicode() >= 0x20 && c.unicode() < 0x7f);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray buffer(reinterpret_cast<const char *>(data), qsizetype(size));

    qsizetype terminatorLength = 0;
    const qsizetype end = RequestHead::end(buffer, &terminatorLength);
    if (end >= 0) {
        const QByteArray terminator = buffer.mid(end, terminatorLength);
        FUZZ_CHECK(terminator == "\n\r\n" || terminator == "\n\n");
        // It is the first empty line.
        FUZZ_CHECK(!buffer.left(end).contains("\n\n") && !buffer.left(end).contains("\n\r\n"));
    } else {
        FUZZ_CHECK(!buffer.contains("\n\n") && !buffer.contains("\n\r\n"));
    }

    // The whole input as a head, as well as the part before its end.
    for (const QByteArray &head : { buffer, end >= 0 ? buffer.left(end) : QByteArray() }) {
        HttpRequest request;
        const int status = RequestHead::parse(head, &request);
        FUZZ_CHECK(status == 0 || status == 400 || status == 505);
        if (status == 0) {
            FUZZ_CHECK(!request.method.isEmpty() && request.target.startsWith('/'));
            FUZZ_CHECK(request.target.startsWith(request.path) && !request.path.contains('?'));
            FUZZ_CHECK(request.version == "HTTP/1.1" || request.version == "HTTP/1.0");
        }
        checkLogLine(request, status ? status : 200);
    }
    return 0;
}
