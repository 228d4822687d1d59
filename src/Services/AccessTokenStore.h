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

    // When the keyring is first read. Opening it loads the Secret Service's library and
    // connects to the session bus, which a window's first frame need not wait for.
    enum class FirstRead
    {
        atOnce, // on construction
        whenAsked, // at the first currentToken()
    };

    // `service` names the entry in the keyring; empty: no keyring at all (the token lives
    // in memory only, and nothing is said about saving it).
    explicit AccessTokenStore(QString service, QObject *parent = nullptr,
                              std::chrono::milliseconds readTimeout = defaultReadTimeout,
                              FirstRead firstRead = FirstRead::atOnce);

    static QString defaultService();

    // The token as the person last gave it; empty when none.
    QByteArray token() const;
    // The first read from the keyring has ended (or given up).
    bool isReady() const;
    // Waits for the first read (starting it if it has not started), then gives the token.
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
    void startRead();
    void finishRead(const QByteArray &token);
    void startSave();
    void setKeptForThisRunOnly(bool kept);

    QString m_service;
    QByteArray m_token;
    bool m_isReady = false;
    bool m_isReading = false;
    bool m_isKeptForThisRunOnly = false;
    bool m_isSaving = false;
    bool m_savePending = false;
    QTimer m_readTimeout;
};
