#pragma once

#include "AppUpdate.h"
#include "UpdateCheck.h"

#include <QNetworkAccessManager>
#include <QStringView>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

// Is a newer version than the running one available? Stateless; every failure is
// answered with "no update".
class UpdateService
{
public:
    UpdateService() = delete;

    static constexpr std::chrono::milliseconds defaultTimeout { 12000 };

    // The built-in feed address: <feed base>/apps/ostrel/appcast.json.
    static QUrl feedURL();
    // https://<store host>/search?term=Ostrel
    static QUrl fallbackStoreURL();

    // The built-in feed through the shared network manager.
    static QCoro::Task<std::optional<AppUpdate>> check();
    static QCoro::Task<std::optional<AppUpdate>> check(QUrl feedURL, QNetworkAccessManager *network,
                                                       std::chrono::milliseconds timeout = defaultTimeout);

    // The same check, telling a failure apart from "no newer version".
    static QCoro::Task<UpdateCheck> run(QUrl feedURL, QNetworkAccessManager *network,
                                        std::chrono::milliseconds timeout = defaultTimeout);

    static bool isNewer(QStringView candidate, QStringView current);
};
