#include "AppViewModel.h"

#include "DemoData.h"
#include "Models/LocalizedError.h"
#include "Services/APIClientError.h"
#include "Services/BaseAddress.h"
#include "Services/LocalServerToken.h"
#include "Services/Logging.h"
#include "Services/NetworkSession.h"

#include <QLocale>
#include <QUrl>

using namespace Qt::StringLiterals;

#include <exception>
#include <utility>

// Lifetime of the load cycle: load() and checkForUpdates() are coroutines that outlive
// their caller's stack and may outlive the model itself (a window closed during a
// load). Before the first suspension they hold `this` legitimately; after every
// co_await they first check a QPointer to the model and return without touching it
// once it is gone. The request they wait for still finishes (it belongs to the network
// manager, not to the model), so the coroutine always runs to its end and frees its
// frame. The client lives in the coroutine frame, never in the model.
//
// Superseded work: loads and update checks may overlap (a second "Reconnect" while the
// first address still hangs). Each takes a number when it starts; when its wait ends
// it publishes only if no newer one has started since. Otherwise a slow, older answer
// would overwrite the state of the address the person chose last.

AppViewModel::AppViewModel(QObject *parent)
    : AppViewModel(AppServices {}, parent)
{ }

AppViewModel::AppViewModel(AppServices services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_network(m_services.network)
    , m_snapshot(AppSnapshot::empty())
    , m_settings(new AppSettings(this))
    , m_accessTokens(new AccessTokenStore(m_services.keyringService, this,
                                          AccessTokenStore::defaultReadTimeout, m_services.keyringFirstRead))
{ }

AppViewModel::~AppViewModel() = default;

const AppSnapshot &AppViewModel::snapshot() const
{
    return m_snapshot;
}

bool AppViewModel::isLoading() const
{
    return m_isLoading;
}

bool AppViewModel::isOffline() const
{
    return m_isOffline;
}

const std::optional<QString> &AppViewModel::errorMessage() const
{
    return m_errorMessage;
}

AppSettings *AppViewModel::settings() const
{
    return m_settings;
}

const std::optional<AppUpdate> &AppViewModel::update() const
{
    return m_update;
}

bool AppViewModel::didCheckUpdates() const
{
    return m_didCheckUpdates;
}

bool AppViewModel::didUpdateCheckFail() const
{
    return m_didUpdateCheckFail;
}

const std::optional<QDateTime> &AppViewModel::lastUpdated() const
{
    return m_lastUpdated;
}

const QString &AppViewModel::currentVersion() const
{
    return m_services.currentVersion;
}

bool AppViewModel::isFetching() const
{
    return m_isFetching;
}

bool AppViewModel::isCheckingForUpdates() const
{
    return m_isCheckingForUpdates;
}

const std::optional<QString> &AppViewModel::updateCheckError() const
{
    return m_updateCheckError;
}

const std::optional<QDateTime> &AppViewModel::dataTime() const
{
    return m_dataTime;
}

const std::optional<QString> &AppViewModel::sourceError() const
{
    return m_sourceError;
}

std::optional<QString> AppViewModel::serverDataNote() const
{
    if (m_isOffline)
        return std::nullopt;
    // A backend serves the snapshot it made at its last look; a minute is how long such
    // a look may take on a large folder and still count as now.
    constexpr qint64 currentWithinSeconds = 60;
    const bool older
        = m_dataTime && m_lastUpdated && m_dataTime->secsTo(*m_lastUpdated) >= currentWithinSeconds;
    if (!older && !m_sourceError)
        return std::nullopt;
    QStringList parts;
    if (m_dataTime)
        //: %1 is when the server made the data shown, e.g. 10:05.
        parts << tr("Data from %1").arg(shortTime(*m_dataTime));
    if (m_sourceError)
        parts << *m_sourceError;
    return parts.join(u" \u00B7 "_s);
}

QString AppViewModel::shortTime(const QDateTime &when)
{
    const QDateTime local = when.toLocalTime();
    const QLocale locale;
    if (local.date() == QDate::currentDate())
        return locale.toString(local.time(), QLocale::ShortFormat);
    return locale.toString(local, QLocale::ShortFormat);
}

void AppViewModel::setAccessToken(const QByteArray &token)
{
    m_accessTokens->setToken(token);
}

AccessTokenStore *AppViewModel::accessTokens() const
{
    return m_accessTokens;
}

QNetworkAccessManager *AppViewModel::network() const
{
    // A manager handed in by the caller stays ours to use even after it is gone (null
    // then, and the request fails); only "none given" means the shared one.
    if (m_services.network)
        return m_network;
    return NetworkSession::shared();
}

std::optional<APIClient> AppViewModel::client(const QByteArray &givenToken) const
{
    const std::optional<QUrl> parsed = BaseAddress::parse(m_settings->baseURL());
    if (!parsed)
        return std::nullopt;
    const QUrl &url = *parsed;
    APIClient apiClient(url, network(), m_services.snapshotTimeout, m_services.snapshotDeadline,
                        m_services.maxSnapshotBytes);
    QByteArray token = givenToken;
    // Read at each load: the server may have made its token since the last one.
    if (token.isEmpty() && LocalServerToken::isLoopback(url)) {
        const QString path = m_services.serverTokenFile.isEmpty() ? LocalServerToken::defaultPath()
                                                                  : m_services.serverTokenFile;
        token = LocalServerToken::read(path).value_or(QByteArray());
    }
    apiClient.setAccessToken(token);
    return apiClient;
}

QCoro::Task<> AppViewModel::load()
{
    const QPointer<AppViewModel> self(this);
    const quint64 thisLoad = ++m_newestLoad;

    setIsLoading(true);
    setIsFetching(true);
    setErrorMessage(std::nullopt);

    // The keyring's first read may still be on its way at the window's first load.
    const QByteArray givenToken = co_await m_accessTokens->currentToken();
    if (!self || thisLoad != m_newestLoad)
        co_return;

    std::optional<SnapshotAnswer> received;
    QUrl base;
    QString failure;
    if (std::optional<APIClient> apiClient = client(givenToken)) {
        base = apiClient->baseURL();
        // Only the backend's own document is worth asking about again, and only of the
        // address it came from.
        const QByteArray entityTag = !m_isOffline && base == m_entityTagBase ? m_entityTag : QByteArray();
        try {
            received = co_await apiClient->fetchSnapshotIfChanged(entityTag);
        } catch (const LocalizedError &error) {
            failure = error.localizedDescription();
        } catch (const std::exception &error) {
            failure = QString::fromUtf8(error.what());
        }
        if (!self || thisLoad != m_newestLoad)
            co_return;
    } else {
        failure = APIClientError::invalidBaseURL().localizedDescription();
    }

    if (received) {
        if (received->snapshot) {
            setSnapshot(*received->snapshot);
            setIsOffline(false);
        }
        // Unchanged: the document on display is the one the backend still has, and
        // nothing of it is published again.
        m_entityTag = received->entityTag;
        m_entityTagBase = base;
        setServerState(received->lastModified   ? received->lastModified
                           : received->snapshot ? std::nullopt
                                                : m_dataTime,
                       received->sourceError);
        setLastUpdated(QDateTime::currentDateTime());
    } else {
        qCDebug(lcNetwork).noquote() << "showing sample data:" << failure;
        m_entityTag.clear();
        m_entityTagBase.clear();
        setSnapshot(DemoData::snapshot());
        setIsOffline(true);
        setErrorMessage(failure);
        setServerState(std::nullopt, std::nullopt);
    }
    // The outcome is known: the status says so while the update check runs.
    setIsFetching(false);

    co_await checkForUpdates();
    // A newer load has started meanwhile: it ends the loading state when it is done.
    if (!self || thisLoad != m_newestLoad)
        co_return;

    setIsLoading(false);
}

QCoro::Task<> AppViewModel::checkForUpdates()
{
    const QPointer<AppViewModel> self(this);
    const quint64 thisCheck = ++m_newestUpdateCheck;

    setIsCheckingForUpdates(true);
    const UpdateCheck result
        = co_await UpdateService::run(m_services.updateFeedURL, m_services.currentVersion, network(),
                                      m_services.updateTimeout, m_services.updateDeadline);
    if (!self || thisCheck != m_newestUpdateCheck)
        co_return;

    // The banner shows what the latest check found; a check that failed found nothing, and
    // its reason is kept for the tooltip.
    setUpdate(result.update);
    m_updateCheckError = result.failure;
    setDidUpdateCheckFail(result.failure.has_value());
    setDidCheckUpdates(true);
    setIsCheckingForUpdates(false);
}

void AppViewModel::setSnapshot(const AppSnapshot &snapshot)
{
    m_snapshot = snapshot;
    Q_EMIT snapshotChanged();
}

void AppViewModel::setIsLoading(bool isLoading)
{
    m_isLoading = isLoading;
    Q_EMIT isLoadingChanged();
}

void AppViewModel::setIsOffline(bool isOffline)
{
    m_isOffline = isOffline;
    Q_EMIT isOfflineChanged();
}

void AppViewModel::setErrorMessage(const std::optional<QString> &errorMessage)
{
    m_errorMessage = errorMessage;
    Q_EMIT errorMessageChanged();
}

void AppViewModel::setUpdate(const std::optional<AppUpdate> &update)
{
    m_update = update;
    Q_EMIT updateChanged();
}

void AppViewModel::setDidCheckUpdates(bool didCheckUpdates)
{
    m_didCheckUpdates = didCheckUpdates;
    Q_EMIT didCheckUpdatesChanged();
}

void AppViewModel::setDidUpdateCheckFail(bool didUpdateCheckFail)
{
    m_didUpdateCheckFail = didUpdateCheckFail;
    Q_EMIT didUpdateCheckFailChanged();
}

void AppViewModel::setLastUpdated(const std::optional<QDateTime> &lastUpdated)
{
    m_lastUpdated = lastUpdated;
    Q_EMIT lastUpdatedChanged();
}

void AppViewModel::setIsFetching(bool isFetching)
{
    if (m_isFetching == isFetching)
        return;
    m_isFetching = isFetching;
    Q_EMIT isFetchingChanged();
}

void AppViewModel::setIsCheckingForUpdates(bool isChecking)
{
    if (m_isCheckingForUpdates == isChecking)
        return;
    m_isCheckingForUpdates = isChecking;
    Q_EMIT isCheckingForUpdatesChanged();
}

void AppViewModel::setServerState(const std::optional<QDateTime> &dataTime,
                                  const std::optional<QString> &sourceError)
{
    // Announced only when they change: an unchanged reload says nothing new.
    if (m_dataTime != dataTime) {
        m_dataTime = dataTime;
        Q_EMIT dataTimeChanged();
    }
    if (m_sourceError != sourceError) {
        m_sourceError = sourceError;
        Q_EMIT sourceErrorChanged();
    }
}
