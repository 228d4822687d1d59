#pragma once

#include "Models/LocalizedError.h"

// The three backend failures and the messages a person sees for them.
class APIClientError : public LocalizedError
{
public:
    enum class Kind
    {
        serverStatus,
        invalidBaseURL,
        invalidResponse,
    };

    static APIClientError serverStatus(int statusCode);
    static APIClientError invalidBaseURL();
    static APIClientError invalidResponse();

    Kind kind() const noexcept;
    // The HTTP status of a serverStatus failure; 0 for the other kinds.
    int statusCode() const noexcept;

private:
    APIClientError(Kind kind, int statusCode, QString description);

    Kind m_kind;
    int m_statusCode;
};
