#pragma once

#include <QByteArray>
#include <QHash>
#include <QTcpServer>
#include <QUrl>

// A minimal HTTP server on 127.0.0.1 that answers GETs of known paths with fixed
// JSON bodies, so the pictures show what real loads produce.
class LoopbackServer : public QObject
{
    Q_OBJECT

public:
    explicit LoopbackServer(QObject *parent = nullptr);

    bool listen();
    QUrl url(const QString &path = {}) const;
    void setBody(const QByteArray &path, const QByteArray &body);
    void remove(const QByteArray &path);

private:
    void answer(QTcpSocket *socket);

    QTcpServer m_server;
    QHash<QByteArray, QByteArray> m_bodies;
};
