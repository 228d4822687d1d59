#pragma once

#include "AppServices.h"
#include "Models/AppSnapshot.h"
#include "Services/APIClient.h"
#include "Services/AppSettings.h"
#include "Services/AppUpdate.h"

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// The single application state, on the main thread only. Every assignment of a
// property emits its change signal, also when the value is unchanged.
class AppViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(AppSnapshot snapshot READ snapshot NOTIFY snapshotChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool isOffline READ isOffline NOTIFY isOfflineChanged)
    Q_PROPERTY(std::optional<QString> errorMessage READ errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(AppSettings *settings READ settings CONSTANT)
    Q_PROPERTY(AccessTokenStore *accessTokens READ accessTokens CONSTANT)
    Q_PROPERTY(std::optional<AppUpdate> update READ update NOTIFY updateChanged)
    Q_PROPERTY(bool didCheckUpdates READ didCheckUpdates NOTIFY didCheckUpdatesChanged)
    Q_PROPERTY(std::optional<QDateTime> lastUpdated READ lastUpdated NOTIFY lastUpdatedChanged)
    Q_PROPERTY(bool didUpdateCheckFail READ didUpdateCheckFail NOTIFY didUpdateCheckFailChanged)
    Q_PROPERTY(QString currentVersion READ currentVersion CONSTANT)
    Q_PROPERTY(bool isFetching READ isFetching NOTIFY isFetchingChanged)
    Q_PROPERTY(bool isCheckingForUpdates READ isCheckingForUpdates NOTIFY isCheckingForUpdatesChanged)
    Q_PROPERTY(std::optional<QString> updateCheckError READ updateCheckError NOTIFY didUpdateCheckFailChanged)
    Q_PROPERTY(std::optional<QDateTime> dataTime READ dataTime NOTIFY dataTimeChanged)
    Q_PROPERTY(std::optional<QString> sourceError READ sourceError NOTIFY sourceErrorChanged)

public:
    explicit AppViewModel(QObject *parent = nullptr);
    explicit AppViewModel(AppServices services, QObject *parent = nullptr);
    ~AppViewModel() override;

    const AppSnapshot &snapshot() const;
    bool isLoading() const;
    bool isOffline() const;
    const std::optional<QString> &errorMessage() const;
    AppSettings *settings() const;
    // The access token the person gave, kept in the keyring.
    AccessTokenStore *accessTokens() const;
    const std::optional<AppUpdate> &update() const;
    bool didCheckUpdates() const;
    // The most recent finished update check could not get an answer (no network, a
    // status error, a broken feed): "no update" then means "unknown", not "up to date".
    bool didUpdateCheckFail() const;
    // When the backend's snapshot was last received; absent until a load succeeds. The
    // demo data of a failed load leaves it as it was.
    const std::optional<QDateTime> &lastUpdated() const;
    // The running version the update check compares with.
    const QString &currentVersion() const;
    // The snapshot request of a load is on its way: its outcome is not known yet. False
    // again as soon as it is, while the load's update check may still run.
    bool isFetching() const;
    // An update check runs (a load's or one of its own).
    bool isCheckingForUpdates() const;
    // Why the most recent finished update check failed; absent when it got its answer.
    const std::optional<QString> &updateCheckError() const;
    // When the backend made the snapshot on display, as it says; absent when it does
    // not say, and while the sample data is shown.
    const std::optional<QDateTime> &dataTime() const;
    // The backend's one line on why its data could not be brought up to date; absent
    // when it reports none, and while the sample data is shown.
    const std::optional<QString> &sourceError() const;

    // What the backend says of its data's age, for the status line and Settings: "Data
    // from 10:05", with its reason why the data is not current after it when it gives
    // one. Absent when the data is current as far as the backend says, and offline.
    std::optional<QString> serverDataNote() const;
    // A time of today as "10:05"; another day's with its date.
    static QString shortTime(const QDateTime &when);

    // A token the person gave for the backend (kept through accessTokens()). Empty: a
    // backend on this machine gets the token its server keeps in the person's
    // configuration folder, any other none.
    void setAccessToken(const QByteArray &token);

    // One load cycle: fetch the snapshot or fall back to the demo data, then check
    // for updates. Never throws. Safe to leave running when the model is destroyed.
    // A load (or check) that another one started after it finishes silently: only the
    // newest one publishes, whatever order they finish in.
    QCoro::Task<> load();
    QCoro::Task<> checkForUpdates();

Q_SIGNALS:
    void snapshotChanged();
    void isLoadingChanged();
    void isOfflineChanged();
    void errorMessageChanged();
    void updateChanged();
    void didCheckUpdatesChanged();
    void didUpdateCheckFailChanged();
    void lastUpdatedChanged();
    void isFetchingChanged();
    void isCheckingForUpdatesChanged();
    void dataTimeChanged();
    void sourceErrorChanged();

private:
    std::optional<APIClient> client(const QByteArray &givenToken) const;
    QNetworkAccessManager *network() const;

    void setSnapshot(const AppSnapshot &snapshot);
    void setIsLoading(bool isLoading);
    void setIsOffline(bool isOffline);
    void setErrorMessage(const std::optional<QString> &errorMessage);
    void setUpdate(const std::optional<AppUpdate> &update);
    void setDidCheckUpdates(bool didCheckUpdates);
    void setDidUpdateCheckFail(bool didUpdateCheckFail);
    void setLastUpdated(const std::optional<QDateTime> &lastUpdated);
    void setIsFetching(bool isFetching);
    void setIsCheckingForUpdates(bool isChecking);
    void setServerState(const std::optional<QDateTime> &dataTime, const std::optional<QString> &sourceError);

    AppServices m_services;
    // The caller's manager may be destroyed before us; null then, never dangling.
    QPointer<QNetworkAccessManager> m_network;
    AppSnapshot m_snapshot;
    bool m_isLoading = false;
    bool m_isOffline = false;
    std::optional<QString> m_errorMessage;
    AppSettings *m_settings;
    std::optional<AppUpdate> m_update;
    bool m_didCheckUpdates = false;
    bool m_didUpdateCheckFail = false;
    std::optional<QDateTime> m_lastUpdated;
    bool m_isFetching = false;
    bool m_isCheckingForUpdates = false;
    std::optional<QString> m_updateCheckError;
    std::optional<QDateTime> m_dataTime;
    std::optional<QString> m_sourceError;
    AccessTokenStore *m_accessTokens;
    // The backend's tag of the snapshot on display and the base address it came from:
    // sent with the next load to that address only.
    QByteArray m_entityTag;
    QUrl m_entityTagBase;
    // Numbers of the most recently started load and update check.
    quint64 m_newestLoad = 0;
    quint64 m_newestUpdateCheck = 0;
};
