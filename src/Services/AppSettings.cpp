#include "AppSettings.h"

#include "Logging.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QVariant>

using namespace Qt::StringLiterals;

namespace {

QString key()
{
    return QString::fromLatin1(AppSettings::preferenceKey);
}

// <per-user settings folder>/<organisation>/<name>.conf, the file a default-constructed
// QSettings opens for the identity the entry set on QCoreApplication, honouring
// QSettings::setPath. Asked of a QSettings whose names have no file: the store's own
// QSettings opens its file as it is built, and a FIFO in that place would block the start
// right there.
QString preferenceFile()
{
    const QString probeName = u"Ostrel settings location"_s;
    const QSettings probe(QSettings::NativeFormat, QSettings::UserScope, probeName, probeName);
    // Taken apart by name, not with QDir::cdUp(), which fails when the folder is not there
    // yet: on a first start the file would be filed under the probe's name and lost later.
    const QDir base(QFileInfo(QFileInfo(probe.fileName()).absolutePath()).absolutePath());
    return base.filePath(QCoreApplication::organizationName() + u'/' + QCoreApplication::applicationName()
                         + u".conf"_s);
}

} // namespace

QString AppSettings::defaultBaseURL()
{
    return u"http://127.0.0.1:8084"_s;
}

AppSettings::AppSettings(QObject *parent)
    : QObject(parent)
    , m_filePath(preferenceFile())
    , m_baseURL(defaultBaseURL())
{
    if (!canOpenFile()) {
        qCWarning(lcSettings) << "not reading" << m_filePath << "as it is not a regular file";
        return;
    }
    // Only a value that reads back as text is an address. INI keeps no types, so a
    // number another program wrote as plain text arrives as that text and is used as
    // typed; a list ("a, b"), a byte array, a point or @Invalid() keeps the default.
    // Reading never writes: a first start leaves the key unset.
    const QVariant stored = QSettings(m_filePath, QSettings::NativeFormat).value(key());
    if (stored.typeId() == QMetaType::QString)
        m_baseURL = stored.toString();
    else if (stored.isValid())
        qCDebug(lcSettings) << "ignoring a stored" << key() << "that is not text:" << stored;
    qCDebug(lcSettings).noquote() << "base address" << m_baseURL << "from" << m_filePath;
}

QString AppSettings::baseURL() const
{
    return m_baseURL;
}

bool AppSettings::didSaveFail() const
{
    return m_didSaveFail;
}

QString AppSettings::filePath() const
{
    return m_filePath;
}

bool AppSettings::canOpenFile() const
{
    // Missing is fine (the first write creates it); anything but a regular file (a
    // folder, a FIFO, a device) is neither read nor written: opening a FIFO waits for a
    // writer that never comes.
    const QFileInfo info(m_filePath);
    return !info.exists() || info.isFile();
}

void AppSettings::useForThisRun(const QString &baseURL)
{
    qCDebug(lcSettings).noquote() << "base address" << baseURL << "for this run only";
    m_baseURL = baseURL;
    m_isForThisRunOnly = true;
    Q_EMIT baseURLChanged(m_baseURL);
}

bool AppSettings::isForThisRunOnly() const
{
    return m_isForThisRunOnly;
}

void AppSettings::setBaseURL(const QString &baseURL)
{
    m_baseURL = baseURL;
    m_isForThisRunOnly = false;
    // Written at once and as typed, also when unchanged or empty: the address must
    // survive a crash, and an empty field must stay empty after a restart.
    bool saved = false;
    if (canOpenFile()) {
        QSettings settings(m_filePath, QSettings::NativeFormat);
        settings.setValue(key(), m_baseURL);
        settings.sync();
        saved = settings.status() == QSettings::NoError;
    }
    if (!saved)
        qCWarning(lcSettings) << "could not save the base address to" << m_filePath;
    Q_EMIT baseURLChanged(m_baseURL);
    if (m_didSaveFail != !saved) {
        m_didSaveFail = !saved;
        Q_EMIT didSaveFailChanged(m_didSaveFail);
    }
}
