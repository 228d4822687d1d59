// Benchmarks of ostrel-server: the cost of one scan of a large folder, and the latency of
// the snapshot route seen by a loopback client. Prints `name: value` lines.
#include "FolderSnapshotSource.h"
#include "HttpServer.h"
#include "ServerBench.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSemaphore>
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
        FolderSnapshotSource source(dir.path());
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
            FolderSnapshotSource source(dir.path());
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
            FolderSnapshotSource source(dir.path());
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

    const auto normal = measure(FolderSnapshotSource::defaultRescanInterval);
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
    return 0;
}
