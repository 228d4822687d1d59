#include "APIClient.h"

#include "APIClientError.h"
#include "HttpGet.h"
#include "Logging.h"
#include "Models/ServerPaths.h"
#include "Models/SnapshotJson.h"
#include "ServerText.h"

#include <QException>
#include <QNetworkRequest>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// The body was read with room for the decoder's padding after it: decoded where it lies.
AppSnapshot decodeSnapshot(QByteArray body)
{
    QStringList ignored;
    AppSnapshot snapshot = SnapshotJson::decodeInPlace(body, body.capacity() - body.size(), &ignored);
    // Only what a newer or another server may add is ignored; the rest of the snapshot holds.
    for (const QString &line : std::as_const(ignored))
        qCWarning(lcNetwork).noquote() << "snapshot:" << line;
    return snapshot;
}

bool asksForBearerToken(const HttpGet::Response &response)
{
    for (const auto &[name, value] : response.headers)
        if (name.compare("WWW-Authenticate", Qt::CaseInsensitive) == 0
            && value.trimmed().left(6).compare("Bearer", Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

APIClientError statusError(const HttpGet::Response &response, bool sentToken)
{
    const int status = *response.statusCode;
    if (status == 401 && asksForBearerToken(response))
        return APIClientError::unauthorized(sentToken);
    // A share or a web server at this address answers "who are you" or "not here" in
    // its own words, never in the backend's JSON.
    const bool foreign = (status == 401 || status == 404) && !ServerText::isJson(response);
    return APIClientError::serverStatus(status, ServerText::plainReason(response), foreign);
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

void APIClient::setAccessToken(QByteArray token)
{
    m_accessToken = std::move(token);
}

bool APIClient::hasAccessToken() const
{
    return !m_accessToken.isEmpty();
}

QCoro::Task<AppSnapshot> APIClient::fetchSnapshot() const
{
    // Unconditional: the answer always holds a document.
    SnapshotAnswer answer = co_await fetchSnapshotIfChanged({});
    co_return std::move(*answer.snapshot);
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

QCoro::Task<SnapshotAnswer> APIClient::fetchSnapshotIfChanged(QByteArray entityTag) const
{
    // The client is a value that may be gone once this coroutine first suspends: take
    // what it holds into the frame now and never touch `this` again.
    const QUrl url = appendingPath(m_baseURL, QString::fromLatin1(ServerPaths::snapshot));
    QNetworkAccessManager *const session = m_session.data();
    const HttpGet::Limits limits { m_timeout, m_deadline, m_maxBodyBytes, SnapshotJson::inputPadding };
    const bool sendsToken = !m_accessToken.isEmpty();

    QNetworkRequest request(url);
    request.setRawHeader("Accept", "application/json");
    // A listing compresses some tenfold; HttpGet inflates it within the size bound.
    request.setRawHeader("Accept-Encoding", "gzip");
    if (!entityTag.isEmpty())
        request.setRawHeader("If-None-Match", entityTag);
    if (sendsToken) {
        request.setRawHeader("Authorization", "Bearer " + m_accessToken);
        // Qt would carry the header along a redirect to anywhere.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::SameOriginRedirectPolicy);
    }
    qCDebug(lcNetwork) << "GET" << url << (sendsToken ? "with the access token" : "without a token")
                       << (entityTag.isEmpty() ? "" : "if changed");
    auto response = co_await HttpGet::send(session, request, limits);
    qCDebug(lcNetwork) << "GET" << url << "answered" << response.statusCode.value_or(0) << "with"
                       << response.body.size() << "bytes";

    if (!response.statusCode)
        throw APIClientError::invalidResponse();

    SnapshotAnswer answer;
    answer.entityTag = response.header("ETag").trimmed();
    answer.lastModified = ServerText::httpDate(response.header("Last-Modified"));
    if (const QByteArray sourceError = response.header("Ostrel-Source-Error"); !sourceError.isEmpty())
        answer.sourceError = ServerText::oneLine(
            QByteArrayView(sourceError)
                .first(std::min<qsizetype>(sourceError.size(), ServerText::maxReasonBytes)));

    if (*response.statusCode == 304 && !entityTag.isEmpty()) {
        if (answer.entityTag.isEmpty())
            answer.entityTag = entityTag;
        co_return answer;
    }
    if (!response.isHttpSuccess())
        throw statusError(response, sendsToken);

    // Large documents are decoded off the caller's thread; the result comes back here. The
    // body is handed over, so the decoder works in it and frees it when done: a large
    // document is then held once, not twice, while its records are built.
    try {
        // Moved, not shared: the frame lets go of the body, so the worker's is the only
        // reference and the bytes are freed as soon as decoding ends.
        answer.snapshot = co_await QtConcurrent::run(&decodeSnapshot, std::move(response.body));
    } catch (const QUnhandledException &wrapped) {
        if (wrapped.exception())
            std::rethrow_exception(wrapped.exception());
        throw;
    }
    co_return answer;
}
