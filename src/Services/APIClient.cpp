#include "APIClient.h"

#include "APIClientError.h"
#include "HttpGet.h"
#include "Logging.h"
#include "Models/SnapshotJson.h"

#include <QException>
#include <QNetworkRequest>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <utility>

using namespace Qt::StringLiterals;

namespace {

template <typename T> T decodeBody(QByteArray body);

// The body was read with room for the decoder's padding after it: decoded where it lies.
template <> AppSnapshot decodeBody<AppSnapshot>(QByteArray body)
{
    return SnapshotJson::decodeInPlace(body, body.capacity() - body.size());
}

} // namespace

APIClient::APIClient(QUrl baseURL, QNetworkAccessManager *session, std::chrono::milliseconds timeout,
                     std::chrono::milliseconds deadline, qsizetype maxBodyBytes)
    : m_baseURL(std::move(baseURL))
    , m_session(session)
    , m_timeout(timeout)
    , m_deadline(deadline)
    , m_maxBodyBytes(maxBodyBytes)
{ }

const QUrl &APIClient::baseURL() const
{
    return m_baseURL;
}

QNetworkAccessManager *APIClient::session() const
{
    return m_session;
}

QCoro::Task<AppSnapshot> APIClient::fetchSnapshot() const
{
    return request<AppSnapshot>(u"/api/v1/snapshot"_s);
}

QUrl APIClient::appendingPath(const QUrl &base, const QString &path)
{
    auto basePath = base.path(QUrl::FullyEncoded);
    while (basePath.endsWith(u'/'))
        basePath.chop(1);
    QStringView tail(path);
    while (tail.startsWith(u'/'))
        tail = tail.mid(1);
    // Query and fragment of the base stay where they are; only the path grows.
    QUrl url(base);
    url.setPath(basePath + u'/' + tail.toString(), QUrl::TolerantMode);
    return url;
}

template <typename T> QCoro::Task<T> APIClient::request(QString path) const
{
    // The client is a value that may be gone once this coroutine first suspends: take
    // what it holds into the frame now and never touch `this` again.
    const QUrl url = appendingPath(m_baseURL, path);
    QNetworkAccessManager *const session = m_session.data();
    const HttpGet::Limits limits { m_timeout, m_deadline, m_maxBodyBytes, SnapshotJson::inputPadding };

    QNetworkRequest request(url);
    request.setRawHeader("Accept", "application/json");
    qCDebug(lcNetwork) << "GET" << url;
    auto response = co_await HttpGet::send(session, request, limits);
    qCDebug(lcNetwork) << "GET" << url << "answered" << response.statusCode.value_or(0) << "with"
                       << response.body.size() << "bytes";

    if (!response.statusCode)
        throw APIClientError::invalidResponse();
    if (!response.isHttpSuccess())
        throw APIClientError::serverStatus(*response.statusCode);

    // Large documents are decoded off the caller's thread; the result comes back here. The
    // body is handed over, so the decoder works in it and frees it when done: a large
    // document is then held once, not twice, while its records are built.
    try {
        // Moved, not shared: the frame lets go of the body, so the worker's is the only
        // reference and the bytes are freed as soon as decoding ends.
        co_return co_await QtConcurrent::run(&decodeBody<T>, std::move(response.body));
    } catch (const QUnhandledException &wrapped) {
        if (wrapped.exception())
            std::rethrow_exception(wrapped.exception());
        throw;
    }
}
