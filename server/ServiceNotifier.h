#pragma once

#include <QObject>
#include <QString>

#include <chrono>

class QSocketNotifier;

// ostrel-server as a service: tells the service manager (sd_notify) when the server is ready
// to answer and when it stops, and turns SIGTERM and SIGINT into an orderly quit of the event
// loop so that the stop is said and the sockets are closed. Without a service manager
// (NOTIFY_SOCKET unset) the messages go nowhere. One instance at a time.
class ServiceNotifier : public QObject
{
    Q_OBJECT

public:
    explicit ServiceNotifier(QObject *parent = nullptr);
    ~ServiceNotifier() override;
    ServiceNotifier(const ServiceNotifier &) = delete;
    ServiceNotifier &operator=(const ServiceNotifier &) = delete;

    // READY=1 and a status line; only the first call says ready.
    void ready(const QString &status);
    bool isReady() const;
    // A status line only, as `systemctl status` shows it.
    void status(const QString &status);
    // Starting may take this long from now: a first walk that has its own deadline.
    void extendStartTimeout(std::chrono::milliseconds timeout);
    void stopping();

private:
    void readSignal();

    QSocketNotifier *m_notifier = nullptr;
    bool m_ready = false;
};
