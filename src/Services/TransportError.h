#pragma once

#include "Models/LocalizedError.h"

#include <QNetworkReply>

// A request that never produced a usable HTTP answer: refused, unreachable, timed
// out, unsupported scheme, or an answer the app would not take in full. The
// description is a sentence a person understands, naming the server, with Qt's own
// text for a failed transfer kept after it as the technical reason; the app's own
// failures have their own words (Qt reports a timeout and an abort alike as
// "Operation canceled").
class TransportError : public LocalizedError
{
public:
    enum class Kind
    {
        // Qt's transfer failure; the description holds Qt's.
        transfer,
        // Nothing arrived for the idle timeout.
        idleTimeout,
        // The whole answer did not arrive within the request's total time.
        deadline,
        // The body grew past the size the caller takes.
        tooLarge,
        // The body was encoded (gzip, deflate, ...) and did not decode.
        undecodableEncoding,
    };

    TransportError(QNetworkReply::NetworkError code, QString description, Kind kind = Kind::transfer);

    QNetworkReply::NetworkError code() const noexcept;
    Kind kind() const noexcept;
    // The idle timeout only; a passed deadline is told apart by kind().
    bool isTimeout() const noexcept;

private:
    QNetworkReply::NetworkError m_code;
    Kind m_kind;
};
