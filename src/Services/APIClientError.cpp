/*
 * Builds the failures a backend request can end in, each a kind, an HTTP status and a translated
 * message. The private constructor leaves the static factories as the way to make one, and they
 * keep kind and status in step: serverStatus() takes the status from its caller, unauthorized()
 * fixes it at 401 and the other two at 0. The text is translated as the error is made, so it keeps
 * the language of that moment.
 */
#include "APIClientError.h"

#include <QCoreApplication>

#include <utility>

APIClientError::APIClientError(Kind kind, int statusCode, QString description)
    : LocalizedError(std::move(description))
    , m_kind(kind)
    , m_statusCode(statusCode)
{ }

APIClientError APIClientError::serverStatus(int statusCode, const std::optional<QString> &serverSaid,
                                            bool looksForeign)
{
    //: %1 is the HTTP status code, e.g. 503.
    QString text = QCoreApplication::translate("APIClientError", "The Ostrel server returned status %1.")
                       .arg(statusCode);
    // A note of "disk full" is shown as "disk full.", while "Try later!" keeps its own ending.
    if (serverSaid) {
        QString words = *serverSaid;
        if (!words.endsWith(u'.') && !words.endsWith(u'!') && !words.endsWith(u'?'))
            words.append(u'.');
        //: %1 is the server's own one-line reason, in its words.
        text += u' ' + QCoreApplication::translate("APIClientError", "The server said: %1").arg(words);
    }
    if (looksForeign)
        text += u' '
            + QCoreApplication::translate("APIClientError",
                                          "This address does not look like an Ostrel server.");
    return { Kind::serverStatus, statusCode, text };
}

APIClientError APIClientError::unauthorized(bool sentToken)
{
    // The flag picks only the wording; kind and status are the same either way, so code that
    // branches on them sees one case.
    if (sentToken)
        return { Kind::unauthorized, 401,
                 QCoreApplication::translate("APIClientError",
                                             "The Ostrel server did not accept the access token.") };
    return { Kind::unauthorized, 401,
             QCoreApplication::translate("APIClientError",
                                         "The Ostrel server asks for an access token, and none is set.") };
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
