#pragma once

#include <QObject>
#include <QString>

// The one user setting: the backend's base address, exactly as typed. Reading never
// writes; every assignment writes, also an unchanged value and the empty string.
class AppSettings : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString baseURL READ baseURL WRITE setBaseURL NOTIFY baseURLChanged)
    Q_PROPERTY(bool didSaveFail READ didSaveFail NOTIFY didSaveFailChanged)
    Q_PROPERTY(bool isForThisRunOnly READ isForThisRunOnly NOTIFY baseURLChanged)

public:
    static constexpr auto preferenceKey = "ostrelBaseURL";
    static QString defaultBaseURL();

    explicit AppSettings(QObject *parent = nullptr);

    QString baseURL() const;
    // Keeps `baseURL` for this run whether or not it could be stored.
    void setBaseURL(const QString &baseURL);
    // Uses `baseURL` for this run without storing it (the command line's --base-url);
    // the stored address is left as it is. An edit afterwards is stored as usual.
    void useForThisRun(const QString &baseURL);
    // True while the address in use is one given for this run only.
    bool isForThisRunOnly() const;

    // True when the last assignment could not be stored (the preferences file or its
    // folder cannot be written, or is not a file): the address is lost at the next start.
    bool didSaveFail() const;
    // The preferences file, as QSettings names it.
    QString filePath() const;

Q_SIGNALS:
    void baseURLChanged(const QString &baseURL);
    void didSaveFailChanged(bool didSaveFail);

private:
    bool canOpenFile() const;

    QString m_filePath;
    QString m_baseURL;
    bool m_didSaveFail = false;
    bool m_isForThisRunOnly = false;
};
