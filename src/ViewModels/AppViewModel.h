#pragma once

#include "AppServices.h"
#include "Models/AppSnapshot.h"
#include "Services/APIClient.h"
#include "Services/AppSettings.h"
#include "Services/AppUpdate.h"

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
    Q_PROPERTY(std::optional<AppUpdate> update READ update NOTIFY updateChanged)
    Q_PROPERTY(bool didCheckUpdates READ didCheckUpdates NOTIFY didCheckUpdatesChanged)

public:
    explicit AppViewModel(QObject *parent = nullptr);
    explicit AppViewModel(AppServices services, QObject *parent = nullptr);
    ~AppViewModel() override;

    const AppSnapshot &snapshot() const;
    bool isLoading() const;
    bool isOffline() const;
    const std::optional<QString> &errorMessage() const;
    AppSettings *settings() const;
    const std::optional<AppUpdate> &update() const;
    bool didCheckUpdates() const;

    // One load cycle: fetch the snapshot or fall back to the demo data, then check
    // for updates. Never throws. Safe to leave running when the model is destroyed.
    QCoro::Task<> load();
    QCoro::Task<> checkForUpdates();

Q_SIGNALS:
    void snapshotChanged();
    void isLoadingChanged();
    void isOfflineChanged();
    void errorMessageChanged();
    void updateChanged();
    void didCheckUpdatesChanged();

private:
    std::optional<APIClient> client() const;
    QNetworkAccessManager *network() const;

    void setSnapshot(const AppSnapshot &snapshot);
    void setIsLoading(bool isLoading);
    void setIsOffline(bool isOffline);
    void setErrorMessage(const std::optional<QString> &errorMessage);
    void setUpdate(const std::optional<AppUpdate> &update);
    void setDidCheckUpdates(bool didCheckUpdates);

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
};
