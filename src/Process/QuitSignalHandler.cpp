/*
 * Turns SIGTERM and SIGINT into an ordinary quit through a socket pair: the signal handler only
 * writes the signal's number as a byte, and a notifier on the other end wakes readSignal(), which
 * emits signalReceived() for each byte and then quits the application. Sockets and saved actions
 * are process-wide, so one instance at a time owns them.
 */
#include "QuitSignalHandler.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr std::array handledSignals { SIGTERM, SIGINT };

// [0]: written by the handler; [1]: read by the event loop.
int signalSockets[2] = { -1, -1 };
struct sigaction previousActions[handledSignals.size()];

extern "C" void writeSignalByte(int signalNumber)
{
    // write() may change errno, which the interrupted code may be about to read.
    const int savedErrno = errno;
    const auto byte = static_cast<unsigned char>(signalNumber);
    // Async-signal-safe; a full socket only means a quit is already pending.
    [[maybe_unused]] const ssize_t written = ::write(signalSockets[0], &byte, 1);
    errno = savedErrno;
}

} // namespace

QuitSignalHandler::QuitSignalHandler(QObject *parent)
    : QObject(parent)
{
    if (signalSockets[0] != -1)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalSockets) != 0) {
        signalSockets[0] = signalSockets[1] = -1;
        return;
    }

    m_notifier = new QSocketNotifier(signalSockets[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignalHandler::readSignal);

    // Installed last, so the handler finds its socket open.
    struct sigaction action = {};
    action.sa_handler = writeSignalByte;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < handledSignals.size(); ++i)
        ::sigaction(handledSignals[i], &action, &previousActions[i]);
}

QuitSignalHandler::~QuitSignalHandler()
{
    // An instance that installed nothing must not tear down another's handlers.
    if (!m_notifier)
        return;
    // The old actions return before the sockets close, so no later signal writes to a closed
    // descriptor.
    for (std::size_t i = 0; i < handledSignals.size(); ++i)
        ::sigaction(handledSignals[i], &previousActions[i], nullptr);
    delete m_notifier;
    ::close(signalSockets[0]);
    ::close(signalSockets[1]);
    signalSockets[0] = signalSockets[1] = -1;
}

void QuitSignalHandler::readSignal()
{
    unsigned char byte = 0;
    // The socket does not block, so the loop ends once it is drained.
    while (::read(signalSockets[1], &byte, 1) == 1)
        Q_EMIT signalReceived(byte);
    QCoreApplication::quit();
}
