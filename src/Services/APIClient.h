#pragma once

#include "Models/AppSnapshot.h"
#include "SnapshotAnswer.h"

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
    // The idle timeout: a backend that stops sending for this long is gone.
    static constexpr std::chrono::milliseconds defaultTimeout { 15000 };
    // The whole answer, however steadily it trickles in: a reload the person is waiting
    // for ends by then. A snapshot of the largest size below takes a few seconds on a
    // slow home network, so this cuts off only a backend that holds the load open.
    static constexpr std::chrono::milliseconds defaultDeadline { 60000 };
    // The largest snapshot body taken. Decoded, a document becomes records of about
    // twice its size, and the decoder's indexes need a few times its size while it
    // runs; 256 MiB holds some two million items, far beyond any real account, and
    // keeps the app's peak within the memory of an ordinary desktop.
    static constexpr qsizetype defaultMaxBodyBytes = qsizetype(256) * 1024 * 1024;

    APIClient(QUrl baseURL, QNetworkAccessManager *session,
              std::chrono::milliseconds timeout = defaultTimeout,
              std::chrono::milliseconds deadline = defaultDeadline,
              qsizetype maxBodyBytes = defaultMaxBodyBytes);

    const QUrl &baseURL() const;

    // Sent as "Authorization: Bearer" with the snapshot request, and only there: a
    // redirect that leaves the base address's scheme, host and port is not followed.
    void setAccessToken(QByteArray token);
    bool hasAccessToken() const;

    // GET <base>/api/v1/snapshot. Throws APIClientError (status, not HTTP, a refused
    // token), TransportError or DecodingError.
    QCoro::Task<AppSnapshot> fetchSnapshot() const;
    // The same request, and with a non-empty `entityTag` a conditional one: a backend
    // that still has that document answers without it, and the answer holds no snapshot.
    QCoro::Task<SnapshotAnswer> fetchSnapshotIfChanged(QByteArray entityTag) const;

    // Keeps the base path and puts exactly one slash between it and `path`.
    static QUrl appendingPath(const QUrl &base, const QString &path);

private:
    QUrl m_baseURL;
    QByteArray m_accessToken;
    QPointer<QNetworkAccessManager> m_session;
    std::chrono::milliseconds m_timeout;
    std::chrono::milliseconds m_deadline;
    qsizetype m_maxBodyBytes;
};
