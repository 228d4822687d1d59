// A reload of a snapshot that has not changed, against a first load of it, through the
// app's view model: the real ostrel-server serves a 17 MB document (and the update
// feed), and AppViewModel::load() runs as the Reload action runs it, from its start to
// its end (the snapshot, then the update check). A first load fetches, inflates and
// decodes the document; a reload of the same address asks with the tag of the one on
// display and is told it is unchanged. Each round uses a new view model for the first
// load and reloads it once. Prints `name: value` lines:
// - reload_full_load_ms: median of the first loads;
// - reload_unchanged_ms: median of the reloads;
// - reload_unchanged_ratio: reload_unchanged_ms / reload_full_load_ms.
#include "Services/LocalServerToken.h"
#include "ViewModels/AppViewModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 documentBytes = qint64 { 17 } * 1000 * 1000;
constexpr int rounds = 7;

const char *const fileNames[]
    = { "Quarterly report.pdf", "Holiday photos", "Budget 2024.xlsx",  "Zoë's résumé.docx",
        "Übersicht.key",        "設計メモ.txt",   "Invoice #1042.pdf", "Podcast episode 12.mp3" };
const char *const owners[] = { "Ada Lovelace", "Zoë Müller", "Søren Kierkegaard", "田中 さくら" };
const char *const sections[] = { "Files", "Shared", "Recent", "Storage" };

// Items as a folder listing sends them, in four sections, until the document reaches
// its size.
qint64 writeDocument(const QString &path, qsizetype *items)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return -1;
    QByteArray json = R"({"owner_name":"Zoë Müller","headline":"Secure cloud storage for everything.",)"
                      R"("metrics":[{"id":"files","label":"Files","value":"248"}],"items":[)";
    json.reserve(documentBytes + 1024);
    qsizetype i = 0;
    while (json.size() < documentBytes) {
        if (i > 0)
            json += ',';
        const QByteArray number = QByteArray::number(i);
        json += R"({"id":"item-)" + number + R"(","section":")" + sections[i % 4] + R"(","title":")"
            + fileNames[i % 8] + " (" + number + R"json()","subtitle":"Shared by )json" + owners[i % 4]
            + " \u00b7 " + number + R"( KB")";
        if (i % 3 != 0)
            json += R"(,"meta":"Edited )" + QByteArray::number(i % 28 + 1) + R"( March")";
        if (i % 5 == 0)
            json += R"(,"badge":"New")";
        if (i % 4 == 0)
            json += R"(,"unread":true)";
        json += '}';
        ++i;
    }
    json += "]}";
    *items = i;
    return file.write(json) == json.size() ? json.size() : -1;
}

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

bool waitUntilListening(quint16 port)
{
    // A bounded number of tries, 100 ms apart.
    for (int attempt = 0; attempt < 300; ++attempt) {
        QTcpSocket probe;
        probe.connectToHost(u"127.0.0.1"_s, port);
        if (probe.waitForConnected(100))
            return true;
        QThread::msleep(100);
    }
    return false;
}

QCoro::Task<> loadOnce(AppViewModel *model, bool *done)
{
    co_await model->load();
    *done = true;
}

struct Load
{
    double ms = 0;
    int snapshotsPublished = 0;
};

Load timedLoad(AppViewModel &model)
{
    Load result;
    const auto connection = QObject::connect(&model, &AppViewModel::snapshotChanged,
                                             [&result] { ++result.snapshotsPublished; });
    bool done = false;
    QElapsedTimer timer;
    timer.start();
    loadOnce(&model, &done);
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    result.ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    QObject::disconnect(connection);
    return result;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

} // namespace

int main(int argc, char **argv)
{
    // The view model reads the person's preferences; this run keeps to a folder of its own.
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", home.filePath(u"config"_s).toLocal8Bit());
    QCoreApplication app(argc, argv);

    const QString document = home.filePath(u"snapshot.json"_s);
    qsizetype itemCount = 0;
    if (writeDocument(document, &itemCount) < 0) {
        std::fprintf(stderr, "could not write the document\n");
        return 1;
    }
    const QString appcast = home.filePath(u"appcast.json"_s);
    {
        QFile feed(appcast);
        if (!feed.open(QIODevice::WriteOnly) || feed.write(R"({"version":"0.0.1"})") < 0)
            return 1;
    }

    const quint16 port = freePort();
    QProcess server;
    // Its request log is shown only when something fails.
    server.setProcessChannelMode(QProcess::MergedChannels);
    // The server makes its access token in this configuration folder, where the view
    // model looks for it as the app does in the person's own.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"XDG_CONFIG_HOME"_s, home.filePath(u"config"_s));
    server.setProcessEnvironment(environment);
    server.start(
        QString::fromUtf8(OSTREL_SERVER_BINARY),
        { u"--snapshot"_s, document, u"--appcast"_s, appcast, u"--listen"_s, u"127.0.0.1:%1"_s.arg(port) });
    if (!waitUntilListening(port)) {
        std::fprintf(stderr, "ostrel-server did not start:\n%s", server.readAll().constData());
        return 1;
    }
    const QString base = u"http://127.0.0.1:%1"_s.arg(port);

    QNetworkAccessManager network;
    AppServices services;
    services.network = &network;
    services.updateFeedURL = QUrl(base + u"/apps/ostrel/appcast.json"_s);
    services.serverTokenFile = home.filePath(u"config/ostrel/server-token"_s);
    services.keyringService.clear();

    std::vector<double> full;
    std::vector<double> unchanged;
    // One round more than counted: the first warms the connection and the caches.
    for (int round = 0; round <= rounds; ++round) {
        AppViewModel model(services);
        model.settings()->useForThisRun(base);
        const Load first = timedLoad(model);
        if (model.isOffline() || model.snapshot().items.size() != itemCount
            || first.snapshotsPublished != 1) {
            std::fprintf(stderr, "the first load did not show the document: %s\n%s",
                         qPrintable(model.errorMessage().value_or(QString())), server.readAll().constData());
            return 1;
        }
        const Load again = timedLoad(model);
        if (model.isOffline() || again.snapshotsPublished != 0) {
            std::fprintf(stderr, "the reload did not find the document unchanged:\n%s",
                         server.readAll().constData());
            return 1;
        }
        if (round > 0) {
            full.push_back(first.ms);
            unchanged.push_back(again.ms);
        }
    }
    server.kill();
    server.waitForFinished();

    const double fullMedian = median(full);
    const double unchangedMedian = median(unchanged);
    std::printf("reload_full_load_ms: %.2f\n", fullMedian);
    std::printf("reload_unchanged_ms: %.2f\n", unchangedMedian);
    std::printf("reload_unchanged_ratio: %.4f\n", unchangedMedian / fullMedian);
    return 0;
}
