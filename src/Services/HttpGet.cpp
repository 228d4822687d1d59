#include "HttpGet.h"

#include "TransportError.h"

#include <QCoreApplication>
#include <QNetworkReply>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <coroutine>
#include <memory>

namespace {

// Resumes the awaiting coroutine once the reply has finished, or once it has been
// destroyed without finishing (its manager was deleted first). QCoro's own awaiter
// would wait for ever in the second case and leak the coroutine.
class ReplyEnd
{
public:
    explicit ReplyEnd(QNetworkReply *reply)
        : m_reply(reply)
    { }

    bool await_ready() const noexcept { return !m_reply || m_reply->isFinished(); }

    void await_suspend(std::coroutine_handle<> awaiting)
    {
        const auto resume = [this, awaiting] {
            QObject::disconnect(m_finished);
            QObject::disconnect(m_destroyed);
            awaiting.resume();
        };
        m_finished = QObject::connect(m_reply, &QNetworkReply::finished, resume);
        m_destroyed = QObject::connect(m_reply, &QObject::destroyed, resume);
    }

    void await_resume() const noexcept { }

private:
    QPointer<QNetworkReply> m_reply;
    QMetaObject::Connection m_finished;
    QMetaObject::Connection m_destroyed;
};

struct DeleteLater
{
    void operator()(QObject *object) const { object->deleteLater(); }
};

QString canceledText()
{
    // Qt's own wording for an aborted reply.
    return QCoreApplication::translate("QNetworkReply", "Operation canceled");
}

// Qt turns a status of 400 or more into one of these codes; any other code means the
// transfer itself went wrong, even when a status line had already arrived.
bool isStatusError(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::AuthenticationRequiredError:
    case QNetworkReply::ContentAccessDenied:
    case QNetworkReply::ContentNotFoundError:
    case QNetworkReply::ContentOperationNotPermittedError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::ContentConflictError:
    case QNetworkReply::ContentGoneError:
    case QNetworkReply::UnknownContentError:
    case QNetworkReply::InternalServerError:
    case QNetworkReply::OperationNotImplementedError:
    case QNetworkReply::ServiceUnavailableError:
    case QNetworkReply::UnknownServerError:
        return true;
    default:
        return false;
    }
}

// Qt takes a connection closed mid-body for the end of a body without a length when
// the close and the last bytes arrive together, and then reports success. A body that
// falls short of its announced length never arrived in full. (Qt decompresses encoded
// bodies, whose announced length is the compressed one: those are left to Qt.)
bool isCutShort(const QNetworkReply &reply, const QByteArray &body)
{
    const auto announced = reply.header(QNetworkRequest::ContentLengthHeader);
    if (!announced.isValid())
        return false;
    const auto encoding = reply.rawHeader("Content-Encoding").trimmed();
    if (!encoding.isEmpty() && encoding.compare("identity", Qt::CaseInsensitive) != 0)
        return false;
    return body.size() < announced.toLongLong();
}

} // namespace

bool HttpGet::Response::isHttpSuccess() const
{
    return statusCode && *statusCode >= 200 && *statusCode <= 299;
}

QCoro::Task<HttpGet::Response> HttpGet::send(QNetworkAccessManager *network, QNetworkRequest request,
                                             std::chrono::milliseconds idleTimeout)
{
    if (!network)
        throw TransportError(QNetworkReply::OperationCanceledError, canceledText());
    Q_ASSERT(network->thread() == QThread::currentThread());

    // The reply stays a child of its manager: should the manager go first, it takes
    // the reply with it and ReplyEnd lets this coroutine finish.
    QPointer<QNetworkReply> reply = network->get(request);
    bool timedOut = false;
    auto *idleTimer = new QTimer(reply);
    idleTimer->setSingleShot(true);
    idleTimer->setInterval(idleTimeout);
    const auto restart = [idleTimer] { idleTimer->start(); };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, idleTimer, restart);
    QObject::connect(reply, &QNetworkReply::readyRead, idleTimer, restart);
    QObject::connect(reply, &QNetworkReply::downloadProgress, idleTimer, restart);
    QObject::connect(reply, &QNetworkReply::redirected, idleTimer, restart);
    QObject::connect(reply, &QNetworkReply::encrypted, idleTimer, restart);
    // The timer dies with the reply and is stopped before this frame moves on, so the
    // flag is only ever written while the frame waits.
    QObject::connect(idleTimer, &QTimer::timeout, reply, [&timedOut, target = reply.data()] {
        timedOut = true;
        target->abort();
    });
    idleTimer->start();

    co_await ReplyEnd(reply);

    if (!reply)
        throw TransportError(QNetworkReply::OperationCanceledError, canceledText());
    const std::unique_ptr<QNetworkReply, DeleteLater> owner(reply);
    idleTimer->stop();
    idleTimer->disconnect();

    if (timedOut) {
        throw TransportError(QNetworkReply::TimeoutError,
                             QCoreApplication::translate("TransportError", "The request timed out."), true);
    }

    const auto status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const auto error = reply->error();
    if (error != QNetworkReply::NoError && !(status.isValid() && isStatusError(error)))
        throw TransportError(error, reply->errorString());

    Response response;
    if (status.isValid())
        response.statusCode = status.toInt();
    response.body = reply->readAll();
    if (response.isHttpSuccess() && isCutShort(*reply, response.body))
        throw TransportError(QNetworkReply::RemoteHostClosedError,
                             QCoreApplication::translate("QHttp", "Connection closed"));
    co_return response;
}
