#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>

#include <chrono>
#include <utility>

// What came back over one connection.
struct RawHttpReply
{
    bool closedByServer = false; // false: the time limit ended the wait
    QByteArray raw;
    int status = 0;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    qint64 elapsedMs = 0;

    // First header of that name, compared case-insensitively; empty when missing.
    QByteArray header(QByteArrayView name) const;
};

// Sends bytes exactly as given over a fresh connection and collects the answer until the
// server closes. It spins the calling thread's event loop, so a server living on the same
// thread keeps working.
namespace RawHttpClient {

RawHttpReply exchange(quint16 port, const QByteArray &request,
                      std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

// A well-formed request of that method and target, asking the server to close after
// its answer; `headers` are more header lines, each ending in CRLF.
RawHttpReply request(quint16 port, const QByteArray &method, const QByteArray &target,
                     const QByteArray &headers = {});

} // namespace RawHttpClient
