#pragma once

#include <QByteArray>
#include <QList>
#include <QProcessEnvironment>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

struct ServerOptions;

// Where and how to walk a WebDAV collection. The password is held only here, in memory:
// it is never printed, logged or put into a snapshot.
struct WebDavSettings
{
    static constexpr int defaultMaxDepth = 32;
    static constexpr qint64 defaultMaxEntries = 500'000;
    static constexpr qint64 defaultMaxResponseBytes = 64LL * 1024 * 1024;
    static constexpr int defaultConcurrency = 4;
    static constexpr qint64 defaultMaxRequests = 20'000;
    static constexpr std::chrono::seconds defaultWalkTimeout { 600 };
    static constexpr qint64 defaultMaxPendingBytes = 64LL * 1024 * 1024;

    QUrl url; // the collection, its path ending in '/'
    QString user; // empty: no credentials are sent
    QString password;
    QList<QSslCertificate> extraCertificates; // trusted in addition to the system's
    int maxDepth = defaultMaxDepth; // levels of collections below the top that are listed
    qint64 maxEntries = defaultMaxEntries;
    qint64 maxResponseBytes = defaultMaxResponseBytes;
    int concurrency = defaultConcurrency;
    std::chrono::milliseconds requestTimeout { 30000 }; // without any progress
    std::chrono::milliseconds answerTimeout { 60000 }; // for one whole answer, however it trickles
    std::chrono::milliseconds walkTimeout = defaultWalkTimeout;
    qint64 maxRequests = defaultMaxRequests; // PROPFINDs of one walk, retries included
    qint64 maxPendingBytes = defaultMaxPendingBytes; // collections found but not listed yet

    // The address as it may be shown: never with credentials.
    QString displayUrl() const;

    // Whether a password may go to this address over plain http.
    static bool isLoopbackHost(const QString &host);

    // Checks an address given on the command line; the reason when it cannot be used.
    // `withCredentials`: whether a user name and password would be sent to it.
    static std::optional<QString> addressProblem(const QUrl &url, bool withCredentials);

    // Builds the settings from the command line, the password file or the environment.
    static std::optional<WebDavSettings> fromOptions(const ServerOptions &options,
                                                     const QProcessEnvironment &environment, QString *error);
};
