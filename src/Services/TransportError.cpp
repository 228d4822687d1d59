#include "TransportError.h"

#include <utility>

TransportError::TransportError(QNetworkReply::NetworkError code, QString description, bool isTimeout)
    : LocalizedError(std::move(description))
    , m_code(code)
    , m_isTimeout(isTimeout)
{ }

QNetworkReply::NetworkError TransportError::code() const noexcept
{
    return m_code;
}

bool TransportError::isTimeout() const noexcept
{
    return m_isTimeout;
}
