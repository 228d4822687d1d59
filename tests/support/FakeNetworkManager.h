#pragma once

#include "FakeNetworkReply.h"

#include <QHash>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringList>
#include <QUrl>

// A network manager that answers from memory, for the view model and view tests: no
// sockets, nothing that depends on timing. Every request arrives on a later turn of
// the event loop, like a real one, and is answered from its route; an address
// without a route is refused, as a port with nothing listening would be. Replies are
// children of the manager, as Qt's own are.
class FakeNetworkManager : public QNetworkAccessManager
{
    Q_OBJECT

public:
    explicit FakeNetworkManager(QObject *parent = nullptr);

    // Every request for `url` gets this answer (drops anything queued for it). A
    // route matches the URL exactly; failing that, the URL without its query.
    void setRoute(const QUrl &url, FakeAnswer answer);
    // Answers are used in order; the last one left keeps answering.
    void enqueue(const QUrl &url, FakeAnswer answer);

    // Requests that have arrived, in order.
    QList<QNetworkRequest> requests() const;
    int requestCount(const QUrl &url) const;
    void clearRequests();

    // Lets the held answers to `url` (all held answers when empty) arrive now;
    // returns how many it released.
    int release(const QUrl &url = {});
    // Requests that arrived and wait for a held answer.
    int heldCount() const;

    // A 401 answer that carries a WWW-Authenticate challenge asks for credentials through
    // authenticationRequired(), as Qt's own manager does. When a slot fills them in, they are
    // recorded here ("user:password") and the request is answered again from its route, as
    // if sent again with them; when it fills in nothing, or the same again, the 401 stands.
    QStringList credentialsGiven() const;

Q_SIGNALS:
    // A request has arrived; its answer follows once the slots have run.
    void requestReceived(const QNetworkRequest &request);

protected:
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &request,
                                 QIODevice *outgoingData) override;

private:
    FakeAnswer takeAnswer(const QUrl &url);
    void arrive(FakeNetworkReply *reply);

    QHash<QUrl, QList<FakeAnswer>> m_routes;
    QList<QNetworkRequest> m_requests;
    QList<QPointer<FakeNetworkReply>> m_held;
    QStringList m_credentials;
};
