// Benchmarks of ostrel-server: the cost of one scan of a large folder, and the latency of
// the snapshot route seen by a loopback client. Prints `name: value` lines.
#include "HttpServer.h"
#include "ServerBench.h"
#include "WalkedSnapshotSource.h"
#include "WatchedDocument.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSemaphore>
#include <QTcpServer>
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

constexpr int folderCount = 100; // of 10 * 100 files: 100,000 files
constexpr int requestCount = 1000;
constexpr int scanRuns = 3;
constexpr char benchToken[] = "bench-token-0123456789abcdef";

// Runs a load tool to its end; its standard output, or nothing when it failed.
std::optional<QString> runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(120'000) || process.exitCode() != 0) {
        process.kill();
        std::fprintf(stderr, "bench_server: %s failed: %s\n", qPrintable(program),
                     process.readAllStandardError().constData());
        return std::nullopt;
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// wrk's "Requests/sec: 12345.67".
std::optional<double> wrkRate(const QString &url, int connections, bool withToken)
{
    QStringList arguments { u"-t2"_s, u"-c%1"_s.arg(connections), u"-d10s"_s };
    if (withToken)
        arguments << u"-H"_s << u"Authorization: Bearer "_s + QString::fromLatin1(benchToken);
    const auto output = runTool(u"wrk"_s, arguments << url);
    if (!output)
        return std::nullopt;
    static const QRegularExpression rate(u"Requests/sec:\\s+([0-9.]+)"_s);
    const QRegularExpressionMatch match = rate.match(*output);
    return match.hasMatch() ? std::optional(match.captured(1).toDouble()) : std::nullopt;
}

// ab's p99, a new connection per request: "  99%     12".
std::optional<double> abP99(const QString &url, int clients)
{
    // -r: a connection reset (a client over the per-address cap) counts as a failed request
    // instead of ending the run.
    const auto output = runTool(u"ab"_s,
                                { u"-q"_s, u"-r"_s, u"-n"_s, QString::number(clients * 50), u"-c"_s,
                                  QString::number(clients), u"-H"_s,
                                  u"Authorization: Bearer "_s + QString::fromLatin1(benchToken), url });
    if (!output)
        return std::nullopt;
    static const QRegularExpression p99(u"\\n\\s*99%\\s+(\\d+)"_s);
    const QRegularExpressionMatch match = p99.match(*output);
    return match.hasMatch() ? std::optional(match.captured(1).toDouble()) : std::nullopt;
}

// Runs `work(port)` against an HttpServer serving `document` on a thread of its own (its
// connections are accepted on that thread's event loop).
template <typename Work> bool withServer(DocumentProvider *document, int threads, Work work)
{
    QSemaphore ready;
    quint16 port = 0;
    QEventLoop *serverLoop = nullptr;
    std::unique_ptr<QThread> serverThread(QThread::create([&] {
        QEventLoop loop;
        HttpServer server;
        server.setAccessToken(benchToken);
        server.setThreadCount(threads);
        server.addRoute("/api/v1/snapshot", document, "application/json; charset=utf-8",
                        HttpServer::Access::tokenRequired);
        if (server.listen(QHostAddress::LocalHost, 0))
            port = server.serverPort();
        serverLoop = &loop;
        ready.release();
        if (port != 0)
            loop.exec();
    }));
    serverThread->start();
    ready.acquire();
    if (port == 0) {
        serverThread->wait();
        return false;
    }
    const bool ok = work(port);
    QMetaObject::invokeMethod(serverLoop, &QEventLoop::quit, Qt::QueuedConnection);
    serverThread->wait();
    return ok;
}

// Debian's nginx serving `folder` statically on a free loopback port, for the run of `work`.
template <typename Work> bool withNginx(const QString &folder, Work work)
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return false;
    const quint16 port = probe.serverPort();
    probe.close();
    QTemporaryDir state;
    const QString config = state.filePath(u"nginx.conf"_s);
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(
        u"daemon off;\nworker_processes 2;\npid %1/nginx.pid;\nerror_log %1/error.log;\n"
        u"events { worker_connections 1024; }\n"
        u"http { access_log off; sendfile on; tcp_nopush on; keepalive_requests 1000000;\n"
        u"  client_body_temp_path %1; proxy_temp_path %1; fastcgi_temp_path %1; uwsgi_temp_path %1;\n"
        u"  scgi_temp_path %1;\n"
        u"  server { listen 127.0.0.1:%2; root %3; default_type application/json; } }\n"_s.arg(state.path())
            .arg(port)
            .arg(folder)
            .toUtf8());
    file.close();
    QProcess nginx;
    nginx.start(u"nginx"_s, { u"-c"_s, config, u"-p"_s, state.path() });
    bool listening = false;
    for (int attempt = 0; attempt < 100 && !listening; ++attempt) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        listening = socket.waitForConnected(100);
        if (!listening)
            QThread::msleep(50);
    }
    const bool ok = listening && work(port);
    nginx.terminate();
    nginx.waitForFinished(5000);
    return ok;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid() || !ServerBench::makeTree(dir.path(), folderCount)) {
        std::fprintf(stderr, "bench_server: cannot build the test folder in %s\n", qPrintable(dir.path()));
        return 1;
    }

    // A scan here is what every rescan costs: walk, build the snapshot, encode it.
    std::vector<double> scans;
    for (int run = 0; run < scanRuns; ++run) {
        WalkedSnapshotSource source(dir.path());
        QElapsedTimer timer;
        timer.start();
        source.scanNow();
        scans.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("server_scan_100k_files_ms: %.1f\n", ServerBench::percentile(scans, 0.5));

    // The floor for a walk that reads every file's size and time: find over the same tree,
    // in the same run, with the cache as warm as the scans found it. Runs alternate so that
    // neither side gets a quieter moment of the machine.
    std::vector<double> firstSnapshots;
    std::vector<double> finds;
    for (int run = 0; run < scanRuns; ++run) {
        QElapsedTimer timer;
        timer.start();
        {
            WalkedSnapshotSource source(dir.path());
            source.scanNow();
            firstSnapshots.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        QProcess find;
        find.setStandardOutputFile(QProcess::nullDevice());
        timer.start();
        find.start(u"find"_s, { dir.path(), u"-printf"_s, u"%s %T@\n"_s });
        if (!find.waitForFinished(60'000) || find.exitCode() != 0) {
            std::fprintf(stderr, "bench_server: find did not run\n");
            return 1;
        }
        finds.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    const double findMs = ServerBench::percentile(finds, 0.5);
    std::printf("server_find_100k_files_ms: %.1f\n", findMs);
    std::printf("server_scan_ratio_vs_find: %.2f\n", ServerBench::percentile(firstSnapshots, 0.5) / findMs);

    struct Latency
    {
        double p50 = 0;
        double p99 = 0;
        qint64 bodyBytes = 0;
    };
    // The server runs on its own thread, as in the real process: its event loop serves
    // while rescans run on the thread pool.
    const auto measure = [&](std::chrono::milliseconds rescanInterval) -> std::optional<Latency> {
        QSemaphore ready;
        quint16 port = 0;
        QEventLoop *serverLoop = nullptr;
        std::unique_ptr<QThread> serverThread(QThread::create([&] {
            QEventLoop loop;
            WalkedSnapshotSource source(dir.path());
            source.setRescanInterval(rescanInterval);
            source.scanNow();
            HttpServer server;
            server.addRoute("/api/v1/snapshot", &source, "application/json; charset=utf-8");
            if (server.listen(QHostAddress::LocalHost, 0)) {
                port = server.serverPort();
            }
            serverLoop = &loop;
            ready.release();
            if (port != 0) {
                loop.exec();
            }
        }));
        serverThread->start();
        ready.acquire();
        if (port == 0) {
            serverThread->wait();
            return std::nullopt;
        }
        std::vector<double> latencies;
        latencies.reserve(requestCount);
        Latency result;
        for (int i = 0; i < requestCount; ++i) {
            QElapsedTimer timer;
            timer.start();
            if (!ServerBench::fetchSnapshot(port, &result.bodyBytes)) {
                break;
            }
            latencies.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        QMetaObject::invokeMethod(serverLoop, &QEventLoop::quit, Qt::QueuedConnection);
        serverThread->wait();
        if (std::ssize(latencies) != requestCount) {
            return std::nullopt;
        }
        result.p50 = ServerBench::percentile(latencies, 0.5);
        result.p99 = ServerBench::percentile(latencies, 0.99);
        return result;
    };

    const auto normal = measure(WalkedSnapshotSource::defaultRescanInterval);
    // Worst case: a rescan of the 100,000 files starts as soon as the previous one ends.
    const auto rescanning = measure(std::chrono::milliseconds(0));
    if (!normal || !rescanning) {
        std::fprintf(stderr, "bench_server: the loopback requests failed\n");
        return 1;
    }
    std::printf("server_snapshot_bytes: %lld\n", static_cast<long long>(normal->bodyBytes));
    std::printf("server_snapshot_p50_ms: %.2f\n", normal->p50);
    std::printf("server_snapshot_p99_ms: %.2f\n", normal->p99);
    std::printf("server_snapshot_p99_while_rescanning_ms: %.2f\n", rescanning->p99);

    // What goes on the wire for the 100,000 files when the client takes gzip.
    {
        WalkedSnapshotSource source(dir.path());
        source.scanNow();
        const auto document = source.document();
        const qsizetype wire
            = document->gzipBytes.isEmpty() ? document->bytes.size() : document->gzipBytes.size();
        std::printf("snapshot_gzip_ratio: %.3f\n", double(wire) / double(document->bytes.size()));
    }

    // The example snapshot over keep-alive connections, against nginx serving the same bytes.
    QTemporaryDir staticDir;
    QFile::setPermissions(staticDir.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                              | QFileDevice::ReadOther | QFileDevice::ExeOther | QFileDevice::ReadGroup
                              | QFileDevice::ExeGroup);
    const QString example = QStringLiteral(OSTREL_EXAMPLES_DIR) + u"/snapshot.json"_s;
    QDir(staticDir.path()).mkpath(u"api/v1"_s);
    QDir(staticDir.path()).mkpath(u"."_s);
    for (const QString &folder : { staticDir.path() + u"/api"_s, staticDir.path() + u"/api/v1"_s })
        QFile::setPermissions(folder, QFile::permissions(staticDir.path()));
    const QString staticCopy = staticDir.path() + u"/api/v1/snapshot"_s;
    if (!QFile::copy(example, staticCopy)) {
        std::fprintf(stderr, "bench_server: cannot copy %s\n", qPrintable(example));
        return 1;
    }
    QFile::setPermissions(staticCopy,
                          QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    WatchedDocument served(example, [](QByteArrayView) {});
    if (served.load()) {
        std::fprintf(stderr, "bench_server: cannot read %s\n", qPrintable(example));
        return 1;
    }
    std::optional<double> nginxRate;
    withNginx(staticDir.path(), [&](quint16 port) {
        nginxRate = wrkRate(u"http://127.0.0.1:%1/api/v1/snapshot"_s.arg(port), 50, false);
        return nginxRate.has_value();
    });
    // The library's threads: one polling with epoll, or a pool of two (this machine's cores).
    for (const int threads : { 0, 2 }) {
        std::optional<double> rate;
        std::optional<double> p99;
        withServer(&served, threads, [&](quint16 port) {
            const QString url = u"http://127.0.0.1:%1/api/v1/snapshot"_s.arg(port);
            rate = wrkRate(url, 50, true);
            p99 = abP99(url, 200);
            return rate.has_value();
        });
        const char *mode = threads == 0 ? "epoll_thread" : "pool_2";
        if (rate)
            std::printf("server_rps_%s: %.0f\n", mode, *rate);
        if (rate && nginxRate && threads == HttpServer::defaultThreadCount)
            std::printf("server_rps_ratio_vs_nginx: %.2f\n", *rate / *nginxRate);
        if (p99 && threads == HttpServer::defaultThreadCount)
            std::printf("server_p99_200_clients_ms: %.0f\n", *p99);
        else if (p99)
            std::printf("server_p99_200_clients_%s_ms: %.0f\n", mode, *p99);
    }
    if (nginxRate)
        std::printf("nginx_rps: %.0f\n", *nginxRate);
    return 0;
}
