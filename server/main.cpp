/*
 * Runs the server process from command line to event loop. It parses the options, prepares one
 * source for the snapshot, then the optional update feed, the access token and the TLS files, and
 * opens the port only after these. The source is a watched file, a remote walk or a local folder,
 * and the HTTP routes see it just as a DocumentProvider pointer. Start-up failures handled here
 * are logged and give exit status 2 for a bad command line, 1 otherwise. The remote walk's signals
 * and the opened port meet in a shared Readiness record, which decides when the service manager
 * hears "ready".
 */
#include "AccessToken.h"
#include "BuildConfig.h"
#include "DescriptorLimit.h"
#include "HttpServer.h"
#include "Models/LocalizedError.h"
#include "Models/ServerPaths.h"
#include "Models/SnapshotJson.h"
#include "Models/UpdateFeed.h"
#include "Process/QuitSignalHandler.h"
#include "S3Settings.h"
#include "ServerLogging.h"
#include "ServerOptions.h"
#include "ServiceNotifier.h"
#include "WalkedSnapshotSource.h"
#include "WatchedDocument.h"
#include "WebDavSettings.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcessEnvironment>

#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The command line's own output (usage, version): not log lines.
void printLine(std::FILE *stream, const QString &line)
{
    // The UTF-8 temporary lives until the end of this full expression, so the pointer stays valid
    // for the whole fputs() call.
    std::fputs((line + u'\n').toUtf8().constData(), stream);
    // Output into a pipe is normally block-buffered; the flush lets its reader see the line at
    // once.
    std::fflush(stream);
}

// The app reads at most 1 MiB of update feed; a real feed is a few hundred bytes.
constexpr qint64 maxUpdateFeedBytes = qint64(1024) * 1024;

void log(const QString &line)
{
    // Without noquote() Qt would wrap the text in quotation marks and escape characters in it.
    qCInfo(lcServer).noquote() << u"ostrel-server: "_s + line;
}

void warn(const QString &line)
{
    qCWarning(lcServer).noquote() << u"ostrel-server: "_s + line;
}

// Loads a watched file that must pass the app's own decoder, and reports its changes.
std::unique_ptr<WatchedDocument> loadDocument(const QString &path, WatchedDocument::Validator validator,
                                              qint64 maxBytes)
{
    auto document = std::make_unique<WatchedDocument>(path, std::move(validator));
    // Set ahead of load(), so that the limit is in place for the first read as well as for later
    // ones.
    document->setMaxBytes(maxBytes);
    // load() returns a reason only when it fails. The null pointer returned then makes main() exit
    // with 1, so a file that is bad at start-up stops the server, while one that turns bad later
    // is only reported.
    if (const auto reason = document->load()) {
        warn(u"cannot serve %1: %2"_s.arg(path, *reason));
        return nullptr;
    }
    // The lambdas copy `path`, because they run long after this function has returned.
    QObject::connect(
        document.get(), &WatchedDocument::reloaded, [path] { log(u"reloaded %1"_s.arg(path)); });
    QObject::connect(document.get(), &WatchedDocument::rejected, [path](const QString &reason) {
        warn(u"%1 changed but cannot be served: %2; still serving its last good version"_s.arg(path, reason));
    });
    return document;
}

} // namespace

int main(int argc, char *argv[])
{
    DescriptorLimit::raiseToHard();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"ostrel-server"_s);
    QCoreApplication::setApplicationVersion(QString::fromLatin1(OSTREL_VERSION));
    ServerLogging::usePlainLines();

    QString error;
    // arguments() needs the application object, so parsing comes after its construction. `error`
    // is reused by the later loaders and is read only after one of them has returned nothing.
    const auto options = ServerOptions::parse(QCoreApplication::arguments(), &error);
    if (!options) {
        warn(error);
        printLine(stderr, u"\n"_s + ServerOptions::usage());
        return 2;
    }
    // Help is tested before the version, so a command line asking for both prints the usage alone.
    if (options->helpRequested) {
        printLine(stdout, ServerOptions::usage());
        return 0;
    }
    if (options->versionRequested) {
        printLine(stdout, u"ostrel-server "_s + QCoreApplication::applicationVersion());
        return 0;
    }
    if (!options->configFile.isEmpty())
        log(u"read the settings in %1"_s.arg(options->configFile));

    // The service manager hears "ready" once the port answers and the first snapshot can be
    // served: at once for a file or a folder, after the first walk (complete or failed, whose
    // reason is then served) for WebDAV and S3.
    ServiceNotifier service;
    // SIGTERM and SIGINT end the event loop below: the stop is said and the sockets are closed.
    QuitSignalHandler quitSignals;
    // The two conditions for "ready". firstWalkEnded starts as true, so a file or a local folder
    // waits for the port alone; the WebDAV and S3 branch clears it before its walk is requested.
    struct Readiness
    {
        bool listening = false;
        bool firstWalkEnded = true;
        QString status;
    };
    auto readiness = std::make_shared<Readiness>();
    // Called both when the port is open and when the first walk ends; the call that finds both
    // flags set passes the status on. `service` is captured by reference, which holds because it
    // is declared before the walk source and so is destroyed after it.
    const auto readyWhenSo = [&service, readiness] {
        if (readiness->listening && readiness->firstWalkEnded)
            service.ready(readiness->status);
    };
    std::chrono::milliseconds firstWalkDeadline { 0 };

    // These two own the source and `snapshot` only borrows from whichever was filled. They are
    // declared before the HTTP server, so the server is destroyed first and its routes never
    // outlive what they point to.
    std::unique_ptr<WatchedDocument> snapshotFile;
    std::unique_ptr<WalkedSnapshotSource> folder;
    DocumentProvider *snapshot = nullptr;
    // Filled for S3 as well as WebDAV, and empty for local sources; the start-up lines and the
    // service status use that to choose their wording.
    QString webdavLabel;
    // The sources are tried in a fixed order: snapshot file, S3, WebDAV, then the local folder.
    if (!options->snapshotFile.isEmpty()) {
        // The decoded value is dropped, since decoding serves only as the check. The lambda
        // returns nothing, so a document can be turned down only by an exception.
        snapshotFile = loadDocument(
            options->snapshotFile, [](QByteArrayView json) { SnapshotJson::decode(json); },
            WatchedDocument::defaultMaxBytes);
        if (!snapshotFile)
            return 1;
        snapshot = snapshotFile.get();
    } else if (!options->webdavUrl.isEmpty() || !options->s3Url.isEmpty()) {
        if (!options->s3Url.isEmpty()) {
            const auto s3
                = S3Settings::fromOptions(*options, QProcessEnvironment::systemEnvironment(), &error);
            if (!s3) {
                warn(error);
                return 1;
            }
            webdavLabel = u"the S3 buckets at %1"_s.arg(s3->displayUrl());
            firstWalkDeadline = s3->walkTimeout;
            folder = std::make_unique<WalkedSnapshotSource>(*s3);
        } else {
            const auto webdav
                = WebDavSettings::fromOptions(*options, QProcessEnvironment::systemEnvironment(), &error);
            if (!webdav) {
                warn(error);
                return 1;
            }
            webdavLabel = u"the WebDAV collection %1"_s.arg(webdav->displayUrl());
            firstWalkDeadline = webdav->walkTimeout;
            folder = std::make_unique<WalkedSnapshotSource>(*webdav);
        }
        folder->setRescanInterval(options->rescanInterval);
        folder->setListLimit(options->maxListedFiles);
        // The first walk runs while the server already answers (503 with the reason until it
        // completes): a slow or unreachable upstream must not keep the server from starting.
        // The first complete walk, and the first after failures, are logged; the rest are quiet.
        auto lastWalkFailed = std::make_shared<bool>(true);
        QObject::connect(
            folder.get(), &WalkedSnapshotSource::scanFailed, folder.get(),
            [source = folder.get(), lastWalkFailed,
             kind = options->s3Url.isEmpty() ? u"WebDAV"_s : u"S3"_s](const QString &reason) {
                *lastWalkFailed = true;
                warn(source->hasDocument()
                         ? u"%1 walk failed: %2; still serving the last complete snapshot"_s.arg(kind, reason)
                         : u"%1 walk failed: %2; answering 503 until a walk completes"_s.arg(kind, reason));
            });
        QObject::connect(
            folder.get(), &WalkedSnapshotSource::scanned, folder.get(),
            [lastWalkFailed, label = webdavLabel](qint64 files, qint64 skipped, qint64 ms) {
                // With walks that complete, complete, fail and complete, the first and the fourth
                // are logged: the flag starts as true, is cleared by a logged walk and is set
                // again by a failure.
                if (*lastWalkFailed) {
                    log(u"walked %1: %2 files, %3 skipped, in %4 ms"_s.arg(label).arg(files).arg(skipped).arg(
                        ms));
                    *lastWalkFailed = false;
                }
            });
        QObject::connect(folder.get(), &WalkedSnapshotSource::noticed,
                         [](const QString &note) { log(note); });
        readiness->firstWalkEnded = false;
        // `service` is the context object, so the handler runs in its thread and is disconnected
        // when it goes. The slot takes only the first of the signal's three arguments, which Qt
        // allows.
        QObject::connect(folder.get(), &WalkedSnapshotSource::scanned, &service,
                         [readiness, readyWhenSo](qint64 files) {
                             // Later walks stop here, so the status text describes the first walk
                             // only.
                             if (readiness->firstWalkEnded)
                                 return;
                             readiness->firstWalkEnded = true;
                             readiness->status += u"; first walk: %1 files"_s.arg(files);
                             readyWhenSo();
                         });
        QObject::connect(folder.get(), &WalkedSnapshotSource::scanFailed, &service,
                         [readiness, readyWhenSo](const QString &reason) {
                             if (readiness->firstWalkEnded)
                                 return;
                             // A failure ends the first walk too. Otherwise an unreachable
                             // upstream would keep the service manager waiting although the port
                             // answers.
                             readiness->firstWalkEnded = true;
                             readiness->status += u"; the first walk failed (%1): answering 503 until one "
                                                  u"completes"_s.arg(reason);
                             readyWhenSo();
                         });
        // Requested only after every handler is connected, so that none of them can miss the end
        // of the first walk.
        folder->requestRescan();
        snapshot = folder.get();
    } else {
        folder = std::make_unique<WalkedSnapshotSource>(options->rootFolder);
        folder->setRescanInterval(options->rescanInterval);
        folder->setListLimit(options->maxListedFiles);
        // Connected before the first scan, so that its count of folders is reported too.
        QObject::connect(folder.get(), &WalkedSnapshotSource::beyondPathLimit, [](qint64 count) {
            log(u"%1 folder(s) lie deeper than the system's path limit and are not counted"_s.arg(count));
        });
        // Unlike the remote walks, the first local scan is done before the port opens: a folder
        // that cannot be scanned ends the process with 1 instead of leaving a server that has
        // nothing to show.
        try {
            folder->scanNow();
        } catch (const LocalizedError &scanError) {
            warn(scanError.localizedDescription());
            return 1;
        }
        // Connected after the first scan, whose failure is reported by the catch above. From here
        // on there is a last snapshot, as the message says.
        QObject::connect(folder.get(), &WalkedSnapshotSource::scanFailed, [](const QString &reason) {
            warn(u"rescan failed: %1; still serving the last snapshot"_s.arg(reason));
        });
        snapshot = folder.get();
    }

    std::unique_ptr<WatchedDocument> appcast;
    if (!options->appcastFile.isEmpty()) {
        appcast = loadDocument(
            options->appcastFile, [](QByteArrayView json) { UpdateFeed::decode(json); }, maxUpdateFeedBytes);
        if (!appcast)
            return 1;
    }

    QByteArray token;
    QString tokenPath;
    bool createdToken = false;
    if (!options->noToken) {
        tokenPath = options->tokenFile.isEmpty() ? AccessToken::defaultPath() : options->tokenFile;
        // `createdToken` tells a new token from one already on disk, which changes only the line
        // logged at start-up.
        const auto loaded = AccessToken::loadOrCreate(tokenPath, &createdToken, &error);
        if (!loaded) {
            warn(error);
            return 1;
        }
        token = *loaded;
    }
    QByteArray tlsCertificate;
    QByteArray tlsKey;
    if (options->usesTls()) {
        // The key file is checked before the loop below reads it, and a refusal ends the start.
        if (const auto refusal = AccessToken::privateFileRefusal(options->tlsKeyFile, u"the TLS key"_s)) {
            warn(*refusal);
            return 1;
        }
        // Each pair holds pointers, so copying a pair in the loop is harmless and `*bytes` fills
        // the arrays declared above.
        for (auto [path, bytes] : { std::pair { &options->tlsCertFile, &tlsCertificate },
                                    std::pair { &options->tlsKeyFile, &tlsKey } }) {
            QFile file(*path);
            if (!file.open(QIODevice::ReadOnly)) {
                warn(u"cannot read %1: %2"_s.arg(*path, file.errorString()));
                return 1;
            }
            *bytes = file.readAll();
        }
    }

    HttpServer server;
    server.setRequestTimeout(options->requestTimeout);
    server.setAccessToken(token);
    if (options->usesTls())
        server.setTls(tlsCertificate, tlsKey);
    // Routes, token and TLS are all set before listen(), so no connection can meet a
    // half-configured server.
    server.addRoute(ServerPaths::snapshot, snapshot, "application/json; charset=utf-8",
                    HttpServer::Access::tokenRequired);
    if (appcast)
        server.addRoute(ServerPaths::updateFeed, appcast.get(), "application/json");
    // Requests have a logging category of their own, so filter rules can silence them without
    // losing the server's other lines.
    QObject::connect(&server, &HttpServer::requestFinished, [](const RequestRecord &record) {
        qCInfo(lcServerRequest).noquote() << record.toLogLine();
    });
    if (!server.listen(options->address, options->port)) {
        warn(u"cannot listen on %1: %2"_s.arg(options->listenText(), server.errorString()));
        return 1;
    }

    // A copy that carries the port really bound. If port 0 is asked for and the system picks
    // 40123, the lines below show 40123.
    ServerOptions bound = *options;
    bound.port = server.serverPort();
    // Before the lines that say what is served: whoever reads the start-up output up to them
    // (a person, a script waiting for the address) has seen the warning too.
    if (bound.isExposed() && !bound.usesTls()) {
        warn(u"WARNING: %1 can be reached from other machines without TLS: the access token and the listing "
             u"cross the network in clear text. Use --tls-cert and --tls-key unless you mean it."_s.arg(
                 bound.listenText()));
    }
    if (options->noToken) {
        warn(u"WARNING: --no-token: every user of this machine can read the listing on %1."_s.arg(
            bound.listenText()));
    } else {
        // Only the path is logged, not the token itself.
        log(createdToken ? u"made a new access token in %1 (only you can read it)"_s.arg(tokenPath)
                         : u"the access token is in %1"_s.arg(tokenPath));
    }
    const QString scheme = bound.usesTls() ? u"https"_s : u"http"_s;
    // The label must be tested before `folder`, because the remote sources fill `folder` too and
    // would otherwise be announced as a local folder.
    log(u"serving %1 on %2://%3%4"_s.arg(!webdavLabel.isEmpty() ? webdavLabel
                                             : folder           ? u"the folder %1"_s.arg(options->rootFolder)
                                                                : options->snapshotFile,
                                         scheme, bound.listenText(),
                                         QLatin1StringView(ServerPaths::snapshot)));
    if (appcast) {
        log(u"serving %1 on %2://%3%4"_s.arg(options->appcastFile, scheme, bound.listenText(),
                                             QLatin1StringView(ServerPaths::updateFeed)));
    }
    readiness->listening = true;
    // The handlers of the first walk append their result to this text, so it is set before the
    // event loop can run them.
    readiness->status = u"serving %1 on %2://%3"_s.arg(!webdavLabel.isEmpty() ? webdavLabel
                                                           : folder           ? options->rootFolder
                                                                              : options->snapshotFile,
                                                       scheme, bound.listenText());
    if (readiness->firstWalkEnded) {
        readyWhenSo();
    } else {
        // The first walk ends by its own deadline; the service manager waits that long.
        service.status(readiness->status + u"; the first walk is running"_s);
        // The margin of 30 seconds lets the walk reach its own deadline first: a walkTimeout of
        // 600 seconds gives 630.
        service.extendStartTimeout(firstWalkDeadline + std::chrono::seconds(30));
    }
    const int status = QCoreApplication::exec();
    log(u"stopping"_s);
    // Said before the locals are destroyed, while the notifier still exists; the HTTP server then
    // goes first, the sources after it.
    service.stopping();
    return status;
}
