#pragma once

#include "HttpRequest.h"
#include "HttpResponse.h"
#include "RequestRecord.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

class QTcpSocket;

// One client connection: reads one request head, answers it and closes. The head must
// arrive whole within the request timeout and fit in maxHeadBytes.
class HttpConnection : public QObject
{
    Q_OBJECT

public:
    static constexpr qsizetype maxHeadBytes = qsizetype(16) * 1024;
    // After the answer, what the client still sends is read and dropped for this long,
    // so that closing never resets the connection under an answer not yet read.
    static constexpr std::chrono::milliseconds lingerTime { 2000 };
    // The body goes to the socket this much at a time, as the client reads: every
    // connection shares the document's bytes, and holds no more than about two pieces
    // of its own, however large the document and however slow the client.
    static constexpr qsizetype writeChunkBytes = qsizetype(64) * 1024;

    using Handler = std::function<HttpResponse(const HttpRequest &)>;

    HttpConnection(QTcpSocket *socket, Handler handler, std::chrono::milliseconds requestTimeout,
                   QObject *parent = nullptr);

    // Still waiting for the request head (and so not yet answering).
    bool isReadingHead() const;
    // Bytes of the answer handed to the socket and not yet taken by the kernel.
    qint64 bufferedBytes() const;
    // Closes at once, without an answer.
    void drop();

Q_SIGNALS:
    // Once per connection: the request answered, or the connection dropped.
    void finished(const RequestRecord &record);
    void closed();

private:
    enum class State
    {
        reading,
        writing,
        lingering,
        closed
    };

    void readHead();
    void requestTimedOut();
    void respond(const HttpResponse &response);
    void writeProgress();
    void fillWriteBuffer();
    void startLingering();
    void close();
    void record(int status, qint64 bytes);

    QTcpSocket *m_socket;
    Handler m_handler;
    State m_state = State::reading;
    QByteArray m_buffer;
    QByteArray m_body; // shares the document's bytes
    qsizetype m_bodyWritten = 0;
    HttpRequest m_request;
    RequestRecord m_record;
    QElapsedTimer m_sinceHead;
    QTimer m_deadline;
    qint64 m_lingerBytes = 0;
    bool m_recorded = false;
};
