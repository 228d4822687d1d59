#include "HttpConnection.h"

#include <QHostAddress>
#include <QTcpSocket>

#include <algorithm>
#include <sys/socket.h>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// What a lingering connection may still send before it is cut off.
constexpr qint64 maxLingerBytes = 1024 * 1024;

bool isToken(QByteArrayView text)
{
    if (text.isEmpty()) {
        return false;
    }
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
    });
}

bool isHttpVersion(QByteArrayView version)
{
    return version.size() == 8 && version.startsWith("HTTP/") && version[5] >= '0' && version[5] <= '9'
        && version[6] == '.' && version[7] >= '0' && version[7] <= '9';
}

// Parses a request head (without the empty line that ends it). Returns 0 when it is
// well-formed, else the status to refuse it with; the request line's parts are filled in
// as far as they could be read, for the log.
int parseHead(const QByteArray &head, HttpRequest *request)
{
    QList<QByteArray> lines = head.split('\n');
    for (QByteArray &line : lines) {
        if (line.endsWith('\r')) {
            line.chop(1);
        }
    }
    const QList<QByteArray> parts = lines.first().split(' ');
    request->method = parts.value(0);
    request->target = parts.value(1);
    if (parts.size() != 3 || !isToken(request->method) || !request->target.startsWith('/')) {
        return 400;
    }
    request->version = parts[2];
    if (request->version != "HTTP/1.1" && request->version != "HTTP/1.0") {
        return isHttpVersion(request->version) ? 505 : 400;
    }
    const qsizetype query = request->target.indexOf('?');
    request->path = query < 0 ? request->target : request->target.left(query);

    int hostCount = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        const qsizetype colon = line.indexOf(':');
        // A line starting with white space would be an obsolete folded continuation.
        if (colon <= 0 || !isToken(QByteArrayView(line).first(colon))) {
            return 400;
        }
        const QByteArray name = line.left(colon);
        request->headers.append({ name, line.mid(colon + 1).trimmed() });
        if (name.compare("host", Qt::CaseInsensitive) == 0) {
            ++hostCount;
        }
    }
    // HTTP/1.1 requires exactly one Host header.
    if (request->version == "HTTP/1.1" && hostCount != 1) {
        return 400;
    }
    return 0;
}

// The end of the head: the first empty line, with CRLF or bare LF line ends.
qsizetype headEnd(const QByteArray &buffer, qsizetype *terminatorLength)
{
    const qsizetype crlf = buffer.indexOf("\n\r\n");
    const qsizetype lf = buffer.indexOf("\n\n");
    if (crlf >= 0 && (lf < 0 || crlf < lf)) {
        *terminatorLength = 3;
        return crlf;
    }
    *terminatorLength = 2;
    return lf;
}

QString peerText(const QTcpSocket *socket)
{
    const QHostAddress address = socket->peerAddress();
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
        ? u"[%1]"_s.arg(address.toString())
        : address.toString();
    return u"%1:%2"_s.arg(host).arg(socket->peerPort());
}

} // namespace

HttpConnection::HttpConnection(QTcpSocket *socket, Handler handler, std::chrono::milliseconds requestTimeout,
                               QObject *parent)
    : QObject(parent)
    , m_socket(socket)
    , m_handler(std::move(handler))
{
    m_socket->setParent(this);
    m_socket->setReadBufferSize(4 * maxHeadBytes);
    // The answer goes out in one write; nothing is gained by holding back its last segment.
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_record.peer = peerText(m_socket);
    m_sinceHead.start();

    m_deadline.setSingleShot(true);
    m_deadline.setInterval(requestTimeout);
    connect(&m_deadline, &QTimer::timeout, this, &HttpConnection::requestTimedOut);
    connect(m_socket, &QTcpSocket::readyRead, this, &HttpConnection::readHead);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &HttpConnection::writeProgress);
    connect(m_socket, &QTcpSocket::disconnected, this, &HttpConnection::close);
    m_deadline.start();
    if (m_socket->bytesAvailable() > 0) {
        readHead();
    }
}

void HttpConnection::readHead()
{
    if (m_state == State::Lingering) {
        m_lingerBytes += m_socket->skip(m_socket->bytesAvailable());
        if (m_lingerBytes > maxLingerBytes) {
            close();
        }
        return;
    }
    if (m_state != State::Reading) {
        m_socket->skip(m_socket->bytesAvailable());
        return;
    }
    m_buffer += m_socket->readAll();
    // Empty lines before a request line are to be ignored.
    qsizetype leading = 0;
    while (leading < m_buffer.size() && (m_buffer[leading] == '\r' || m_buffer[leading] == '\n')) {
        ++leading;
    }
    m_buffer.remove(0, leading);

    qsizetype terminatorLength = 0;
    const qsizetype end = headEnd(m_buffer, &terminatorLength);
    if (end < 0 ? m_buffer.size() > maxHeadBytes : end + terminatorLength > maxHeadBytes) {
        m_sinceHead.start();
        m_record.time = QDateTime::currentDateTime();
        respond(HttpResponse::plain(431));
        return;
    }
    if (end < 0) {
        return;
    }
    m_sinceHead.start();
    m_record.time = QDateTime::currentDateTime();
    const int refusal = parseHead(m_buffer.left(end), &m_request);
    m_record.method = m_request.method;
    m_record.target = m_request.target;
    m_buffer.clear();
    HttpResponse response = refusal ? HttpResponse::plain(refusal) : m_handler(m_request);
    response.omitBody = response.omitBody || m_request.method == "HEAD";
    respond(response);
}

void HttpConnection::requestTimedOut()
{
    switch (m_state) {
    case State::Reading:
        m_sinceHead.start();
        m_record.time = QDateTime::currentDateTime();
        respond(HttpResponse::plain(408));
        break;
    case State::Writing: // the client stopped reading
    case State::Lingering:
        close();
        break;
    case State::Closed:
        break;
    }
}

void HttpConnection::respond(const HttpResponse &response)
{
    m_state = State::Writing;
    m_record.status = response.status;
    m_record.bytes = response.bytesSent();
    m_deadline.start();
    m_socket->write(response.serialize());
    // Hand the answer to the kernel now rather than on the next pass of the event loop.
    m_socket->flush();
    writeProgress();
}

void HttpConnection::writeProgress()
{
    if (m_state != State::Writing || m_socket->bytesToWrite() > 0) {
        return;
    }
    record(m_record.status, m_record.bytes);
    startLingering();
}

void HttpConnection::startLingering()
{
    m_state = State::Lingering;
    // Half-close: the client reads the answer up to the end and then closes its side.
    ::shutdown(int(m_socket->socketDescriptor()), SHUT_WR);
    m_deadline.start(lingerTime);
    readHead();
}

void HttpConnection::close()
{
    if (m_state == State::Closed) {
        return;
    }
    if (m_state == State::Writing) {
        record(m_record.status, 0);
    }
    m_state = State::Closed;
    m_deadline.stop();
    m_socket->abort();
    Q_EMIT closed();
    deleteLater();
}

void HttpConnection::record(int status, qint64 bytes)
{
    if (m_recorded) {
        return;
    }
    m_recorded = true;
    m_record.status = status;
    m_record.bytes = bytes;
    m_record.durationMs = double(m_sinceHead.nsecsElapsed()) / 1e6;
    Q_EMIT finished(m_record);
}
