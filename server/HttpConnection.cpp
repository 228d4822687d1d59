/*
 * Carries one connection through reading, writing, lingering and closed, driven by socket signals
 * and a single timer whose meaning depends on the state. readHead() gathers bytes until the head
 * is whole, asks the handler for an answer and passes it to respond(). The body is then fed to the
 * socket in pieces from writeProgress(), after which the sending side is shut and leftover input
 * is discarded. An ended connection goes through close(), which schedules the object's deletion,
 * so an owner should let go of it on closed().
 */
#include "HttpConnection.h"

#include "RequestHead.h"

#include <QHostAddress>
#include <QTcpSocket>

#include <algorithm>
#include <sys/socket.h>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// What a lingering connection may still send before it is cut off.
constexpr qint64 maxLingerBytes = qint64(1024) * 1024;

QString peerText(const QTcpSocket *socket)
{
    const QHostAddress address = socket->peerAddress();
    // Brackets keep the colons of an IPv6 address apart from the one before the port.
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
    // Started once for the whole head and not again as bytes arrive, so a client sending it in
    // drips gains no time.
    m_deadline.start();
    // Bytes that came in before the signals were connected raise no new readyRead.
    if (m_socket->bytesAvailable() > 0)
        readHead();
}

void HttpConnection::readHead()
{
    if (m_state == State::lingering) {
        m_lingerBytes += m_socket->skip(m_socket->bytesAvailable());
        if (m_lingerBytes > maxLingerBytes)
            close();
        return;
    }
    if (m_state != State::reading) {
        // Input is drained while the answer goes out too, so the limited read buffer does not fill
        // up.
        m_socket->skip(m_socket->bytesAvailable());
        return;
    }
    m_buffer += m_socket->readAll();
    // Empty lines before a request line are to be ignored.
    qsizetype leading = 0;
    while (leading < m_buffer.size() && (m_buffer[leading] == '\r' || m_buffer[leading] == '\n'))
        ++leading;
    m_buffer.remove(0, leading);

    qsizetype terminatorLength = 0;
    const qsizetype end = RequestHead::end(m_buffer, &terminatorLength);
    // The limit includes the blank line that ends the head: with 16384 allowed, a head of 16381
    // bytes plus a 4-byte terminator is refused. Without a terminator, the bytes gathered so far
    // are measured.
    if (end < 0 ? m_buffer.size() > maxHeadBytes : end + terminatorLength > maxHeadBytes) {
        m_sinceHead.start();
        m_record.time = QDateTime::currentDateTime();
        respond(HttpResponse::plain(431));
        return;
    }
    if (end < 0)
        return;
    m_sinceHead.start();
    m_record.time = QDateTime::currentDateTime();
    const int refusal = RequestHead::parse(m_buffer.left(end), &m_request);
    // Copied even when parsing refused the head, so the log shows whatever could be read of it.
    m_record.method = m_request.method;
    m_record.target = m_request.target;
    // Anything after the head is dropped, since a connection gets one answer.
    m_buffer.clear();
    HttpResponse response = refusal ? HttpResponse::plain(refusal) : m_handler(m_request);
    response.omitBody = response.omitBody || m_request.method == "HEAD";
    respond(response);
}

void HttpConnection::requestTimedOut()
{
    switch (m_state) {
    case State::reading:
        m_sinceHead.start();
        m_record.time = QDateTime::currentDateTime();
        respond(HttpResponse::plain(408));
        break;
    case State::writing: // the client stopped reading
    case State::lingering:
        close();
        break;
    case State::closed:
        break;
    }
}

bool HttpConnection::isReadingHead() const
{
    return m_state == State::reading;
}

qint64 HttpConnection::bufferedBytes() const
{
    return m_socket->bytesToWrite();
}

void HttpConnection::drop()
{
    close();
}

void HttpConnection::respond(const HttpResponse &response)
{
    m_state = State::writing;
    m_record.status = response.status;
    m_record.bytes = response.bytesSent();
    m_deadline.start();
    m_body = response.omitBody ? QByteArray() : response.body;
    m_bodyWritten = 0;
    m_socket->write(response.head());
    // Pieces are queued before the flush so that the head and the start of the body can leave
    // together.
    fillWriteBuffer();
    // Hand the answer to the kernel now rather than on the next pass of the event loop.
    m_socket->flush();
    // The flush may already have finished the answer through bytesWritten; the state has then
    // moved on and this call does nothing.
    writeProgress();
}

void HttpConnection::fillWriteBuffer()
{
    // Tops the socket's buffer up only while it holds less than one piece. A body of 150 KiB goes
    // as 64, 64 and 22 KiB, and the buffer stays below 128 KiB.
    while (m_bodyWritten < m_body.size() && m_socket->bytesToWrite() < writeChunkBytes) {
        const qsizetype piece = std::min(writeChunkBytes, m_body.size() - m_bodyWritten);
        m_socket->write(m_body.constData() + m_bodyWritten, piece);
        m_bodyWritten += piece;
    }
}

void HttpConnection::writeProgress()
{
    if (m_state != State::writing)
        return;
    // The client is reading: it gets the request timeout again for the next piece.
    m_deadline.start();
    fillWriteBuffer();
    if (m_socket->bytesToWrite() > 0)
        return;
    m_body.clear();
    // The answer counts as finished once the kernel has taken its last byte, before lingering
    // starts, so the linger time is not part of the duration.
    record(m_record.status, m_record.bytes);
    startLingering();
}

void HttpConnection::startLingering()
{
    m_state = State::lingering;
    // Half-close: the client reads the answer up to the end and then closes its side.
    ::shutdown(int(m_socket->socketDescriptor()), SHUT_WR);
    m_deadline.start(lingerTime);
    // Input already buffered would raise no further readyRead, so it is discarded now.
    readHead();
}

void HttpConnection::close()
{
    if (m_state == State::closed)
        return;
    // An answer cut short is logged with its status but no bytes.
    if (m_state == State::writing)
        record(m_record.status, 0);
    // Set before abort(), which emits disconnected and so calls close() again; the check at the
    // top ends that second call.
    m_state = State::closed;
    m_deadline.stop();
    m_socket->abort();
    Q_EMIT closed();
    deleteLater();
}

void HttpConnection::record(int status, qint64 bytes)
{
    if (m_recorded)
        return;
    m_recorded = true;
    m_record.status = status;
    m_record.bytes = bytes;
    m_record.durationMs = double(m_sinceHead.nsecsElapsed()) / 1e6;
    Q_EMIT finished(m_record);
}
