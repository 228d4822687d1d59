#pragma once

#include "Models/AppSnapshot.h"

#include <QNetworkAccessManager>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>

// The only code that talks to the backend. A value built for one load: it holds
// the parsed base address and the session the request goes through.
class APIClient
{
public:
    static constexpr std::chrono::milliseconds defaultTimeout { 15000 };

    APIClient(QUrl baseURL, QNetworkAccessManager *session,
              std::chrono::milliseconds timeout = defaultTimeout);

    const QUrl &baseURL() const;
    QNetworkAccessManager *session() const;

    // GET <base>/api/v1/snapshot. Throws APIClientError (status, not HTTP),
    // TransportError or DecodingError.
    QCoro::Task<AppSnapshot> fetchSnapshot() const;

    // Keeps the base path and puts exactly one slash between it and `path`.
    static QUrl appendingPath(const QUrl &base, const QString &path);

private:
    template <typename T> QCoro::Task<T> request(QString path) const;

    QUrl m_baseURL;
    QPointer<QNetworkAccessManager> m_session;
    std::chrono::milliseconds m_timeout;
};
