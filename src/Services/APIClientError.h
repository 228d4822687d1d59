#pragma once

#include "Models/LocalizedError.h"

#include <QString>

#include <optional>

// The three backend failures and the messages a person sees for them.
class APIClientError : public LocalizedError
{
public:
    enum class Kind
    {
        serverStatus,
        invalidBaseURL,
        invalidResponse,
        // The backend asks for a bearer token: none was sent, or it refused the one sent.
        unauthorized,
    };

    // The status sentence; the server's own short note after it, and a hint when the
    // answer came from something that is not an Ostrel server.
    static APIClientError serverStatus(int statusCode,
                                       const std::optional<QString> &serverSaid = std::nullopt,
                                       bool looksForeign = false);
    static APIClientError unauthorized(bool sentToken);
    static APIClientError invalidBaseURL();
    static APIClientError invalidResponse();

    Kind kind() const noexcept;
    // The HTTP status of a serverStatus or unauthorized failure; 0 for the other kinds.
    int statusCode() const noexcept;

private:
    APIClientError(Kind kind, int statusCode, QString description);

    Kind m_kind;
    int m_statusCode;
};
