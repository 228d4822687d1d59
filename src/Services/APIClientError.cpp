#include "APIClientError.h"

#include <utility>

APIClientError::APIClientError(Kind kind, int statusCode, QString description)
    : LocalizedError(std::move(description))
    , m_kind(kind)
    , m_statusCode(statusCode)
{ }

APIClientError APIClientError::serverStatus(int statusCode)
{
    return { Kind::serverStatus, statusCode,
             QStringLiteral("The Ostrel server returned status ") + QString::number(statusCode) + u'.' };
}

APIClientError APIClientError::invalidBaseURL()
{
    return { Kind::invalidBaseURL, 0, QStringLiteral("The Ostrel server address is invalid.") };
}

APIClientError APIClientError::invalidResponse()
{
    return { Kind::invalidResponse, 0, QStringLiteral("The Ostrel server returned an unreadable response.") };
}

APIClientError::Kind APIClientError::kind() const noexcept
{
    return m_kind;
}

int APIClientError::statusCode() const noexcept
{
    return m_statusCode;
}
