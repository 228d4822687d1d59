#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QMetaType>
#include <QString>

// What the log says about one request (or one connection dropped before a request).
struct RequestRecord
{
    QDateTime time;
    QString peer; // "127.0.0.1:53422"
    QByteArray method; // empty when no request line arrived
    QByteArray target;
    int status = 0; // 0: dropped without an answer
    qint64 bytes = 0; // body bytes sent
    double durationMs = 0;

    // "2025-03-04T10:00:00.123 127.0.0.1:53422 GET /api/v1/snapshot 200 5321 0.4ms".
    // Bytes the client chose are escaped, so a request cannot forge log lines.
    QString toLogLine() const;
};

Q_DECLARE_METATYPE(RequestRecord)
