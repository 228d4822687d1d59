#pragma once

#include "WebDavSettings.h"

#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <optional>

// The command line of ostrel-server.
struct ServerOptions
{
    QHostAddress address { QHostAddress::LocalHost };
    quint16 port = 8084;
    QString snapshotFile;
    QString rootFolder;
    QString appcastFile;
    QUrl webdavUrl; // empty unless --webdav
    QString webdavUser;
    QString webdavPasswordFile;
    QString webdavCaFile;
    int webdavMaxDepth = 32;
    qint64 webdavMaxEntries = 500'000;
    QUrl s3Url; // empty unless --s3
    QStringList s3Buckets;
    QString s3Profile;
    QString s3Region;
    QString s3CaFile;
    bool s3VirtualHost = false;
    bool s3AllowHttp = false;
    qint64 webdavMaxRequests = WebDavSettings::defaultMaxRequests;
    std::chrono::milliseconds webdavWalkTimeout = WebDavSettings::defaultWalkTimeout;
    std::chrono::milliseconds requestTimeout { 10000 };
    std::chrono::milliseconds rescanInterval { 5000 };
    int maxListedFiles = 1'000'000;
    QString tokenFile; // empty: the default place
    bool noToken = false;
    QString tlsCertFile;
    QString tlsKeyFile;
    bool insecureListen = false;
    QString configFile; // the settings file that was read; empty when none
    bool helpRequested = false;
    bool versionRequested = false;

    // `arguments` includes the program name first. The settings file named by --config, else
    // `defaultConfigFile` when it exists, gives what the command line does not. Returns
    // nothing and sets `error` when the line or the file cannot be used.
    static std::optional<ServerOptions> parse(const QStringList &arguments, QString *error,
                                              const QString &defaultConfigFile = defaultConfigPath());
    // $XDG_CONFIG_HOME/ostrel/server.conf (~/.config when the variable is unset).
    static QString defaultConfigPath();
    static QString usage();

    // "127.0.0.1:8084", "[::1]:8084"
    QString listenText() const;
    // Whether other machines could reach the server.
    bool isExposed() const;
    bool usesTls() const;
};
