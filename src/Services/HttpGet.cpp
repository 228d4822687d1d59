#include "HttpGet.h"

#include "AppIdentity.h"
#include "Models/HttpWire.h"
#include "TransportError.h"

#include <QCoreApplication>
#include <QLocale>
#include <QNetworkReply>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <coroutine>
#include <memory>
#include <zlib.h>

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

// Qt turns a status of 400 or more into one of these codes; any other code, or one of
// these under a lower status, means the transfer itself went wrong, even when a status
// line had already arrived (Qt reports a body it failed to decompress as
// UnknownContentError under the status 200).
bool isStatusError(QNetworkReply::NetworkError error, const QVariant &status)
{
    if (!status.isValid() || status.toInt() < 400)
        return false;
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

bool isEncoded(const QNetworkReply &reply)
{
    const auto encoding = reply.rawHeader("Content-Encoding").trimmed();
    return !encoding.isEmpty() && encoding.compare("identity", Qt::CaseInsensitive) != 0;
}

// Qt takes a connection closed mid-body for the end of a body without a length when
// the close and the last bytes arrive together, and then reports success.
bool isCutShort(const QNetworkReply &reply, qint64 received)
{
    const auto announced = reply.header(QNetworkRequest::ContentLengthHeader);
    return HttpWire::isCutShort(received,
                                announced.isValid() ? std::optional(announced.toLongLong()) : std::nullopt,
                                reply.rawHeader("Content-Encoding"));
}

// "host:port" as a person types it (IPv6 in brackets), with the scheme's port when the
// address names none; empty for an address without a host (file:, data:).
QString hostAndPort(const QUrl &url)
{
    if (url.host().isEmpty())
        return {};
    return HttpWire::hostAndPort(url.host(), url.port(HttpWire::defaultPort(url.scheme())));
}

QString seconds(std::chrono::milliseconds duration)
{
    // Whole seconds for the built-in timeouts; a fraction only when there is one.
    return QLocale().toString(double(duration.count()) / 1000.0, 'g', 6);
}

// Nothing came back at all, or the answer began and then stopped: the first is a
// server that is not there (or not listening), the second one that hung mid-way.
QString idleTimeoutText(const QUrl &url, bool answerBegan, std::chrono::milliseconds timeout)
{
    const QString where = hostAndPort(url);
    if (answerBegan || where.isEmpty())
        return QCoreApplication::translate("TransportError", "The request timed out.");
    //: %1 is the server's host and port, e.g. 127.0.0.1:8084; %2 a number of seconds.
    return QCoreApplication::translate("TransportError", "%1 did not answer within %2 seconds.")
        .arg(where, seconds(timeout));
}

QString requestFailedText(const QString &where, const QString &reason)
{
    if (where.isEmpty())
        return reason;
    //: %1 is the server's host and port, e.g. 127.0.0.1:8084; %2 Qt's own reason.
    return QCoreApplication::translate("TransportError", "The request to %1 failed (%2).").arg(where, reason);
}

// Qt's failures, worded for a person first; Qt's own text (the technical reason, in
// Qt's words and language) follows in parentheses wherever it adds something. A
// cancelled request keeps Qt's text alone: that is what the person did.
QString transferFailureText(const QNetworkReply &reply, bool certificateRejected)
{
    QString reason = reply.errorString();
    const QString where = hostAndPort(reply.url());
    switch (reply.error()) {
    case QNetworkReply::OperationCanceledError:
        return reason;
    case QNetworkReply::ProtocolUnknownError:
        // "localhost:8084" parses as the scheme "localhost"; "127.0.0.1" as a bare path.
        //: %1 is Qt's own reason, e.g. Protocol "localhost" is unknown.
        return QCoreApplication::translate("TransportError",
                                           "Server addresses start with http:// or https:// (%1).")
            .arg(reason);
    default:
        break;
    }
    if (where.isEmpty())
        return reason;
    switch (reply.error()) {
    case QNetworkReply::ConnectionRefusedError:
        //: %1 is the server's host and port, e.g. 127.0.0.1:8084; %2 Qt's own reason.
        return QCoreApplication::translate("TransportError", "Could not connect to %1 (%2).")
            .arg(where, reason);
    case QNetworkReply::HostNotFoundError:
        // Qt's text only repeats the name.
        //: %1 is the host name as typed in the address, e.g. nas.local.
        return QCoreApplication::translate("TransportError", "The host name %1 could not be found.")
            .arg(reply.url().host());
    case QNetworkReply::SslHandshakeFailedError:
        // A handshake that failed before any certificate was judged met something that
        // is not TLS at all: most often a plain http server behind an https address.
        if (!certificateRejected) {
            //: %1 is the server's host and port; %2 Qt's own reason.
            return QCoreApplication::translate(
                       "TransportError",
                       "The server at %1 does not speak https (the secure connection failed: %2).")
                .arg(where, reason);
        }
        //: %1 is the server's host and port; %2 Qt's own reason, which names the certificate's fault.
        return QCoreApplication::translate("TransportError", "The secure connection to %1 failed (%2).")
            .arg(where, reason);
    default:
        return requestFailedText(where, reason);
    }
}

enum class Stop
{
    none,
    idleTimeout,
    deadline,
    tooLarge,
    undecodable,
};

bool isGzip(const QNetworkReply &reply)
{
    const auto encoding = reply.rawHeader("Content-Encoding").trimmed();
    return encoding.compare("gzip", Qt::CaseInsensitive) == 0
        || encoding.compare("x-gzip", Qt::CaseInsensitive) == 0;
}

// A gzip stream inflated piece by piece as it arrives. Several members one after the
// other are one body, as gzip itself reads them.
class GzipInflater
{
public:
    GzipInflater() { m_ready = inflateInit2(&m_stream, 16 + MAX_WBITS) == Z_OK; }
    ~GzipInflater()
    {
        if (m_ready)
            inflateEnd(&m_stream);
    }
    GzipInflater(const GzipInflater &) = delete;
    GzipInflater &operator=(const GzipInflater &) = delete;

    // Inflates `input` onto the end of `output`, which may grow by `room` bytes at most.
    // `grow` makes room for at least the asked number of bytes in `output`.
    template <typename Grow>
    Stop inflate(const char *input, qsizetype size, QByteArray &output, qsizetype room, Grow grow)
    {
        if (!m_ready)
            return Stop::undecodable;
        m_stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input));
        m_stream.avail_in = uInt(size);
        while (m_stream.avail_in > 0 || m_drainPending) {
            if (m_ended) {
                if (m_stream.avail_in == 0)
                    break;
                // A further member follows the one that just ended.
                if (inflateReset(&m_stream) != Z_OK)
                    return Stop::undecodable;
                m_ended = false;
            }
            const qsizetype start = output.size();
            // A bomb shows as output past the bound, found one piece after it passes.
            constexpr qsizetype piece = qsizetype(64) * 1024;
            const qsizetype step = std::min(piece, room - (start - m_outputStart) + 1);
            if (step <= 0)
                return Stop::tooLarge;
            grow(start + step);
            output.resize(start + step);
            m_stream.next_out = reinterpret_cast<Bytef *>(output.data() + start);
            m_stream.avail_out = uInt(step);
            const int result = ::inflate(&m_stream, Z_NO_FLUSH);
            output.resize(start + step - qsizetype(m_stream.avail_out));
            if (result == Z_STREAM_END)
                m_ended = true;
            else if (result != Z_OK && result != Z_BUF_ERROR)
                return Stop::undecodable;
            if (output.size() - m_outputStart > room)
                return Stop::tooLarge;
            // A full output buffer may leave inflated bytes inside zlib: ask again.
            m_drainPending = !m_ended && m_stream.avail_out == 0;
            if (result == Z_BUF_ERROR && m_stream.avail_out > 0)
                break; // needs more input than this piece holds
        }
        return Stop::none;
    }

    void startAt(qsizetype outputStart) { m_outputStart = outputStart; }
    // True when the stream's last member came to its end: anything else was cut off.
    bool isComplete() const { return m_ended; }

private:
    z_stream m_stream {};
    bool m_ready = false;
    bool m_ended = false;
    bool m_drainPending = false;
    qsizetype m_outputStart = 0;
};

// The body as it arrives, taken out of Qt's buffer at every readyRead so that it is
// held once, in one allocation that grows geometrically up to the bound.
class BodyReader
{
public:
    BodyReader(const HttpGet::Limits &limits, bool inflatesItself)
        : m_limit(limits.maxBodyBytes)
        , m_padding(std::max<qsizetype>(limits.tailPadding, 0))
        , m_inflatesItself(inflatesItself)
    { }

    // When the headers arrive: an announced length past the bound is refused before
    // a byte of the body is read; a smaller one is allocated at once.
    Stop acceptHeaders(const QNetworkReply &reply)
    {
        const auto status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid() && status.toInt() >= 300 && status.toInt() < 400)
            return Stop::none; // a redirect Qt is about to follow: its headers say nothing of the body
        if (m_inflatesItself && isEncoded(reply)) {
            // Only gzip was asked for; another coding is not something this reader can read.
            if (!isGzip(reply))
                return Stop::undecodable;
            m_inflater = std::make_unique<GzipInflater>();
            m_inflater->startAt(m_body.size());
        }
        const auto announced = reply.header(QNetworkRequest::ContentLengthHeader);
        if (!announced.isValid() || isEncoded(reply))
            return Stop::none;
        const qint64 length = announced.toLongLong();
        if (length > m_limit)
            return Stop::tooLarge;
        if (length > 0)
            reserve(qsizetype(length));
        return Stop::none;
    }

    // Moves what Qt holds into the body; stops once the body would pass the bound.
    Stop readAvailable(QNetworkReply &reply)
    {
        for (;;) {
            const qint64 available = reply.bytesAvailable();
            if (available <= 0)
                return Stop::none;
            if (m_inflater) {
                // Compressed bytes past the bound cannot inflate to less (gzip adds a few
                // bytes per 64 KiB at worst): refused without inflating them.
                if (available > m_limit + 65536 - m_received)
                    return Stop::tooLarge;
                const QByteArray piece = reply.read(available);
                m_received += piece.size();
                if (piece.isEmpty())
                    return Stop::none;
                const Stop stop = m_inflater->inflate(piece.constData(), piece.size(), m_body, m_limit,
                                                      [this](qsizetype size) { reserve(size); });
                if (stop != Stop::none)
                    return stop;
                continue;
            }
            if (available > m_limit - m_body.size())
                return Stop::tooLarge;
            const qsizetype start = m_body.size();
            reserve(start + qsizetype(available));
            m_body.resize(start + qsizetype(available));
            const qint64 read = reply.read(m_body.data() + start, available);
            m_body.resize(start + qsizetype(std::max<qint64>(read, 0)));
            if (read > 0)
                m_received += read;
            if (read <= 0)
                return Stop::none;
        }
    }

    // A body this reader inflated that stopped before its stream's end.
    bool isInflatedCutShort() const { return m_inflater && !m_inflater->isComplete(); }
    bool inflated() const { return m_inflater != nullptr; }
    // Bytes as they came over the wire (before inflating).
    qint64 received() const { return m_received; }

    QByteArray take()
    {
        if (m_body.capacity() - m_body.size() < m_padding)
            m_body.reserve(m_body.size() + m_padding);
        return std::move(m_body);
    }

private:
    void reserve(qsizetype size)
    {
        const qsizetype needed = size + m_padding;
        if (m_body.capacity() >= needed)
            return;
        // Doubling keeps the copies of an unannounced body few; never past the bound.
        const qsizetype ceiling = m_limit + m_padding + 1;
        m_body.reserve(std::max(needed, std::min(m_body.capacity() * 2, ceiling)));
    }

    qsizetype m_limit;
    qsizetype m_padding;
    bool m_inflatesItself;
    qint64 m_received = 0;
    std::unique_ptr<GzipInflater> m_inflater;
    QByteArray m_body;
};

} // namespace

bool HttpGet::Response::isHttpSuccess() const
{
    return statusCode && *statusCode >= 200 && *statusCode <= 299;
}

QByteArray HttpGet::Response::header(QByteArrayView name) const
{
    for (const auto &[key, value] : headers)
        if (QByteArrayView(key).compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

QCoro::Task<HttpGet::Response> HttpGet::send(QNetworkAccessManager *network, QNetworkRequest request,
                                             Limits limits)
{
    if (!network)
        throw TransportError(QNetworkReply::OperationCanceledError, canceledText());
    Q_ASSERT(network->thread() == QThread::currentThread());
    // Qt's own default names a browser this app is not.
    if (!request.hasRawHeader("User-Agent"))
        request.setRawHeader("User-Agent", AppIdentity::userAgent());

    // The reply stays a child of its manager: should the manager go first, it takes
    // the reply with it and ReplyEnd lets this coroutine finish.
    QPointer<QNetworkReply> reply = network->get(request);
    // Written only by the handlers below, which die with the reply or are disconnected
    // before this frame moves on; each handler stops touching it once it has aborted.
    Stop stop = Stop::none;
    // Whether headers came back before a timeout, and whether TLS refused a certificate:
    // both change what a failure means to the person reading it.
    bool answerBegan = false;
    bool certificateRejected = false;
    // Qt inflates a body only when it chose the codings itself.
    BodyReader reader(limits, request.hasRawHeader("Accept-Encoding"));
    const auto stopWith = [&stop, target = reply.data()](Stop reason) {
        stop = reason;
        target->abort();
    };

    auto *idleTimer = new QTimer(reply);
    idleTimer->setSingleShot(true);
    idleTimer->setInterval(limits.idleTimeout);
    auto *deadlineTimer = new QTimer(reply);
    deadlineTimer->setSingleShot(true);
    deadlineTimer->setInterval(limits.deadline);
    const auto restart = [idleTimer] { idleTimer->start(); };
    QList<QMetaObject::Connection> handlers {
        QObject::connect(reply, &QNetworkReply::metaDataChanged, idleTimer, restart),
        QObject::connect(reply, &QNetworkReply::readyRead, idleTimer, restart),
        QObject::connect(reply, &QNetworkReply::downloadProgress, idleTimer, restart),
        QObject::connect(reply, &QNetworkReply::redirected, idleTimer, restart),
        QObject::connect(reply, &QNetworkReply::encrypted, idleTimer, restart),
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply,
                         [&reader, &answerBegan, stopWith, target = reply.data()] {
                             answerBegan = true;
                             if (const Stop stop = reader.acceptHeaders(*target); stop != Stop::none)
                                 stopWith(stop);
                         }),
        QObject::connect(reply, &QNetworkReply::readyRead, reply,
                         [&reader, stopWith, target = reply.data()] {
                             if (const Stop stop = reader.readAvailable(*target); stop != Stop::none)
                                 stopWith(stop);
                         }),
        QObject::connect(idleTimer, &QTimer::timeout, reply, [stopWith] { stopWith(Stop::idleTimeout); }),
        QObject::connect(deadlineTimer, &QTimer::timeout, reply, [stopWith] { stopWith(Stop::deadline); }),
    };
#if QT_CONFIG(ssl)
    handlers << QObject::connect(reply, &QNetworkReply::sslErrors, reply,
                                 [&certificateRejected] { certificateRejected = true; });
#endif
    idleTimer->start();
    deadlineTimer->start();

    co_await ReplyEnd(reply);

    if (!reply)
        throw TransportError(QNetworkReply::OperationCanceledError, canceledText());
    const std::unique_ptr<QNetworkReply, DeleteLater> owner(reply);
    idleTimer->stop();
    deadlineTimer->stop();
    for (const auto &handler : handlers)
        QObject::disconnect(handler);
    // Bytes that came with the end of the transfer, before a readyRead was handled.
    if (stop == Stop::none)
        stop = reader.readAvailable(*reply);

    switch (stop) {
    case Stop::none:
        break;
    case Stop::idleTimeout:
        throw TransportError(QNetworkReply::TimeoutError,
                             idleTimeoutText(reply->url(), answerBegan, limits.idleTimeout),
                             TransportError::Kind::idleTimeout);
    case Stop::deadline:
        throw TransportError(QNetworkReply::TimeoutError,
                             QCoreApplication::translate(
                                 "TransportError", "The server took too long to send its whole answer."),
                             TransportError::Kind::deadline);
    case Stop::tooLarge:
        throw TransportError(
            QNetworkReply::OperationCanceledError,
            QCoreApplication::translate("TransportError", "The server's answer is larger than %1.")
                .arg(QLocale().formattedDataSize(limits.maxBodyBytes, 0)),
            TransportError::Kind::tooLarge);
    case Stop::undecodable:
        throw TransportError(
            QNetworkReply::UnknownContentError,
            QCoreApplication::translate("TransportError", "The server's answer could not be decompressed."),
            TransportError::Kind::undecodableEncoding);
    }

    const auto status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const auto error = reply->error();
    if (error != QNetworkReply::NoError && !isStatusError(error, status)) {
        if (isEncoded(*reply)
            && (error == QNetworkReply::UnknownContentError || error == QNetworkReply::ProtocolFailure)) {
            throw TransportError(error,
                                 QCoreApplication::translate(
                                     "TransportError", "The server's answer could not be decompressed."),
                                 TransportError::Kind::undecodableEncoding);
        }
        throw TransportError(error, transferFailureText(*reply, certificateRejected));
    }

    Response response;
    // Qt's file: replies claim the status 200 once their bytes are read; only an http or
    // https answer has a status.
    const QString scheme = reply->url().scheme();
    if (status.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")))
        response.statusCode = status.toInt();
    response.headers = reply->rawHeaderPairs();
    const bool hasBody = !status.isValid() || (status.toInt() != 204 && status.toInt() != 304);
    const bool cutShort = reader.inflated()
        ? hasBody && reader.isInflatedCutShort()
        : response.isHttpSuccess() && isCutShort(*reply, reader.received());
    response.body = reader.take();
    if (cutShort)
        throw TransportError(QNetworkReply::RemoteHostClosedError,
                             requestFailedText(hostAndPort(reply->url()),
                                               QCoreApplication::translate("QHttp", "Connection closed")));
    co_return response;
}
