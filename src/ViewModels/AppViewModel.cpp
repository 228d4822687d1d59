#include "AppViewModel.h"

#include "DemoData.h"
#include "Models/LocalizedError.h"
#include "Services/APIClientError.h"
#include "Services/Logging.h"
#include "Services/NetworkSession.h"

#include <QUrl>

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

QNetworkAccessManager *AppViewModel::network() const
{
    // A manager handed in by the caller stays ours to use even after it is gone (null
    // then, and the request fails); only "none given" means the shared one.
    if (m_services.network)
        return m_network;
    return NetworkSession::shared();
}

std::optional<APIClient> AppViewModel::client() const
{
    // QString::trimmed() strips every QChar::isSpace() character: ASCII white space and
    // line breaks, NEL, no-break space and the Unicode space, line and paragraph
    // separators.
    const QString text = m_settings->baseURL().trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // Strict: inner spaces and characters a URL may not hold give no address at all
    // instead of a silently repaired one.
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() && !text.contains(QLatin1String("://"))) {
        // "127.0.0.1:8084" or "[::1]:8084": a host and a port typed without a scheme,
        // which QUrl refuses as a relative path holding a colon. Read as the host and
        // port they are, they make an address whose request then says what is missing
        // (the scheme), which helps more than calling the address invalid.
        const QUrl hostAndPort(QLatin1String("//") + text, QUrl::StrictMode);
        if (hostAndPort.isValid() && !hostAndPort.host().isEmpty())
            url = hostAndPort;
    }
    if (!url.isValid())
        return std::nullopt;
    return APIClient(url, network(), m_services.snapshotTimeout, m_services.snapshotDeadline,
                     m_services.maxSnapshotBytes);
}

QCoro::Task<> AppViewModel::load()
{
    const QPointer<AppViewModel> self(this);
    const quint64 thisLoad = ++m_newestLoad;

    setIsLoading(true);
    setErrorMessage(std::nullopt);

    std::optional<AppSnapshot> received;
    QString failure;
    if (std::optional<APIClient> apiClient = client()) {
        try {
            received = co_await apiClient->fetchSnapshot();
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
        setSnapshot(*received);
        setIsOffline(false);
        setLastUpdated(QDateTime::currentDateTime());
    } else {
        qCDebug(lcNetwork).noquote() << "showing sample data:" << failure;
        setSnapshot(DemoData::snapshot());
        setIsOffline(true);
        setErrorMessage(failure);
    }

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

    const UpdateCheck result
        = co_await UpdateService::run(m_services.updateFeedURL, m_services.currentVersion, network(),
                                      m_services.updateTimeout, m_services.updateDeadline);
    if (!self || thisCheck != m_newestUpdateCheck)
        co_return;

    setUpdate(result.update);
    setDidUpdateCheckFail(result.failure.has_value());
    setDidCheckUpdates(true);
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
