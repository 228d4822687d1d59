#pragma once

#include "Models/LocalizedError.h"

#include <QNetworkReply>

// A request that never produced a usable HTTP answer: refused, unreachable, timed
// out, unsupported scheme. The description is Qt's own text, except that a timeout
// reads as a timeout (Qt reports it as "Operation canceled", like an abort).
class TransportError : public LocalizedError
{
public:
    TransportError(QNetworkReply::NetworkError code, QString description, bool isTimeout = false);

    QNetworkReply::NetworkError code() const noexcept;
    bool isTimeout() const noexcept;

private:
    QNetworkReply::NetworkError m_code;
    bool m_isTimeout;
};
