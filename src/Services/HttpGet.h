#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

// One GET with an idle timeout, a total deadline and a size bound, shared by the
// backend client and the update check.
namespace HttpGet {

// What one request may take from the other side. A peer decides how much it sends and
// how fast; these keep its answer from holding a load or the memory for ever.
struct Limits
{
    // Restarted by every arrival of headers or bytes.
    std::chrono::milliseconds idleTimeout;
    // From sending the request to the last byte, however steadily the bytes come.
    std::chrono::milliseconds deadline;
    // The largest body taken, counted after Qt has decompressed it. A longer one is
    // cut off as soon as it passes the bound.
    qsizetype maxBodyBytes;
    // Bytes of the body's allocation kept free after its end (capacity() - size()), so
    // that a decoder which reads a little past the end can read the body in place.
    qsizetype tailPadding = 0;
};

// An answer that arrived in full.
struct Response
{
    // The final status after Qt followed any redirects; absent when the answer was not
    // HTTP at all (a file: or data: address, which Qt serves without a status).
    std::optional<int> statusCode;
    QByteArray body;
    // The final answer's headers as sent.
    QList<QNetworkReply::RawHeaderPair> headers;

    bool isHttpSuccess() const;
    // First header of that name, compared case-insensitively; empty when missing.
    QByteArray header(QByteArrayView name) const;
};

// Sends `request` through `network` (which must live on this thread) and waits for the
// whole answer, read as it arrives into one buffer. A status of 400 or more is an
// answer, not an error. Throws TransportError when no complete answer arrives: Qt's
// failures (refused, unreachable, cut off, cancelled, unsupported scheme) in a sentence
// that names the server, with Qt's description after it in parentheses, and the limits
// above and an encoded body that does not decode, each with a description of its own
// (an idle timeout once the answer has begun reads "The request timed out."; before it
// began, it says that the server did not answer).
// A request that names its own "Accept-Encoding" gets its gzip body inflated here rather
// than by Qt, so that the size bound counts the inflated bytes as they come and a stream
// that stops before its end is a cut-off transfer, whatever its bytes decode to.
QCoro::Task<Response> send(QNetworkAccessManager *network, QNetworkRequest request, Limits limits);

} // namespace HttpGet
