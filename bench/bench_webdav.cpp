// Benchmarks of ostrel-server --webdav: a full walk of a 10,000-file tree served by rclone on
// loopback, the same divided by what `rclone lsjson -R` takes over the same server, and the
// latency of the snapshot route while such walks run back to back. Prints `name: value` lines.
#include "HttpServer.h"
#include "ServerBench.h"
#include "WalkedSnapshotSource.h"
#include "WebDavSettings.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSemaphore>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int folderCount = 10; // of 10 * 100 files: 10,000 files
constexpr int walkRuns = 5;
constexpr int requestCount = 3000;

// rclone serving `folder` on an ephemeral loopback port; the port, or 0.
quint16 startRclone(QProcess *process, const QString &folder, const QString &configDir)
{
    const QString rclone = QStandardPaths::findExecutable(u"rclone"_s);
    if (rclone.isEmpty())
        return 0;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"RCLONE_CONFIG"_s, configDir + u"/rclone.conf"_s);
    process->setProcessEnvironment(environment);
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->start(rclone,
                   { u"serve"_s, u"webdav"_s, u"--addr"_s, u"127.0.0.1:0"_s, u"--user"_s, u"bench"_s,
                     u"--pass"_s, u"bench"_s, folder });
    static const QRegularExpression ready(uR"(WebDav Server started on http://127\.0\.0\.1:(\d+)/)"_s);
    QString log;
    const QDeadlineTimer deadline(20'000);
    while (!deadline.hasExpired() && process->state() != QProcess::NotRunning) {
        process->waitForReadyRead(100);
        log += QString::fromUtf8(process->readAll());
        if (const auto match = ready.match(log); match.hasMatch())
            return quint16(match.captured(1).toUInt());
    }
    return 0;
}

// rclone's environment for a remote "dav:" on the WebDAV server at `port`: the login goes
// through the environment, not the command line. Empty when rclone cannot obscure the password.
QProcessEnvironment rcloneRemote(quint16 port, const QString &configDir)
{
    QProcess obscure;
    obscure.start(u"rclone"_s, { u"obscure"_s, u"-"_s });
    obscure.write("bench");
    obscure.closeWriteChannel();
    if (!obscure.waitForFinished(30'000) || obscure.exitCode() != 0)
        return {};
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"RCLONE_CONFIG"_s, configDir + u"/rclone.conf"_s);
    environment.insert(u"RCLONE_CONFIG_DAV_TYPE"_s, u"webdav"_s);
    environment.insert(u"RCLONE_CONFIG_DAV_URL"_s, u"http://127.0.0.1:%1/"_s.arg(port));
    environment.insert(u"RCLONE_CONFIG_DAV_USER"_s, u"bench"_s);
    environment.insert(u"RCLONE_CONFIG_DAV_PASS"_s,
                       QString::fromLatin1(obscure.readAllStandardOutput().trimmed()));
    return environment;
}

// `rclone lsjson -R` of the tree; false when it fails.
bool rcloneListing(const QProcessEnvironment &remote)
{
    QProcess process;
    process.setProcessEnvironment(remote);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(u"rclone"_s, { u"lsjson"_s, u"-R"_s, u"dav:tree"_s });
    return process.waitForFinished(600'000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir served;
    QTemporaryDir config;
    if (!served.isValid() || !config.isValid() || !QDir().mkpath(served.filePath(u"tree"_s))
        || !ServerBench::makeTree(served.filePath(u"tree"_s), folderCount)) {
        std::fprintf(stderr, "bench_webdav: cannot build the test tree\n");
        return 1;
    }
    QProcess rclone;
    const quint16 davPort = startRclone(&rclone, served.path(), config.path());
    if (davPort == 0) {
        std::fprintf(stderr, "bench_webdav: rclone is missing or did not start (scripts/deps installs it)\n");
        return 1;
    }
    WebDavSettings settings;
    settings.url = QUrl(u"http://127.0.0.1:%1/tree/"_s.arg(davPort));
    settings.user = u"bench"_s;
    settings.password = u"bench"_s;

    // A walk here is what every rescan costs: all PROPFINDs, the snapshot built and encoded.
    // rclone's listing of the same tree runs in turns with it, so both see the same machine.
    const QProcessEnvironment remote = rcloneRemote(davPort, config.path());
    std::vector<double> walks;
    std::vector<double> listings;
    for (int run = 0; run < walkRuns; ++run) {
        WalkedSnapshotSource source(settings);
        QElapsedTimer timer;
        timer.start();
        source.scanNow();
        walks.push_back(double(timer.nsecsElapsed()) / 1e6);

        timer.start();
        if (remote.isEmpty() || !rcloneListing(remote)) {
            std::fprintf(stderr, "bench_webdav: rclone lsjson failed\n");
            return 1;
        }
        listings.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    const double walkMs = ServerBench::percentile(walks, 0.5);
    std::printf("server_webdav_10k_files_ms: %.1f\n", walkMs);
    std::printf("server_webdav_ratio_vs_rclone: %.2f\n", walkMs / ServerBench::percentile(listings, 0.5));

    // The server on its own thread, as in the real process; with a zero interval every request
    // that finds the last walk finished starts the next, so walks run back to back on the
    // thread pool while a loopback client asks for the snapshot.
    struct Latency
    {
        double p50 = 0;
        double p99 = 0;
        int walks = 0;
    };
    const auto measure = [&](std::chrono::milliseconds rescanInterval) -> std::optional<Latency> {
        QSemaphore ready;
        quint16 port = 0;
        QEventLoop *serverLoop = nullptr;
        Latency result;
        std::unique_ptr<QThread> serverThread(QThread::create([&] {
            QEventLoop loop;
            WalkedSnapshotSource source(settings);
            source.setRescanInterval(rescanInterval);
            source.scanNow();
            QObject::connect(&source, &WalkedSnapshotSource::scanned, [&] { ++result.walks; });
            HttpServer server;
            server.addRoute("/api/v1/snapshot", &source, "application/json; charset=utf-8");
            if (server.listen(QHostAddress::LocalHost, 0))
                port = server.serverPort();
            serverLoop = &loop;
            ready.release();
            if (port != 0)
                loop.exec();
        }));
        serverThread->start();
        ready.acquire();
        std::vector<double> latencies;
        if (port != 0) {
            for (int i = 0; i < requestCount; ++i) {
                QElapsedTimer timer;
                timer.start();
                if (!ServerBench::fetchSnapshot(port))
                    break;
                latencies.push_back(double(timer.nsecsElapsed()) / 1e6);
            }
            QMetaObject::invokeMethod(serverLoop, &QEventLoop::quit, Qt::QueuedConnection);
        }
        serverThread->wait();
        if (std::ssize(latencies) != requestCount)
            return std::nullopt;
        result.p50 = ServerBench::percentile(latencies, 0.5);
        result.p99 = ServerBench::percentile(latencies, 0.99);
        return result;
    };
    const auto idle = measure(WalkedSnapshotSource::defaultRescanInterval);
    const auto walking = measure(std::chrono::milliseconds(0));
    rclone.kill();
    rclone.waitForFinished();
    if (!idle || !walking) {
        std::fprintf(stderr, "bench_webdav: the loopback requests failed\n");
        return 1;
    }
    std::printf("server_snapshot_p99_webdav_idle_ms: %.2f\n", idle->p99);
    std::printf("server_snapshot_p50_while_webdav_rescanning_ms: %.2f\n", walking->p50);
    std::printf("server_snapshot_p99_while_webdav_rescanning_ms: %.2f\n", walking->p99);
    std::printf("server_webdav_walks_during_requests: %d\n", walking->walks);
    return 0;
}
