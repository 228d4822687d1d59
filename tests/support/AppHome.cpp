/*
 * Creates a temporary home whose preference file names the backend, and builds the environment
 * that leads an app there. The constructor does the file work and m_valid records whether it
 * succeeded, so ask isValid() before using environment().
 */
#include "AppHome.h"

#include <QDir>
#include <QFile>

using namespace Qt::StringLiterals;

AppHome::AppHome(const QString &baseURL)
{
    if (!m_home.isValid() || !QDir().mkpath(configPath() + u"/Ostrel"_s))
        return;
    QFile preferences(configPath() + u"/Ostrel/Ostrel.conf"_s);
    if (!preferences.open(QIODevice::WriteOnly))
        return;
    const QByteArray text = "[General]\nostrelBaseURL=" + baseURL.toUtf8() + "\n";
    // Set last, so an early return or a short write leaves it false.
    m_valid = preferences.write(text) == text.size();
}

bool AppHome::isValid() const
{
    return m_valid;
}

QString AppHome::configPath() const
{
    return m_home.filePath(u".config"_s);
}

QProcessEnvironment AppHome::environment(const QString &display) const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"HOME"_s, m_home.path());
    environment.insert(u"XDG_CONFIG_HOME"_s, configPath());
    environment.insert(u"XDG_RUNTIME_DIR"_s, m_home.path());
    environment.insert(u"DISPLAY"_s, display);
    environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    // Copied in from systemEnvironment() above, so these have to be taken out explicitly.
    environment.remove(u"WAYLAND_DISPLAY"_s);
    environment.remove(u"SESSION_MANAGER"_s);
    return environment;
}
