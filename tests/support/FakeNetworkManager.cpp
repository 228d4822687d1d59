/*
 * Answers requests from stored routes instead of the network. createRequest() picks the answer
 * from the route at once and queues arrive() on the event loop; arrive() records the request, runs
 * any login rounds and then delivers the answer or parks the reply in m_held, where release()
 * finds it. A route changed after the request was made therefore affects it only through a later
 * login round. Slots may delete a reply, so replies are watched through QPointers and checked
 * again after signals.
 */
#include "FakeNetworkManager.h"

#include <QAuthenticator>
#include <QCoreApplication>

FakeNetworkManager::FakeNetworkManager(QObject *parent)
    : QNetworkAccessManager(parent)
{ }

void FakeNetworkManager::setRoute(const QUrl &url, FakeAnswer answer)
{
    m_routes[url] = { std::move(answer) };
}

void FakeNetworkManager::enqueue(const QUrl &url, FakeAnswer answer)
{
    m_routes[url].append(std::move(answer));
}

QList<QNetworkRequest> FakeNetworkManager::requests() const
{
    return m_requests;
}

int FakeNetworkManager::requestCount(const QUrl &url) const
{
    return static_cast<int>(std::count_if(
        m_requests.cbegin(), m_requests.cend(),
        [&url](const QNetworkRequest &each) { return each.url() == url; }));
}

void FakeNetworkManager::clearRequests()
{
    m_requests.clear();
}

int FakeNetworkManager::release(const QUrl &url)
{
    // Matching replies leave m_held before the first is delivered, since deliver() runs slots that
    // may call release() again or park more replies.
    QList<QPointer<FakeNetworkReply>> releasing;
    m_held.removeIf([&](const QPointer<FakeNetworkReply> &reply) {
        if (!reply)
            return true;
        if (!url.isEmpty() && reply->url() != url)
            return false;
        releasing << reply;
        return true;
    });
    int released = 0;
    for (const QPointer<FakeNetworkReply> &reply : std::as_const(releasing)) {
        // A slot of an earlier answer may have taken this one (or the manager) away.
        if (reply && !reply->isFinished()) {
            reply->deliver();
            ++released;
        }
    }
    return released;
}

QStringList FakeNetworkManager::credentialsGiven() const
{
    return m_credentials;
}

int FakeNetworkManager::heldCount() const
{
    return static_cast<int>(std::count_if(
        m_held.cbegin(), m_held.cend(), [](const auto &reply) { return reply && !reply->isFinished(); }));
}

QNetworkReply *FakeNetworkManager::createRequest(Operation operation, const QNetworkRequest &request,
                                                 QIODevice *outgoingData)
{
    Q_UNUSED(outgoingData);
    auto *reply = new FakeNetworkReply(operation, request, takeAnswer(request.url()), this);
    // The reply is the context of the queued call, so one deleted before its turn drops the call
    // and is not recorded as a request.
    QMetaObject::invokeMethod(
        reply, [this, reply] { arrive(reply); }, Qt::QueuedConnection);
    return reply;
}

FakeAnswer FakeNetworkManager::takeAnswer(const QUrl &url)
{
    auto route = m_routes.find(url);
    if (route == m_routes.end() && url.hasQuery())
        route = m_routes.find(url.adjusted(QUrl::RemoveQuery));
    if (route == m_routes.end() || route->isEmpty()) {
        // Qt's own words for a port with nothing listening.
        return FakeAnswer::failure(QNetworkReply::ConnectionRefusedError,
                                   QCoreApplication::translate("QHttp", "Connection refused"));
    }
    // The last answer is not removed: setRoute() with A and then enqueue() of B gives A once and B
    // from then on.
    return route->size() > 1 ? route->takeFirst() : route->first();
}

void FakeNetworkManager::arrive(FakeNetworkReply *reply)
{
    m_requests << reply->request();
    const QPointer<FakeNetworkReply> alive(reply);
    // A slot may abort the request or delete this manager, and the reply with it.
    Q_EMIT requestReceived(reply->request());
    if (!alive || alive->isFinished())
        return;
    QString lastCredentials;
    while (alive->answer().status == 401 && alive->answer().error == QNetworkReply::NoError) {
        const auto &headers = alive->answer().headers;
        const bool challenges = std::any_of(headers.cbegin(), headers.cend(), [](const auto &header) {
            return header.first.compare("WWW-Authenticate", Qt::CaseInsensitive) == 0;
        });
        if (!challenges)
            break;
        QAuthenticator authenticator;
        Q_EMIT authenticationRequired(alive, &authenticator);
        if (!alive || alive->isFinished())
            return;
        const QString credentials = authenticator.user() + u':' + authenticator.password();
        // Ends the rounds when a slot repeats itself: with challenges 401, 401 and then 200
        // queued, and "user:pw" given both times, the second 401 is delivered and the 200 stays
        // queued.
        if (authenticator.user().isEmpty() || credentials == lastCredentials)
            break;
        lastCredentials = credentials;
        m_credentials << credentials;
        alive->setAnswer(takeAnswer(alive->url()));
    }
    // The answer taken after a login may be a held one too, so this looks at the current answer.
    if (alive->answer().held)
        m_held << alive;
    else
        alive->deliver();
}
