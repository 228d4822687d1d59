#include "ServiceNotifier.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr std::array stopSignals { SIGTERM, SIGINT };

// [0]: written by the handler; [1]: read by the event loop.
int signalSockets[2] = { -1, -1 };
struct sigaction previousActions[stopSignals.size()];

extern "C" void writeSignalByte(int signalNumber)
{
    const int savedErrno = errno;
    const auto byte = static_cast<unsigned char>(signalNumber);
    // Async-signal-safe; a full socket only means a quit is already pending.
    [[maybe_unused]] const ssize_t written = ::write(signalSockets[0], &byte, 1);
    errno = savedErrno;
}

void notify(const QString &message)
{
    ::sd_notify(0, message.toUtf8().constData());
}

// The protocol separates its fields by newlines: a status is one line.
QString statusField(QString status)
{
    status.replace(u'\n', u' ');
    return u"STATUS="_s + status;
}

} // namespace

ServiceNotifier::ServiceNotifier(QObject *parent)
    : QObject(parent)
{
    if (signalSockets[0] != -1)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalSockets) != 0) {
        signalSockets[0] = signalSockets[1] = -1;
        return;
    }
    m_notifier = new QSocketNotifier(signalSockets[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ServiceNotifier::readSignal);

    struct sigaction action = {};
    action.sa_handler = writeSignalByte;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < stopSignals.size(); ++i)
        ::sigaction(stopSignals[i], &action, &previousActions[i]);
}

ServiceNotifier::~ServiceNotifier()
{
    if (!m_notifier)
        return;
    for (std::size_t i = 0; i < stopSignals.size(); ++i)
        ::sigaction(stopSignals[i], &previousActions[i], nullptr);
    delete m_notifier;
    ::close(signalSockets[0]);
    ::close(signalSockets[1]);
    signalSockets[0] = signalSockets[1] = -1;
}

void ServiceNotifier::ready(const QString &status)
{
    if (m_ready) {
        this->status(status);
        return;
    }
    m_ready = true;
    notify(u"READY=1\n"_s + statusField(status));
}

bool ServiceNotifier::isReady() const
{
    return m_ready;
}

void ServiceNotifier::status(const QString &status)
{
    notify(statusField(status));
}

void ServiceNotifier::extendStartTimeout(std::chrono::milliseconds timeout)
{
    notify(u"EXTEND_TIMEOUT_USEC=%1"_s.arg(std::chrono::microseconds(timeout).count()));
}

void ServiceNotifier::stopping()
{
    notify(u"STOPPING=1"_s);
}

void ServiceNotifier::readSignal()
{
    unsigned char byte = 0;
    while (::read(signalSockets[1], &byte, 1) == 1) { }
    QCoreApplication::quit();
}
