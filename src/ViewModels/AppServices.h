#pragma once

#include "Services/APIClient.h"
#include "Services/UpdateService.h"

#include <QNetworkAccessManager>
#include <QUrl>

#include <chrono>

// What the view model talks to. The defaults are the built-in ones; tests swap them
// for a loopback server and short timeouts.
struct AppServices
{
    QNetworkAccessManager *network = nullptr; // null: NetworkSession::shared()
    QUrl updateFeedURL = UpdateService::feedURL();
    std::chrono::milliseconds snapshotTimeout = APIClient::defaultTimeout;
    std::chrono::milliseconds snapshotDeadline = APIClient::defaultDeadline;
    qsizetype maxSnapshotBytes = APIClient::defaultMaxBodyBytes;
    std::chrono::milliseconds updateTimeout = UpdateService::defaultTimeout;
    std::chrono::milliseconds updateDeadline = UpdateService::defaultDeadline;
};
