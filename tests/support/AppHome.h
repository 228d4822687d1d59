#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

// A temporary home for the real app, whose stored preference points it at a backend,
// so that a test never reads or writes the preferences of whoever runs it.
class AppHome
{
public:
    explicit AppHome(const QString &baseURL);

    // False when the home or its preference file could not be made.
    bool isValid() const;
    // The XDG_CONFIG_HOME inside this home; the preference lives below it.
    QString configPath() const;
    // The environment the app runs in: this home, the X display `display`, and
    // nothing of the desktop session the test itself runs in.
    QProcessEnvironment environment(const QString &display) const;

private:
    QTemporaryDir m_home;
    bool m_valid = false;
};
