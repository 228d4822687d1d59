#include "ServerOptions.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

using namespace Qt::StringLiterals;

namespace {

struct Parser
{
    QCommandLineParser parser;
    QCommandLineOption listen { u"listen"_s, u"Address and port to listen on (default 127.0.0.1:8084)."_s,
                                u"HOST:PORT"_s };
    QCommandLineOption snapshot { u"snapshot"_s,
                                  u"Serve this snapshot document; it is re-read when it changes."_s,
                                  u"FILE"_s };
    QCommandLineOption root { u"root"_s, u"Serve a snapshot built from the files in this folder."_s,
                              u"DIR"_s };
    QCommandLineOption webdav { u"webdav"_s,
                                u"Serve a snapshot built from the files in this WebDAV collection."_s,
                                u"URL"_s };
    QCommandLineOption webdavUser { u"webdav-user"_s, u"With --webdav: the user name to log in with."_s,
                                    u"NAME"_s };
    QCommandLineOption webdavPasswordFile {
        u"webdav-password-file"_s,
        u"With --webdav-user: read the password from this file, which only you may read (chmod 600). "
        u"Without it the password comes from OSTREL_WEBDAV_PASSWORD."_s,
        u"FILE"_s
    };
    QCommandLineOption webdavCa { u"webdav-ca"_s,
                                  u"With --webdav: also trust the certificate authority in this PEM file."_s,
                                  u"FILE"_s };
    QCommandLineOption webdavMaxDepth { u"webdav-max-depth"_s,
                                        u"With --webdav: list collections at most this deep (default 32)."_s,
                                        u"LEVELS"_s };
    QCommandLineOption webdavMaxEntries { u"webdav-max-entries"_s,
                                          u"With --webdav: stop the walk after this many entries (default "
                                          u"500000)."_s,
                                          u"COUNT"_s };
    QCommandLineOption s3 {
        u"s3"_s,
        u"Serve a snapshot built from the objects in S3 buckets at this gateway (keys from "
        u"AWS_ACCESS_KEY_ID/AWS_SECRET_ACCESS_KEY or ~/.aws/credentials)."_s,
        u"URL"_s
    };
    QCommandLineOption s3Bucket {
        u"s3-bucket"_s,
        u"With --s3: walk this bucket (repeatable; default: every bucket the key can "
        u"list)."_s,
        u"NAME"_s
    };
    QCommandLineOption s3Profile { u"s3-profile"_s,
                                   u"With --s3: the profile of ~/.aws/credentials (default AWS_PROFILE or "
                                   u"\"default\")."_s,
                                   u"NAME"_s };
    QCommandLineOption s3Region { u"s3-region"_s,
                                  u"With --s3: the region to sign for (default AWS_REGION or us-east-1)."_s,
                                  u"NAME"_s };
    QCommandLineOption s3VirtualHost {
        u"s3-virtual-host"_s, u"With --s3: address buckets as bucket.host instead of host/bucket."_s
    };
    QCommandLineOption s3Ca { u"s3-ca"_s,
                              u"With --s3: also trust the certificate authority in this PEM file."_s,
                              u"FILE"_s };
    QCommandLineOption s3AllowHttp {
        u"s3-allow-http"_s, u"With --s3: allow plain http to a gateway that is not on this machine."_s
    };
    QCommandLineOption webdavMaxRequests { u"webdav-max-requests"_s,
                                           u"With --webdav: stop the walk after this many requests (default "
                                           u"20000)."_s,
                                           u"COUNT"_s };
    QCommandLineOption webdavWalkTimeout {
        u"webdav-walk-timeout"_s, u"With --webdav: seconds one walk may take in all (default 600)."_s,
        u"SECONDS"_s
    };
    QCommandLineOption appcast { u"appcast"_s,
                                 u"Serve this update feed at /apps/ostrel/appcast.json; without it that path "
                                 u"answers 404."_s,
                                 u"FILE"_s };
    QCommandLineOption requestTimeout { u"request-timeout"_s,
                                        u"Seconds a client has to send its request (default 10)."_s,
                                        u"SECONDS"_s };
    QCommandLineOption rescanInterval {
        u"rescan-interval"_s,
        u"With --root, --webdav or --s3: seconds between two walks at most (default 5)."_s, u"SECONDS"_s
    };
    QCommandLineOption maxListedFiles {
        u"max-listed-files"_s,
        u"With --root, --webdav or --s3: list at most this many files, the newest, in each section (default "
        u"and "
        u"highest 1000000, what the app can show); the counts always cover every file."_s,
        u"COUNT"_s
    };
    QCommandLineOption tokenFile {
        u"token-file"_s,
        u"Read the access token from this file, which only you may read (made with a "
        u"new token when missing; default $XDG_CONFIG_HOME/ostrel/server-token)."_s,
        u"FILE"_s
    };
    QCommandLineOption noToken { u"no-token"_s,
                                 u"Serve the snapshot without an access token: every local user can read it. "
                                 u"Only on a loopback address."_s };
    QCommandLineOption tlsCert { u"tls-cert"_s, u"Serve https with this certificate chain (PEM)."_s,
                                 u"FILE"_s };
    QCommandLineOption tlsKey { u"tls-key"_s,
                                u"With --tls-cert: its private key (PEM), in a file only you may read."_s,
                                u"FILE"_s };
    QCommandLineOption insecureListen {
        u"insecure-listen"_s,
        u"Allow --listen on an address other machines reach without TLS: "
        u"the token and the listing then cross the network in clear text."_s
    };
    QCommandLineOption help { { u"h"_s, u"help"_s }, u"Show this help."_s };
    QCommandLineOption version { u"version"_s, u"Show the version."_s };

    Parser()
    {
        parser.setApplicationDescription(
            u"Serves an Ostrel snapshot (GET /api/v1/snapshot) and, optionally, the update feed.\n"
            u"Give exactly one of --snapshot, --root, --webdav and --s3. The snapshot is served only to\n"
            u"requests with the access token (Authorization: Bearer), kept in a file only you may read;\n"
            u"the server listens on the loopback address unless --listen names another."_s);
        parser.addOptions({ listen,
                            snapshot,
                            root,
                            webdav,
                            webdavUser,
                            webdavPasswordFile,
                            webdavCa,
                            webdavMaxDepth,
                            webdavMaxEntries,
                            webdavMaxRequests,
                            webdavWalkTimeout,
                            s3,
                            s3Bucket,
                            s3Profile,
                            s3Region,
                            s3VirtualHost,
                            s3Ca,
                            s3AllowHttp,
                            appcast,
                            requestTimeout,
                            rescanInterval,
                            maxListedFiles,
                            tokenFile,
                            noToken,
                            tlsCert,
                            tlsKey,
                            insecureListen,
                            help,
                            version });
    }
};

std::optional<std::chrono::milliseconds> seconds(const QString &text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || value <= 0 || value > 24 * 3600)
        return std::nullopt;
    return std::chrono::milliseconds(qint64(value * 1000));
}

bool parseListen(const QString &text, QHostAddress *address, quint16 *port)
{
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon <= 0)
        return false;
    QString host = text.left(colon);
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    else if (host.contains(u':'))
        return false; // an IPv6 address needs brackets: [::1]:8084
    bool ok = false;
    const uint number = QStringView(text).mid(colon + 1).toUInt(&ok);
    if (!ok || number > 65535)
        return false;
    if (host == u"localhost")
        *address = QHostAddress(QHostAddress::LocalHost);
    else if (!address->setAddress(host))
        return false;
    *port = quint16(number);
    return true;
}

} // namespace

std::optional<ServerOptions> ServerOptions::parse(const QStringList &arguments, QString *error)
{
    Parser p;
    if (!p.parser.parse(arguments)) {
        *error = p.parser.errorText();
        return std::nullopt;
    }
    ServerOptions options;
    options.helpRequested = p.parser.isSet(p.help);
    options.versionRequested = p.parser.isSet(p.version);
    if (options.helpRequested || options.versionRequested)
        return options;
    if (const QStringList positional = p.parser.positionalArguments(); !positional.isEmpty()) {
        *error = u"Unexpected argument: %1"_s.arg(positional.constFirst());
        return std::nullopt;
    }
    if (p.parser.isSet(p.listen) && !parseListen(p.parser.value(p.listen), &options.address, &options.port)) {
        *error
            = u"--listen wants an IP address and a port, such as 127.0.0.1:8084 or [::1]:8084, not \"%1\"."_s
                  .arg(p.parser.value(p.listen));
        return std::nullopt;
    }
    options.tokenFile = p.parser.value(p.tokenFile);
    options.noToken = p.parser.isSet(p.noToken);
    options.tlsCertFile = p.parser.value(p.tlsCert);
    options.tlsKeyFile = p.parser.value(p.tlsKey);
    options.insecureListen = p.parser.isSet(p.insecureListen);
    if (options.noToken && p.parser.isSet(p.tokenFile)) {
        *error = u"Give either --token-file or --no-token."_s;
        return std::nullopt;
    }
    if (options.noToken && options.isExposed()) {
        *error = u"--no-token is only for a loopback address: on %1 anyone who can connect would read the "
                 u"listing."_s.arg(options.listenText());
        return std::nullopt;
    }
    if (options.tlsCertFile.isEmpty() != options.tlsKeyFile.isEmpty()) {
        *error = u"--tls-cert and --tls-key go together."_s;
        return std::nullopt;
    }
    if (options.isExposed() && !options.usesTls() && !options.insecureListen) {
        *error = u"%1 can be reached from other machines: serve it with --tls-cert and --tls-key, or give "
                 u"--insecure-listen to send the token and the listing in clear text."_s.arg(
                     options.listenText());
        return std::nullopt;
    }
    options.snapshotFile = p.parser.value(p.snapshot);
    options.rootFolder = p.parser.value(p.root);
    options.appcastFile = p.parser.value(p.appcast);
    const QString webdav = p.parser.value(p.webdav);
    const QString s3 = p.parser.value(p.s3);
    if (int(!options.snapshotFile.isEmpty()) + int(!options.rootFolder.isEmpty()) + int(!webdav.isEmpty())
            + int(!s3.isEmpty())
        != 1) {
        *error = u"Give exactly one of --snapshot FILE, --root DIR, --webdav URL and --s3 URL."_s;
        return std::nullopt;
    }
    for (const QCommandLineOption *option :
         { &p.s3Bucket, &p.s3Profile, &p.s3Region, &p.s3VirtualHost, &p.s3Ca, &p.s3AllowHttp }) {
        if (s3.isEmpty() && p.parser.isSet(*option)) {
            *error = u"--%1 goes with --s3."_s.arg(option->names().constFirst());
            return std::nullopt;
        }
    }
    if (!s3.isEmpty()) {
        options.s3Url = QUrl(s3, QUrl::StrictMode);
        options.s3Buckets = p.parser.values(p.s3Bucket);
        options.s3Profile = p.parser.value(p.s3Profile);
        options.s3Region = p.parser.value(p.s3Region);
        options.s3CaFile = p.parser.value(p.s3Ca);
        options.s3VirtualHost = p.parser.isSet(p.s3VirtualHost);
        options.s3AllowHttp = p.parser.isSet(p.s3AllowHttp);
    }
    for (const QCommandLineOption *option :
         { &p.webdavUser, &p.webdavPasswordFile, &p.webdavCa, &p.webdavMaxDepth, &p.webdavMaxEntries,
           &p.webdavMaxRequests, &p.webdavWalkTimeout }) {
        if (webdav.isEmpty() && p.parser.isSet(*option)) {
            *error = u"--%1 goes with --webdav."_s.arg(option->names().constFirst());
            return std::nullopt;
        }
    }
    if (!webdav.isEmpty()) {
        options.webdavUrl = QUrl(webdav, QUrl::StrictMode);
        options.webdavUser = p.parser.value(p.webdavUser);
        options.webdavPasswordFile = p.parser.value(p.webdavPasswordFile);
        options.webdavCaFile = p.parser.value(p.webdavCa);
        if (p.parser.isSet(p.webdavMaxDepth)) {
            bool ok = false;
            options.webdavMaxDepth = p.parser.value(p.webdavMaxDepth).toInt(&ok);
            if (!ok || options.webdavMaxDepth < 0 || options.webdavMaxDepth > 1000) {
                *error = u"--webdav-max-depth wants a number of levels from 0 to 1000."_s;
                return std::nullopt;
            }
        }
        if (p.parser.isSet(p.webdavMaxEntries)) {
            bool ok = false;
            options.webdavMaxEntries = p.parser.value(p.webdavMaxEntries).toLongLong(&ok);
            if (!ok || options.webdavMaxEntries < 1) {
                *error = u"--webdav-max-entries wants a positive number."_s;
                return std::nullopt;
            }
        }
        if (p.parser.isSet(p.webdavMaxRequests)) {
            bool ok = false;
            options.webdavMaxRequests = p.parser.value(p.webdavMaxRequests).toLongLong(&ok);
            if (!ok || options.webdavMaxRequests < 1) {
                *error = u"--webdav-max-requests wants a positive number."_s;
                return std::nullopt;
            }
        }
    }
    if (p.parser.isSet(p.maxListedFiles)) {
        if (!options.snapshotFile.isEmpty()) {
            *error = u"--max-listed-files goes with --root or --webdav."_s;
            return std::nullopt;
        }
        bool ok = false;
        const qint64 count = p.parser.value(p.maxListedFiles).toLongLong(&ok);
        if (!ok || count < 1 || count > 1'000'000) {
            *error = u"--max-listed-files wants a number from 1 to 1000000, not \"%1\"."_s.arg(
                p.parser.value(p.maxListedFiles));
            return std::nullopt;
        }
        options.maxListedFiles = int(count);
    }
    for (auto [option, target] : { std::pair { &p.requestTimeout, &options.requestTimeout },
                                   std::pair { &p.rescanInterval, &options.rescanInterval },
                                   std::pair { &p.webdavWalkTimeout, &options.webdavWalkTimeout } }) {
        if (!p.parser.isSet(*option))
            continue;
        const auto value = seconds(p.parser.value(*option));
        if (!value) {
            *error = u"--%1 wants a number of seconds, not \"%2\"."_s.arg(option->names().constFirst(),
                                                                          p.parser.value(*option));
            return std::nullopt;
        }
        *target = *value;
    }
    return options;
}

QString ServerOptions::usage()
{
    Parser p;
    return p.parser.helpText();
}

QString ServerOptions::listenText() const
{
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
        ? u"[%1]"_s.arg(address.toString())
        : address.toString();
    return u"%1:%2"_s.arg(host).arg(port);
}

bool ServerOptions::usesTls() const
{
    return !tlsCertFile.isEmpty();
}

bool ServerOptions::isExposed() const
{
    return !address.isLoopback();
}
