#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>

// The access token the person gave for the backend, kept in the desktop's keyring (the
// Secret Service) and nowhere else of ours: never in the preferences file, never in a
// log line. Without a keyring the token is kept in memory until the app quits, and the
// store says so.
class AccessTokenStore : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isReady READ isReady NOTIFY readyChanged)
    Q_PROPERTY(bool isKeptForThisRunOnly READ isKeptForThisRunOnly NOTIFY isKeptForThisRunOnlyChanged)

public:
    // How long the first read may take before loads go on without it: a keyring that
    // waits to be unlocked must not hold the window's first load.
    static constexpr std::chrono::milliseconds defaultReadTimeout { 5000 };

    // `service` names the entry in the keyring; empty: no keyring at all (the token lives
    // in memory only, and nothing is said about saving it).
    explicit AccessTokenStore(QString service, QObject *parent = nullptr,
                              std::chrono::milliseconds readTimeout = defaultReadTimeout);

    static QString defaultService();

    // The token as the person last gave it; empty when none.
    QByteArray token() const;
    // The first read from the keyring has ended (or given up).
    bool isReady() const;
    // Waits for the first read, then gives the token.
    QCoro::Task<QByteArray> currentToken();

    // Takes the token at once and saves it in the keyring (an empty one is removed).
    void setToken(const QByteArray &token);
    // The last save could not reach a keyring: the token is kept until the app quits.
    bool isKeptForThisRunOnly() const;

Q_SIGNALS:
    void readyChanged();
    void tokenChanged();
    void isKeptForThisRunOnlyChanged();
    // A save ended (saved or not).
    void saveFinished();

private:
    void finishRead(const QByteArray &token);
    void startSave();
    void setKeptForThisRunOnly(bool kept);

    QString m_service;
    QByteArray m_token;
    bool m_isReady = false;
    bool m_isKeptForThisRunOnly = false;
    bool m_isSaving = false;
    bool m_savePending = false;
    QTimer m_readTimeout;
};
