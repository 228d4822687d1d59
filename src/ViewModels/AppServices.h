#pragma once

#include "Services/AccessTokenStore.h"
#include "Services/APIClient.h"
#include "Services/AppIdentity.h"
#include "Services/UpdateService.h"

#include <QNetworkAccessManager>
#include <QString>
#include <QUrl>

#include <chrono>

// What the view model talks to, and the version it runs as. The defaults are the
// built-in ones (the version as the entry set it on QCoreApplication); tests swap them
// for a loopback server and short timeouts.
struct AppServices
{
    QNetworkAccessManager *network = nullptr; // null: NetworkSession::shared()
    QUrl updateFeedURL = UpdateService::feedURL();
    // The running version, which the update feed is compared with.
    QString currentVersion = AppIdentity::version();
    std::chrono::milliseconds snapshotTimeout = APIClient::defaultTimeout;
    std::chrono::milliseconds snapshotDeadline = APIClient::defaultDeadline;
    qsizetype maxSnapshotBytes = APIClient::defaultMaxBodyBytes;
    std::chrono::milliseconds updateTimeout = UpdateService::defaultTimeout;
    std::chrono::milliseconds updateDeadline = UpdateService::defaultDeadline;
    // Where a server on this machine keeps its access token; empty: the standard place
    // (LocalServerToken::defaultPath()), looked up at each load.
    QString serverTokenFile;
    // The keyring entry that holds the person's access token; empty: no keyring (the
    // token given is kept in memory only).
    QString keyringService = AccessTokenStore::defaultService();
    // When the keyring is first read: at once, or when the first load asks for the token.
    AccessTokenStore::FirstRead keyringFirstRead = AccessTokenStore::FirstRead::atOnce;
};
