/*
 * Plays a stored answer as the signals of a network reply. The FakeAnswer helpers build the
 * script, the constructor opens the reply with nothing to read yet, and deliver() sets status and
 * headers, exposes the body through m_body and ends in finished(), by way of fail() for errors.
 * readData() hands out m_body from m_readPosition onwards. The finished flag guards the sequence:
 * deliver() and abort() do nothing once it is set, so a reply ends once.
 */
#include "FakeNetworkReply.h"

#include <QCoreApplication>

#include <cstring>

namespace {

// The code Qt's HTTP reply reports for a status of 400 or more.
QNetworkReply::NetworkError errorForStatus(int status)
{
    switch (status) {
    case 401:
        return QNetworkReply::AuthenticationRequiredError;
    case 403:
        return QNetworkReply::ContentAccessDenied;
    case 404:
        return QNetworkReply::ContentNotFoundError;
    case 405:
        return QNetworkReply::ContentOperationNotPermittedError;
    case 407:
        return QNetworkReply::ProxyAuthenticationRequiredError;
    case 409:
        return QNetworkReply::ContentConflictError;
    case 410:
        return QNetworkReply::ContentGoneError;
    case 418:
        return QNetworkReply::ProtocolInvalidOperationError;
    case 500:
        return QNetworkReply::InternalServerError;
    case 501:
        return QNetworkReply::OperationNotImplementedError;
    case 503:
        return QNetworkReply::ServiceUnavailableError;
    default:
        break;
    }
    // Codes without a case of their own fall into their class: 502 gives UnknownServerError, 422
    // UnknownContentError and 304 NoError.
    if (status >= 500)
        return QNetworkReply::UnknownServerError;
    if (status >= 400)
        return QNetworkReply::UnknownContentError;
    return QNetworkReply::NoError;
}

} // namespace

FakeAnswer FakeAnswer::json(QByteArray body, int status)
{
    FakeAnswer answer;
    answer.status = status;
    answer.headers = { { "Content-Type", "application/json" } };
    answer.body = std::move(body);
    return answer;
}

FakeAnswer FakeAnswer::failure(QNetworkReply::NetworkError error, QString errorString)
{
    FakeAnswer answer;
    answer.error = error;
    answer.errorString = std::move(errorString);
    return answer;
}

FakeAnswer FakeAnswer::heldBack() const
{
    FakeAnswer answer = *this;
    answer.held = true;
    return answer;
}

FakeNetworkReply::FakeNetworkReply(QNetworkAccessManager::Operation operation, const QNetworkRequest &request,
                                   FakeAnswer answer, QObject *parent)
    : QNetworkReply(parent)
    , m_answer(std::move(answer))
{
    setOperation(operation);
    setRequest(request);
    setUrl(request.url());
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

const FakeAnswer &FakeNetworkReply::answer() const
{
    return m_answer;
}

void FakeNetworkReply::setAnswer(FakeAnswer answer)
{
    m_answer = std::move(answer);
}

void FakeNetworkReply::deliver()
{
    if (isFinished())
        return;
    // A transport failure ends here, before any status, header or body is set, so the status of
    // such an answer is not used.
    if (m_answer.error != NoError) {
        fail(m_answer.error, m_answer.errorString);
        return;
    }

    setAttribute(QNetworkRequest::HttpStatusCodeAttribute, m_answer.status);
    bool namesLength = false;
    for (const auto &[name, value] : std::as_const(m_answer.headers)) {
        setRawHeader(name, value);
        namesLength = namesLength || name.compare("Content-Length", Qt::CaseInsensitive) == 0;
    }
    if (!namesLength)
        setRawHeader("Content-Length", QByteArray::number(m_answer.body.size()));
    // The body becomes readable only now: bytesAvailable() is 0 until delivery, while slots of
    // metaDataChanged() can already read.
    m_body = m_answer.body;
    Q_EMIT metaDataChanged();
    if (isFinished()) // aborted from a slot
        return;
    if (!m_body.isEmpty()) {
        Q_EMIT readyRead();
        if (isFinished())
            return;
    }
    Q_EMIT downloadProgress(m_body.size(), m_body.size());
    if (isFinished())
        return;

    // An error status becomes a failure only after the body was announced, so a client can still
    // read what came with a 404.
    const NetworkError statusError = errorForStatus(m_answer.status);
    if (statusError != NoError) {
        fail(statusError,
             QCoreApplication::translate("QNetworkReply", "Error transferring %1 - server replied: %2")
                 .arg(url().toString(), QString::number(m_answer.status)));
        return;
    }
    setFinished(true);
    Q_EMIT finished();
}

void FakeNetworkReply::abort()
{
    if (isFinished())
        return;
    fail(OperationCanceledError, QCoreApplication::translate("QNetworkReply", "Operation canceled"));
}

qint64 FakeNetworkReply::bytesAvailable() const
{
    return m_body.size() - m_readPosition + QNetworkReply::bytesAvailable();
}

bool FakeNetworkReply::isSequential() const
{
    return true;
}

qint64 FakeNetworkReply::readData(char *data, qint64 maxSize)
{
    const qint64 count = qMin(maxSize, m_body.size() - m_readPosition);
    // 0 means that more may come, -1 that the end is reached; the finished flag makes the
    // difference.
    if (count <= 0)
        return isFinished() ? -1 : 0;
    std::memcpy(data, m_body.constData() + m_readPosition, static_cast<size_t>(count));
    m_readPosition += count;
    return count;
}

void FakeNetworkReply::fail(NetworkError code, const QString &text)
{
    // Error code and finished flag are set before the signals, so slots see the final state and an
    // abort() from one of them returns at once.
    setError(code, text);
    setFinished(true);
    Q_EMIT errorOccurred(code);
    Q_EMIT finished();
}
