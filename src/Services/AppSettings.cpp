#include "AppSettings.h"

#include <QSettings>
#include <QVariant>

using namespace Qt::StringLiterals;

namespace {

QSettings store()
{
    return QSettings(u"Ostrel"_s, u"Ostrel"_s);
}

QString key()
{
    return QString::fromLatin1(AppSettings::preferenceKey);
}

} // namespace

QString AppSettings::defaultBaseURL()
{
    return u"http://127.0.0.1:8084"_s;
}

AppSettings::AppSettings(QObject *parent)
    : QObject(parent)
    , m_baseURL(defaultBaseURL())
{
    // Only a value that reads back as text is an address. INI keeps no types, so a
    // number another program wrote as plain text arrives as that text and is used as
    // typed; a list ("a, b"), a byte array, a point or @Invalid() keeps the default.
    // Reading never writes: a first start leaves the key unset.
    const QVariant stored = store().value(key());
    if (stored.typeId() == QMetaType::QString)
        m_baseURL = stored.toString();
}

QString AppSettings::baseURL() const
{
    return m_baseURL;
}

void AppSettings::setBaseURL(const QString &baseURL)
{
    m_baseURL = baseURL;
    // Written at once and as typed, also when unchanged or empty: the address must
    // survive a crash, and an empty field must stay empty after a restart.
    QSettings settings = store();
    settings.setValue(key(), m_baseURL);
    settings.sync();
    Q_EMIT baseURLChanged(m_baseURL);
}
