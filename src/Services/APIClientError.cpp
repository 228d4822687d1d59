#include "APIClientError.h"

#include <QCoreApplication>

#include <utility>

APIClientError::APIClientError(Kind kind, int statusCode, QString description)
    : LocalizedError(std::move(description))
    , m_kind(kind)
    , m_statusCode(statusCode)
{ }

APIClientError APIClientError::serverStatus(int statusCode)
{
    //: %1 is the HTTP status code, e.g. 503.
    return {
        Kind::serverStatus, statusCode,
        QCoreApplication::translate("APIClientError", "The Ostrel server returned status %1.").arg(statusCode)
    };
}

APIClientError APIClientError::invalidBaseURL()
{
    return { Kind::invalidBaseURL, 0,
             QCoreApplication::translate("APIClientError", "The Ostrel server address is invalid.") };
}

APIClientError APIClientError::invalidResponse()
{
    return { Kind::invalidResponse, 0,
             QCoreApplication::translate("APIClientError",
                                         "The Ostrel server returned an unreadable response.") };
}

APIClientError::Kind APIClientError::kind() const noexcept
{
    return m_kind;
}

int APIClientError::statusCode() const noexcept
{
    return m_statusCode;
}
