#pragma once

#include "Models/AppSnapshot.h"
#include "Models/FeedItem.h"
#include "Models/Metric.h"
#include "Services/AppUpdate.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

#include <chrono>
#include <optional>

struct AppServices;
QT_FORWARD_DECLARE_CLASS(QNetworkAccessManager)

// What most tests share: where the app's requests go, a private preferences store,
// view model services on the fake network, and record comparisons that print the
// records when they fail.
namespace Fixtures {

using namespace std::chrono_literals;

// The paths the app asks for, written out here so that a change of either shows.
inline const QByteArray snapshotPath = "/api/v1/snapshot";
inline const QByteArray feedPath = "/apps/ostrel/appcast.json";

// Addresses for the fake network; nothing could resolve them, so a request that
// slipped past the fake would fail instead of reaching some real host.
QUrl backendURL();
// The snapshot address below `base` (a base without a trailing slash).
QUrl snapshotURL(const QUrl &base = backendURL());
QUrl feedURL();

// A view model's services that talk to `network` only, with the update feed at
// feedURL().
AppServices servicesOn(QNetworkAccessManager *network, std::chrono::milliseconds snapshotTimeout = 5s,
                       std::chrono::milliseconds updateTimeout = 5s);

// Sets the app's identity on QCoreApplication, as the entry does, and points the
// per-user preferences of this process at `dir`: call it before anything reads them,
// so that a test never touches the preferences of whoever runs it.
void keepSettingsIn(const QTemporaryDir &dir);
// The stored backend address as the app stores it (empty when none is stored).
QString storedBaseURL();
bool hasStoredBaseURL();
void storeBaseURL(const QString &baseURL);
void clearSettings();

// Writes a self-signed certificate for 127.0.0.1 and its EC key into `dir` as cert.pem
// and key.pem, with openssl (scripts/deps installs it). Empty on success, else what went
// wrong.
QString writeLocalCertificate(const QTemporaryDir &dir);

// Runs what is already queued on this thread (posted events, queued calls, zero
// timers) and what those queue in turn, a few rounds deep; it never waits for time
// to pass. For checks that something did not happen in response to an action.
void processQueuedEvents();

} // namespace Fixtures

// The records compare field by field (their own operator==); QCOMPARE prints them
// whole when they differ.
char *toString(const Metric &metric);
char *toString(const FeedItem &item);
char *toString(const AppSnapshot &snapshot);
char *toString(const AppUpdate &update);
char *toString(const std::optional<AppUpdate> &update);
