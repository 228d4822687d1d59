#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

// A D-Bus session bus of our own (dbus-daemon), running for as long as this object
// lives. The programs of a test meet on it, so nothing of the test reaches the bus of
// whoever runs it. The bus starts the services it is asked for (for example the
// accessibility bus) in the environment it was started with.
class SessionBus
{
public:
    SessionBus() = default;
    ~SessionBus();
    SessionBus(const SessionBus &) = delete;
    SessionBus &operator=(const SessionBus &) = delete;

    // Starts the bus daemon `program` in `environment`; false, with errorString(), if
    // it did not come up.
    bool start(const QString &program, const QProcessEnvironment &environment);
    // For DBUS_SESSION_BUS_ADDRESS.
    QString address() const;
    QString errorString() const;

private:
    QProcess m_daemon;
    QString m_address;
    QString m_error;
};
