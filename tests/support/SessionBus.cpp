/*
 * Runs a bus daemon as a child process and learns its address from its output. start() launches it
 * and waits for one line on standard output, which becomes address(). A failed start() leaves the
 * reason in errorString(), and the destructor ends a daemon that still runs.
 */
#include "SessionBus.h"

#include <QDeadlineTimer>

using namespace Qt::StringLiterals;

SessionBus::~SessionBus()
{
    if (m_daemon.state() == QProcess::NotRunning)
        return;
    // The services it started notice that their bus is gone and end too.
    m_daemon.terminate();
    if (!m_daemon.waitForFinished(5000)) {
        m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }
}

bool SessionBus::start(const QString &program, const QProcessEnvironment &environment)
{
    m_daemon.setProgram(program);
    // --nofork keeps the daemon the very process that QProcess watches and the destructor ends.
    m_daemon.setArguments({ u"--session"_s, u"--nofork"_s, u"--nopidfile"_s, u"--print-address=1"_s });
    m_daemon.setProcessEnvironment(environment);
    m_daemon.start();
    if (!m_daemon.waitForStarted(5000)) {
        m_error = m_daemon.errorString();
        return false;
    }
    // The address is printed once the bus accepts connections.
    const QDeadlineTimer deadline(20000);
    // Output may arrive in pieces, so this waits for a whole line, with one deadline for all the
    // waits; a daemon that exits ends the loop early.
    while (!m_daemon.canReadLine() && m_daemon.state() == QProcess::Running && !deadline.hasExpired())
        m_daemon.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
    const QByteArray address = m_daemon.readLine().trimmed();
    if (address.isEmpty()) {
        m_error = u"the bus daemon printed no address: "_s
            + QString::fromLocal8Bit(m_daemon.readAllStandardError()).trimmed();
        return false;
    }
    m_address = QString::fromLocal8Bit(address);
    return true;
}

QString SessionBus::address() const
{
    return m_address;
}

QString SessionBus::errorString() const
{
    return m_error;
}
