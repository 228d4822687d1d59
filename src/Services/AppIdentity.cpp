/*
 * Puts the build's identity on QCoreApplication and reads name and version back from there,
 * keeping no copy of its own.
 */
#include "AppIdentity.h"

#include "BuildConfig.h"

#include <QCoreApplication>
#include <QMetaType>

using namespace Qt::StringLiterals;

void AppIdentity::apply()
{
    QCoreApplication::setOrganizationName(QString::fromUtf8(OSTREL_ORGANIZATION));
    QCoreApplication::setApplicationName(QString::fromUtf8(OSTREL_APP_NAME));
    QCoreApplication::setApplicationVersion(QString::fromUtf8(OSTREL_VERSION));
}

QString AppIdentity::name()
{
    return QCoreApplication::applicationName();
}

QString AppIdentity::version()
{
    // QCoreApplication holds a plain string; empty is all it can say for "never set".
    const QString set = QCoreApplication::applicationVersion();
    // An empty version becomes an invalid QVariant to reach the fallback below; an empty string
    // passed in directly would come back empty.
    return version(set.isEmpty() ? QVariant() : QVariant(set));
}

QString AppIdentity::version(const QVariant &stored)
{
    if (stored.typeId() != QMetaType::QString)
        return u"1.0.0"_s;
    return stored.toString();
}

QByteArray AppIdentity::userAgent()
{
    return QByteArray(OSTREL_APP_NAME) + '/' + version().toUtf8() + " (Linux)";
}
