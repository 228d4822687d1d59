#pragma once

#include <QObject>
#include <QString>

#include <chrono>

// ostrel-server as a service: tells the service manager (sd_notify) when the server is ready
// to answer, how it is doing, and when it stops. Without a service manager (NOTIFY_SOCKET
// unset) the messages go nowhere. Stopping on SIGTERM is QuitSignalHandler's; whoever ran the
// event loop says stopping() once it has returned, before the sockets close.
class ServiceNotifier : public QObject
{
    Q_OBJECT

public:
    explicit ServiceNotifier(QObject *parent = nullptr);

    // READY=1 and a status line; only the first call says ready.
    void ready(const QString &status);
    bool isReady() const;
    // A status line only, as `systemctl status` shows it.
    void status(const QString &status);
    // Starting may take this long from now: a first walk that has its own deadline.
    void extendStartTimeout(std::chrono::milliseconds timeout);
    void stopping();

private:
    bool m_ready = false;
};
