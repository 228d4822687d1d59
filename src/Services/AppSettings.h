#pragma once

#include <QObject>
#include <QString>

// The one user setting: the backend's base address, exactly as typed. Reading never
// writes; every assignment writes, also an unchanged value and the empty string.
class AppSettings : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString baseURL READ baseURL WRITE setBaseURL NOTIFY baseURLChanged)

public:
    static constexpr auto preferenceKey = "ostrelBaseURL";
    static QString defaultBaseURL();

    explicit AppSettings(QObject *parent = nullptr);

    QString baseURL() const;
    void setBaseURL(const QString &baseURL);

Q_SIGNALS:
    void baseURLChanged(const QString &baseURL);

private:
    QString m_baseURL;
};
