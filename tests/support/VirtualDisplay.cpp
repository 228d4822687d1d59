/*
 * Runs an X server as a child process and learns its display number from the line it prints on
 * standard output. name() stays empty until start() has succeeded; errorString() tells why a start
 * failed.
 */
#include "VirtualDisplay.h"

#include <QDeadlineTimer>

using namespace Qt::StringLiterals;

VirtualDisplay::~VirtualDisplay()
{
    if (m_server.state() == QProcess::NotRunning)
        return;
    m_server.terminate();
    // Asked to end first and killed after five seconds, so the destructor waits about ten seconds
    // at worst.
    if (!m_server.waitForFinished(5000)) {
        m_server.kill();
        m_server.waitForFinished(5000);
    }
}

bool VirtualDisplay::start(const QString &program, const QSize &size)
{
    // -displayfd: the server picks a free display and writes its number to us.
    m_server.setProgram(program);
    m_server.setArguments({ u"-displayfd"_s, u"1"_s, u"-nolisten"_s, u"tcp"_s, u"-screen"_s, u"0"_s,
                            u"%1x%2x24"_s.arg(size.width()).arg(size.height()) });
    m_server.start();
    if (!m_server.waitForStarted(5000)) {
        m_error = m_server.errorString();
        return false;
    }
    const QDeadlineTimer deadline(20000);
    // Loops because a read may bring part of a line; the server ending or the deadline also ends
    // the wait.
    while (!m_server.canReadLine() && m_server.state() == QProcess::Running && !deadline.hasExpired())
        m_server.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
    const QByteArray number = m_server.readLine().trimmed();
    if (number.isEmpty()) {
        m_error
            = u"the X server named no display: "_s + QString::fromLocal8Bit(m_server.readAllStandardError());
        return false;
    }
    m_name = u':' + QString::fromLatin1(number);
    return true;
}

QString VirtualDisplay::name() const
{
    return m_name;
}

QString VirtualDisplay::errorString() const
{
    return m_error;
}
