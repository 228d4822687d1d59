/*
 * Turns the command line and an optional settings file into one checked ServerOptions, or into a
 * reason for refusing. parse first reads the command line alone to learn which file to open and
 * which of its keys are overridden, then rewrites the remaining file entries as long options, puts
 * them before the command line's own arguments and parses the joined list again. The checks on
 * values then run on that joined result, so a setting obeys the same rules wherever it came from.
 * One table of options, Parser, drives the command line, the keys a file may use and the help
 * text.
 */
#include "ServerOptions.h"

#include "Models/HttpWire.h"
#include "Models/ServerPaths.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// Far more than any settings file; a larger file is not one.
constexpr qint64 maxSettingsFileBytes = qint64(64) * 1024;

// The option table. An option without a value name is a switch, and the value names FILE and DIR
// mark the options whose values readSettingsFile treats as paths, so they are more than help text.
// The defaults quoted in the descriptions are only words: no default is registered here, and parse
// leaves the numeric members of ServerOptions as they were initialised when their option is
// absent.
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
                                 u"Serve this update feed at %1; without it that path answers 404."_s.arg(
                                     QLatin1StringView(ServerPaths::updateFeed)),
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
    QCommandLineOption config {
        u"config"_s,
        u"Read settings from this file instead of $XDG_CONFIG_HOME/ostrel/server.conf "
        u"(key=value lines, the long options without their dashes; the command line "
        u"wins)."_s,
        u"FILE"_s
    };
    QCommandLineOption help { { u"h"_s, u"help"_s }, u"Show this help."_s };
    QCommandLineOption version { u"version"_s, u"Show the version."_s };

    // settable holds pointers to this object's own members, so a copy would point into the object
    // it was copied from.
    Parser(const Parser &) = delete;
    Parser &operator=(const Parser &) = delete;
    Parser()
    {
        parser.setApplicationDescription(
            u"Serves an Ostrel snapshot (GET %1) and, optionally, the update feed.\n"
            u"Give exactly one of --snapshot, --root, --webdav and --s3. The snapshot is served only to\n"
            u"requests with the access token (Authorization: Bearer), kept in a file only you may read;\n"
            u"the server listens on the loopback address unless --listen names another."_s.arg(
                QLatin1StringView(ServerPaths::snapshot)));
        // Both the command line and the settings file depend on this list: a new option left out
        // of it is unknown to the parser as well as to settableOption.
        settable = { &listen,
                     &snapshot,
                     &root,
                     &webdav,
                     &webdavUser,
                     &webdavPasswordFile,
                     &webdavCa,
                     &webdavMaxDepth,
                     &webdavMaxEntries,
                     &webdavMaxRequests,
                     &webdavWalkTimeout,
                     &s3,
                     &s3Bucket,
                     &s3Profile,
                     &s3Region,
                     &s3VirtualHost,
                     &s3Ca,
                     &s3AllowHttp,
                     &appcast,
                     &requestTimeout,
                     &rescanInterval,
                     &maxListedFiles,
                     &tokenFile,
                     &noToken,
                     &tlsCert,
                     &tlsKey,
                     &insecureListen };
        QList<QCommandLineOption> all;
        for (const QCommandLineOption *option : std::as_const(settable))
            all << *option;
        all << config << help << version;
        parser.addOptions(all);
    }

    // The options a settings file may give: all but --config, --help and --version.
    QList<const QCommandLineOption *> settable;

    // Returns a pointer into this Parser, which lets readSettingsFile recognise s3Bucket by its
    // address; it is null for an unknown name and for config, help and version.
    const QCommandLineOption *settableOption(const QString &name) const
    {
        for (const QCommandLineOption *option : std::as_const(settable))
            if (option->names().contains(name))
                return option;
        return nullptr;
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

// Splits at the last colon, so "[::1]:8084" gives the host "::1", once its brackets are gone, and
// the port 8084. Returns false for a missing host or port; *port is written only on success.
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
    // toUInt accepts more than a port can hold, so the range is checked before the cast to
    // quint16, which would turn 65536 into 0.
    if (!ok || number > 65535)
        return false;
    if (host == u"localhost")
        *address = QHostAddress(QHostAddress::LocalHost);
    else if (!address->setAddress(host))
        return false;
    *port = quint16(number);
    return true;
}

// A line of the settings file that gives an option.
struct FileEntry
{
    QString key;
    QString value;
    int line = 0;
};

// Keys that would keep a secret in the settings file, which is not made to be one.
bool isSecretKey(const QString &key)
{
    // webdav-password-file passes because it names a file rather than holding the password, and
    // token-file passes because only the exact key token is matched.
    return key == u"token" || key.contains(u"secret") || key.contains(u"access-key")
        || (key.contains(u"password") && !key.endsWith(u"-file"));
}

// What to serve and how to walk it: when the command line names a source, none of these
// come from the file, so that `--root DIR` replaces a file's `webdav=` and its companions.
bool isSourceKey(const QString &key)
{
    // listen, appcast, request-timeout and the token and TLS keys are absent, so naming a source
    // on the command line does not drop them.
    return key == u"snapshot" || key == u"root" || key == u"webdav" || key == u"s3"
        || key.startsWith(u"webdav-") || key.startsWith(u"s3-") || key == u"max-listed-files"
        || key == u"rescan-interval";
}

// Reads `key=value` lines: keys are the long options without their dashes, switches take
// true or false, `#` starts a comment line. Paths must be absolute or start with "~/".
std::optional<QList<FileEntry>> readSettingsFile(const Parser &p, const QString &path, QString *error)
{
    struct stat status
    {
    };
    // A write bit for group or others refuses the file, so mode 0664 is rejected and 0644 passes.
    // A stat that fails is not an error here: it is left for the open below to report.
    if (::stat(QFile::encodeName(path).constData(), &status) == 0 && (status.st_mode & (S_IWGRP | S_IWOTH))) {
        *error
            = u"the settings file %1 can be changed by other users (mode %2); make it yours alone with "
              u"chmod go-w %1"_s.arg(path, QString::number(status.st_mode & 0777, 8).rightJustified(4, u'0'));
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = u"cannot read the settings file %1: %2"_s.arg(path, file.errorString());
        return std::nullopt;
    }
    if (file.size() > maxSettingsFileBytes) {
        *error = u"the settings file %1 is larger than %2 bytes"_s.arg(path).arg(maxSettingsFileBytes);
        return std::nullopt;
    }
    QList<FileEntry> entries;
    QHash<QString, int> given;
    int number = 0;
    while (!file.atEnd()) {
        // Counted before blank and comment lines are skipped, so the number in a message is the
        // one an editor shows.
        ++number;
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const auto refuse = [&](const QString &text) {
            *error = u"%1:%2: %3"_s.arg(path).arg(number).arg(text);
            return std::nullopt;
        };
        // Only the first equals sign splits, so a value may hold others: "root=/srv/a=b" gives the
        // key root and the value /srv/a=b.
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0)
            return refuse(u"\"%1\" is not a key=value line"_s.arg(line));
        const QString key = line.left(equals).trimmed();
        QString value = line.mid(equals + 1).trimmed();
        // Tested before the lookup, since a key such as token is no option and would otherwise get
        // the plain unknown-key message instead of being told where the secret belongs.
        if (isSecretKey(key)) {
            return refuse(u"%1 would keep a secret in this file: name a file only you may read with "
                          u"webdav-password-file= for a WebDAV password, keep S3 keys in ~/.aws/credentials, "
                          u"and the access token in its own file (token-file=)"_s.arg(key));
        }
        const QCommandLineOption *option = p.settableOption(key);
        if (!option)
            return refuse(u"unknown key \"%1\" (the keys are the long options of --help without "
                          u"their dashes)"_s.arg(key));
        // Only s3-bucket may appear twice. Comparing addresses works because settableOption
        // returned a member of this same p.
        if (given.contains(key) && option != &p.s3Bucket)
            return refuse(u"%1 is already given on line %2"_s.arg(key).arg(given.value(key)));
        given.insert(key, number);
        // An empty value name means a switch, which must be spelt true or false here although the
        // command line gives it no value.
        if (option->valueName().isEmpty()) {
            if (value != u"true" && value != u"false")
                return refuse(u"%1 is a switch: write %1=true or %1=false, not \"%2\""_s.arg(key, value));
        } else if (value.isEmpty()) {
            return refuse(u"%1 wants a value"_s.arg(key));
        } else if (option->valueName() == u"FILE" || option->valueName() == u"DIR") {
            // mid(1) keeps the slash: "~/notes" becomes the home folder followed by "/notes". A
            // form such as "~name/notes" is not expanded and fails the next test.
            if (value.startsWith(u"~/"))
                value = QDir::homePath() + value.mid(1);
            // A relative path would depend on the folder the server was started in.
            if (!QDir::isAbsolutePath(value))
                return refuse(
                    u"%1 wants an absolute path or one starting with ~/, not \"%2\""_s.arg(key, value));
        }
        entries.append({ key, value, number });
    }
    return entries;
}

} // namespace

// A relative XDG_CONFIG_HOME counts as unset, and both cases fall back to .config in the home
// folder, which gives ~/.config/ostrel/server.conf. The file need not exist.
QString ServerOptions::defaultConfigPath()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + u"/.config"_s;
    return config + u"/ostrel/server.conf"_s;
}

// Returns nullopt with *error set at the first rule broken. A file named with --config must be
// readable, while defaultConfigFile is skipped when it is empty or does not exist. The order of
// the checks matters: the address is set before isExposed is asked, and the number of sources is
// settled before the options that belong to one.
std::optional<ServerOptions> ServerOptions::parse(const QStringList &arguments, QString *error,
                                                  const QString &defaultConfigFile)
{
    // The command line alone first: it says which file to read, and what of it it replaces.
    Parser line;
    if (!line.parser.parse(arguments)) {
        *error = line.parser.errorText();
        return std::nullopt;
    }
    ServerOptions options;
    options.helpRequested = line.parser.isSet(line.help);
    options.versionRequested = line.parser.isSet(line.version);
    // Answered before the settings file is opened, so a broken one cannot keep the help from being
    // shown.
    if (options.helpRequested || options.versionRequested)
        return options;
    if (const QStringList positional = line.parser.positionalArguments(); !positional.isEmpty()) {
        *error = u"Unexpected argument: %1"_s.arg(positional.constFirst());
        return std::nullopt;
    }

    const QString settingsPath
        = line.parser.isSet(line.config) ? line.parser.value(line.config) : defaultConfigFile;
    // QCommandLineParser skips the first argument as the program name; value(0) supplies an empty
    // one if the list is empty.
    QStringList combined { arguments.value(0) };
    QHash<QString, int> fileLines; // the options the file gives, and their (first) lines
    if (line.parser.isSet(line.config) || (!settingsPath.isEmpty() && QFileInfo::exists(settingsPath))) {
        const auto entries = readSettingsFile(line, settingsPath, error);
        if (!entries)
            return std::nullopt;
        options.configFile = settingsPath;
        const auto lineSetsAnyOf = [&](std::initializer_list<const QCommandLineOption *> group) {
            return std::any_of(group.begin(), group.end(),
                               [&](const QCommandLineOption *option) { return line.parser.isSet(*option); });
        };
        // Naming one member of a group on the command line drops the file's whole group. With
        // --no-token, a token-file entry is ignored rather than reported as a conflict; with
        // --tls-cert alone, the file's tls-key is ignored too, so the key has to be given on the
        // command line as well.
        const bool lineNamesSource = lineSetsAnyOf({ &line.snapshot, &line.root, &line.webdav, &line.s3 });
        const bool lineNamesToken = lineSetsAnyOf({ &line.tokenFile, &line.noToken });
        const bool lineNamesTls = lineSetsAnyOf({ &line.tlsCert, &line.tlsKey });
        for (const FileEntry &entry : std::as_const(*entries)) {
            // Replaced entries are left out rather than just placed earlier, because buckets add
            // up: with s3-bucket=a in the file and --s3-bucket b, keeping both would put a and b
            // in the list.
            if (line.parser.isSet(entry.key) || (lineNamesSource && isSourceKey(entry.key))
                || (lineNamesToken && (entry.key == u"token-file" || entry.key == u"no-token"))
                || (lineNamesTls && entry.key.startsWith(u"tls-")))
                continue;
            // The pointer cannot be null, because readSettingsFile refused unknown keys. A switch
            // set to false adds nothing, which equals leaving it out.
            if (line.settableOption(entry.key)->valueName().isEmpty()) {
                if (entry.value != u"true")
                    continue;
                combined << u"--"_s + entry.key;
            } else {
                combined << u"--%1=%2"_s.arg(entry.key, entry.value);
            }
            if (!fileLines.contains(entry.key))
                fileLines.insert(entry.key, entry.line);
        }
    }
    // The file's options go in front, so a "--" on the command line cannot turn them into
    // positional arguments.
    combined << arguments.mid(1);

    Parser p;
    if (!p.parser.parse(combined)) {
        *error = p.parser.errorText();
        return std::nullopt;
    }
    // An option is named as it was given: "--name" on the command line, "FILE:LINE: name"
    // when the file gave it.
    const auto refuse = [&](const QCommandLineOption &option, const QString &rest) {
        const QString name = option.names().constLast();
        const auto fileLine = fileLines.constFind(name);
        *error = fileLine == fileLines.cend()
            ? u"--"_s + name + rest
            : u"%1:%2: %3"_s.arg(settingsPath).arg(*fileLine).arg(name + rest);
        return std::nullopt;
    };
    // A rule about several options together, some of which may come from the file.
    const auto refuseTogether = [&](const QString &text) {
        *error = fileLines.isEmpty() ? text : u"%1 (with the settings in %2)"_s.arg(text, settingsPath);
        return std::nullopt;
    };
    // Without --listen the address and port keep their initial values. They must be settled here,
    // since isExposed and listenText below read them.
    if (p.parser.isSet(p.listen) && !parseListen(p.parser.value(p.listen), &options.address, &options.port)) {
        return refuse(p.listen,
                      u" wants an IP address and a port, such as 127.0.0.1:8084 or [::1]:8084, not "
                      u"\"%1\"."_s.arg(p.parser.value(p.listen)));
    }
    options.tokenFile = p.parser.value(p.tokenFile);
    options.noToken = p.parser.isSet(p.noToken);
    options.tlsCertFile = p.parser.value(p.tlsCert);
    options.tlsKeyFile = p.parser.value(p.tlsKey);
    options.insecureListen = p.parser.isSet(p.insecureListen);
    if (options.noToken && p.parser.isSet(p.tokenFile))
        return refuseTogether(u"Give either --token-file or --no-token."_s);
    if (options.noToken && options.isExposed()) {
        return refuseTogether(
            u"--no-token is only for a loopback address: on %1 anyone who can connect would read the "
            u"listing."_s.arg(options.listenText()));
    }
    // True when exactly one of the two is named. Passing this lets usesTls look at the certificate
    // alone.
    if (options.tlsCertFile.isEmpty() != options.tlsKeyFile.isEmpty())
        return refuseTogether(u"--tls-cert and --tls-key go together."_s);
    if (options.isExposed() && !options.usesTls() && !options.insecureListen) {
        return refuseTogether(
            u"%1 can be reached from other machines: serve it with --tls-cert and --tls-key, or give "
            u"--insecure-listen to send the token and the listing in clear text."_s.arg(
                options.listenText()));
    }
    options.snapshotFile = p.parser.value(p.snapshot);
    options.rootFolder = p.parser.value(p.root);
    options.appcastFile = p.parser.value(p.appcast);
    const QString webdav = p.parser.value(p.webdav);
    const QString s3 = p.parser.value(p.s3);
    // Counts the sources by non-empty value, so "--root=" counts as none. Both 0 and 2 or more end
    // here, and past this point exactly one source is set.
    if (int(!options.snapshotFile.isEmpty()) + int(!options.rootFolder.isEmpty()) + int(!webdav.isEmpty())
            + int(!s3.isEmpty())
        != 1) {
        const QString text = u"Give exactly one of --snapshot FILE, --root DIR, --webdav URL and --s3 URL"_s;
        if (options.configFile.isEmpty() && !defaultConfigFile.isEmpty()) {
            *error
                = u"%1, or name one in %2 (such as root=/home/me/Documents)."_s.arg(text, defaultConfigFile);
            return std::nullopt;
        }
        return refuseTogether(text + u'.');
    }
    // Companion options without their source are refused, not ignored. A file's s3- entries cannot
    // trip this when the command line says --root, since they were dropped above, while
    // --s3-region on the command line still goes with an s3 entry from the file.
    for (const QCommandLineOption *option :
         { &p.s3Bucket, &p.s3Profile, &p.s3Region, &p.s3VirtualHost, &p.s3Ca, &p.s3AllowHttp })
        if (s3.isEmpty() && p.parser.isSet(*option))
            return refuse(*option, u" goes with --s3."_s);
    if (!s3.isEmpty()) {
        // StrictMode yields an invalid QUrl for malformed text, where the default TolerantMode
        // would try to correct it.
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
           &p.webdavMaxRequests, &p.webdavWalkTimeout })
        if (webdav.isEmpty() && p.parser.isSet(*option))
            return refuse(*option, u" goes with --webdav."_s);
    if (!webdav.isEmpty()) {
        options.webdavUrl = QUrl(webdav, QUrl::StrictMode);
        options.webdavUser = p.parser.value(p.webdavUser);
        options.webdavPasswordFile = p.parser.value(p.webdavPasswordFile);
        options.webdavCaFile = p.parser.value(p.webdavCa);
        // Parsed only when given, so the initial depth stays otherwise. 0 is a valid depth, which
        // is why ok has to tell it from text that is no number, for which toInt also returns 0.
        if (p.parser.isSet(p.webdavMaxDepth)) {
            bool ok = false;
            options.webdavMaxDepth = p.parser.value(p.webdavMaxDepth).toInt(&ok);
            if (!ok || options.webdavMaxDepth < 0 || options.webdavMaxDepth > 1000)
                return refuse(p.webdavMaxDepth, u" wants a number of levels from 0 to 1000."_s);
        }
        if (p.parser.isSet(p.webdavMaxEntries)) {
            bool ok = false;
            options.webdavMaxEntries = p.parser.value(p.webdavMaxEntries).toLongLong(&ok);
            if (!ok || options.webdavMaxEntries < 1)
                return refuse(p.webdavMaxEntries, u" wants a positive number."_s);
        }
        if (p.parser.isSet(p.webdavMaxRequests)) {
            bool ok = false;
            options.webdavMaxRequests = p.parser.value(p.webdavMaxRequests).toLongLong(&ok);
            if (!ok || options.webdavMaxRequests < 1)
                return refuse(p.webdavMaxRequests, u" wants a positive number."_s);
        }
    }
    if (p.parser.isSet(p.maxListedFiles)) {
        // Past the source check, no snapshot file means one of the three walks, so this accepts
        // --root, --webdav and --s3 alike.
        if (!options.snapshotFile.isEmpty())
            return refuse(p.maxListedFiles, u" goes with --root or --webdav."_s);
        bool ok = false;
        // Read as 64 bits and limited to a million before the cast, so int(count) loses nothing.
        const qint64 count = p.parser.value(p.maxListedFiles).toLongLong(&ok);
        if (!ok || count < 1 || count > 1'000'000) {
            return refuse(
                p.maxListedFiles,
                u" wants a number from 1 to 1000000, not \"%1\"."_s.arg(p.parser.value(p.maxListedFiles)));
        }
        options.maxListedFiles = int(count);
    }
    // Pairs each option with the member it fills; an absent option leaves its member as it was.
    // The walk timeout has already been refused without --webdav, so it needs no such test here.
    for (auto [option, target] : { std::pair { &p.requestTimeout, &options.requestTimeout },
                                   std::pair { &p.rescanInterval, &options.rescanInterval },
                                   std::pair { &p.webdavWalkTimeout, &options.webdavWalkTimeout } }) {
        if (!p.parser.isSet(*option))
            continue;
        const auto value = seconds(p.parser.value(*option));
        if (!value)
            return refuse(*option, u" wants a number of seconds, not \"%1\"."_s.arg(p.parser.value(*option)));
        *target = *value;
    }
    return options;
}

// Builds a Parser only for its help text, so the help lists the same options that parse accepts.
QString ServerOptions::usage()
{
    Parser p;
    return p.parser.helpText();
}

// Goes into the refusals of parse, which has set address and port by then.
QString ServerOptions::listenText() const
{
    return HttpWire::hostAndPort(address.toString(), port);
}

// The certificate alone decides, because parse refuses it without a key.
bool ServerOptions::usesTls() const
{
    return !tlsCertFile.isEmpty();
}

bool ServerOptions::isExposed() const
{
    return !address.isLoopback();
}
