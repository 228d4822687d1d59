#pragma once

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkRequest>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

// One GET with an idle timeout, shared by the backend client and the update check.
namespace HttpGet {

// An answer that arrived in full.
struct Response
{
    // The final status after Qt followed any redirects; absent when the answer was not
    // HTTP at all (a file: or data: address, which Qt serves without a status).
    std::optional<int> statusCode;
    QByteArray body;

    bool isHttpSuccess() const;
};

// Sends `request` through `network` (which must live on this thread) and waits for the
// whole answer. The timeout is an idle timeout: every arrival of headers or bytes
// restarts it. A status of 400 or more is an answer, not an error. Throws
// TransportError when no complete answer arrives (refused, unreachable, cut off, timed
// out, cancelled, unsupported scheme); its description is Qt's, except that a timeout
// reads "The request timed out.".
QCoro::Task<Response> send(QNetworkAccessManager *network, QNetworkRequest request,
                           std::chrono::milliseconds idleTimeout);

} // namespace HttpGet
