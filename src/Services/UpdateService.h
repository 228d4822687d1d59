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

    // The idle timeout of the feed request.
    static constexpr std::chrono::milliseconds defaultTimeout { 12000 };
    // The whole feed, however steadily it trickles in. A load waits for its update check,
    // so a feed host that holds the request open must not hold "Reloading…" with it.
    static constexpr std::chrono::milliseconds defaultDeadline { 30000 };
    // The feed is a version, a few lines of notes and two addresses: a few hundred bytes.
    // Anything near a megabyte is not a feed, and is cut off rather than held and decoded.
    static constexpr qsizetype maxFeedBytes = qsizetype(1024) * 1024;

    // The built-in feed address: <feed base>/apps/ostrel/appcast.json.
    static QUrl feedURL();
    // https://<store host>/search?term=<the app's name>
    static QUrl fallbackStoreURL();

    // An update is a feed version newer than `currentVersion`.
    static QCoro::Task<std::optional<AppUpdate>> check(QUrl feedURL, QString currentVersion,
                                                       QNetworkAccessManager *network,
                                                       std::chrono::milliseconds timeout = defaultTimeout,
                                                       std::chrono::milliseconds deadline = defaultDeadline);

    // The same check, telling a failure apart from "no newer version".
    static QCoro::Task<UpdateCheck> run(QUrl feedURL, QString currentVersion, QNetworkAccessManager *network,
                                        std::chrono::milliseconds timeout = defaultTimeout,
                                        std::chrono::milliseconds deadline = defaultDeadline);

    static bool isNewer(QStringView candidate, QStringView current);
};
