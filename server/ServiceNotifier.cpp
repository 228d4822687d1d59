/*
 * Turns the server's state changes into sd_notify messages made of NAME=value fields, each sent at
 * once. The one thing kept between calls is whether readiness has been announced.
 */
#include "ServiceNotifier.h"

#include <systemd/sd-daemon.h>

using namespace Qt::StringLiterals;

namespace {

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
{ }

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
    // The protocol counts in microseconds: 1500 ms goes out as 1500000.
    notify(u"EXTEND_TIMEOUT_USEC=%1"_s.arg(std::chrono::microseconds(timeout).count()));
}

void ServiceNotifier::stopping()
{
    notify(u"STOPPING=1"_s);
}
