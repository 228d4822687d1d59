// Benchmarks of ostrel-server --s3 against a one-machine Ceph cluster (tests/s3/ceph-cluster):
// the first snapshot of a 10,000-object bucket, and the same divided by what rclone takes to
// list that bucket in the same run. Prints `name: value` lines.
#include "S3Settings.h"
#include "ServerBench.h"
#include "WalkedSnapshotSource.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int runs = 5;
// Apart from the tests' cluster, so both can run at once.
constexpr int gatewayPort = 17490;

QString script()
{
    return QStringLiteral(OSTREL_CEPH_CLUSTER_SCRIPT);
}

QString &clusterDir()
{
    static QString dir;
    return dir;
}

void stopCluster()
{
    if (!clusterDir().isEmpty()) {
        QProcess::execute(script(), { u"stop"_s, clusterDir() });
        clusterDir().clear();
    }
}

QProcessEnvironment rcloneEnvironment(const QString &dir)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(u"AWS_CA_BUNDLE"_s);
    environment.remove(u"AWS_ACCESS_KEY_ID"_s);
    environment.remove(u"AWS_SECRET_ACCESS_KEY"_s);
    environment.insert(u"AWS_SHARED_CREDENTIALS_FILE"_s, dir + u"/credentials"_s);
    environment.insert(u"AWS_PROFILE"_s, u"reader"_s);
    environment.insert(u"RCLONE_CONFIG_CEPH_TYPE"_s, u"s3"_s);
    environment.insert(u"RCLONE_CONFIG_CEPH_PROVIDER"_s, u"Ceph"_s);
    environment.insert(u"RCLONE_CONFIG_CEPH_ENV_AUTH"_s, u"true"_s);
    environment.insert(u"RCLONE_CONFIG_CEPH_ENDPOINT"_s, u"http://127.0.0.1:%1"_s.arg(gatewayPort));
    environment.insert(u"RCLONE_CONFIG_FILE"_s, u"/dev/null"_s);
    return environment;
}

bool rclone(const QString &dir, const QStringList &arguments)
{
    QProcess process;
    process.setProcessEnvironment(rcloneEnvironment(dir));
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(u"rclone"_s, arguments);
    return process.waitForFinished(900'000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir cluster;
    QTemporaryDir files;
    if (!cluster.isValid() || !files.isValid()) {
        std::fprintf(stderr, "bench_s3: no temporary folder\n");
        return 1;
    }
    // Stopped on every way out of main, before the folder with its PID files is removed.
    struct StopCluster
    {
        ~StopCluster() { stopCluster(); }
    } stopOnReturn;
    QProcess start;
    start.start(script(), { u"start"_s, cluster.path(), QString::number(gatewayPort) });
    clusterDir() = cluster.path();
    if (!start.waitForFinished(300'000) || start.exitCode() != 0) {
        std::fprintf(stderr, "bench_s3: the one-machine Ceph cluster did not start: %s\n",
                     start.readAllStandardError().constData());
        return 1;
    }

    // 10 folders of 10 subfolders of 100 small files: 10,000 objects.
    if (!QDir().mkpath(files.filePath(u"tree"_s)) || !ServerBench::makeTree(files.filePath(u"tree"_s), 10)) {
        std::fprintf(stderr, "bench_s3: cannot build the test tree\n");
        return 1;
    }
    if (!rclone(cluster.path(), { u"mkdir"_s, u"ceph:bench"_s })
        || !rclone(cluster.path(),
                   { u"copy"_s, u"--transfers"_s, u"32"_s, files.filePath(u"tree"_s), u"ceph:bench"_s })) {
        std::fprintf(stderr, "bench_s3: rclone could not fill the bucket\n");
        return 1;
    }

    QProcessEnvironment keys;
    keys.insert(u"AWS_SHARED_CREDENTIALS_FILE"_s, cluster.filePath(u"credentials"_s));
    keys.insert(u"AWS_PROFILE"_s, u"reader"_s);
    S3Settings settings;
    settings.endpoint = QUrl(u"http://127.0.0.1:%1/"_s.arg(gatewayPort));
    settings.buckets = { u"bench"_s };
    if (const auto problem = S3Settings::loadCredentials(&settings, {}, keys)) {
        std::fprintf(stderr, "bench_s3: %s\n", qPrintable(*problem));
        return 1;
    }

    // Ours: every request of a walk, the snapshot built and encoded. rclone: the bucket's
    // listing alone, in one go, without reading each object's time or type. Taken in turns
    // so that both see the same machine.
    std::vector<double> ours;
    std::vector<double> theirs;
    for (int run = 0; run < runs; ++run) {
        WalkedSnapshotSource source(settings);
        QElapsedTimer timer;
        timer.start();
        source.scanNow();
        ours.push_back(double(timer.nsecsElapsed()) / 1e6);

        timer.start();
        if (!rclone(cluster.path(),
                    { u"lsjson"_s, u"-R"_s, u"--fast-list"_s, u"--no-modtime"_s, u"--no-mimetype"_s,
                      u"ceph:bench"_s })) {
            std::fprintf(stderr, "bench_s3: rclone lsjson failed\n");
            return 1;
        }
        theirs.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    const double oursMs = ServerBench::percentile(ours, 0.5);
    const double theirsMs = ServerBench::percentile(theirs, 0.5);
    std::printf("server_s3_10k_objects_ms: %.1f\n", oursMs);
    std::printf("server_s3_ratio_vs_rclone: %.2f\n", oursMs / theirsMs);
    return 0;
}
