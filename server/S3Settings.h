#pragma once

#include <QByteArray>
#include <QList>
#include <QProcessEnvironment>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <optional>

struct ServerOptions;

// Where and how to walk S3 buckets. The secret key is held only here, in memory: it is
// never printed, logged or put into a snapshot.
struct S3Settings
{
    static constexpr qint64 defaultMaxEntries = 2'000'000;
    static constexpr qint64 defaultMaxResponseBytes = 64LL * 1024 * 1024;
    static constexpr int defaultConcurrency = 4;

    QUrl endpoint; // the gateway, its path ending in '/'
    QStringList buckets; // empty: every bucket the key can list
    QByteArray accessKeyId;
    QByteArray secretAccessKey;
    QByteArray sessionToken;
    QByteArray region = QByteArrayLiteral("us-east-1");
    bool virtualHost = false; // bucket.host instead of host/bucket
    QList<QSslCertificate> extraCertificates; // trusted in addition to the system's
    qint64 maxEntries = defaultMaxEntries;
    qint64 maxResponseBytes = defaultMaxResponseBytes;
    int concurrency = defaultConcurrency; // buckets listed at once
    std::chrono::milliseconds requestTimeout { 30000 }; // without any progress
    std::chrono::milliseconds walkTimeout { 600000 };
    // Added to this machine's clock when signing; only tests set it, to play a wrong clock.
    std::chrono::seconds clockOffset { 0 };

    QString displayUrl() const;

    // Checks the gateway's address; the reason when it cannot be used. Plain http goes only
    // to loopback unless `allowHttp`.
    static std::optional<QString> addressProblem(const QUrl &url, bool allowHttp);

    // Reads the keys the way S3 tools do: AWS_ACCESS_KEY_ID / AWS_SECRET_ACCESS_KEY /
    // AWS_SESSION_TOKEN, else the shared credentials file (AWS_SHARED_CREDENTIALS_FILE or
    // ~/.aws/credentials), profile `profile`, AWS_PROFILE or "default". The file is refused
    // when others may read it.
    static std::optional<QString> loadCredentials(S3Settings *settings, const QString &profile,
                                                  const QProcessEnvironment &environment);

    // Builds the settings from the command line and the environment.
    static std::optional<S3Settings> fromOptions(const ServerOptions &options,
                                                 const QProcessEnvironment &environment, QString *error);
};
