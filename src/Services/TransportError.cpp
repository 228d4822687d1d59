/*
 * Stores a failed request's Qt error code and its kind beside the description held by the base
 * class, and answers callers from them.
 */
#include "TransportError.h"

#include <utility>

TransportError::TransportError(QNetworkReply::NetworkError code, QString description, Kind kind)
    : LocalizedError(std::move(description))
    , m_code(code)
    , m_kind(kind)
{ }

QNetworkReply::NetworkError TransportError::code() const noexcept
{
    return m_code;
}

TransportError::Kind TransportError::kind() const noexcept
{
    return m_kind;
}

bool TransportError::isTimeout() const noexcept
{
    return m_kind == Kind::idleTimeout;
}
