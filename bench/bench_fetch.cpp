// Peak memory of one load of a large snapshot: the real ostrel-server serves a 200 MB
// document from a file, and this process fetches and decodes it through APIClient as a
// load does. Prints `name: value` lines:
// - fetch_200mb_peak_mb: the process's peak resident memory during the fetch, above
//   what it held before;
// - fetch_200mb_peak_per_body_byte: that peak over the document's size;
// - fetch_200mb_ms: the whole fetch and decode, for reference.
#include "Services/APIClient.h"
#include "Services/LocalServerToken.h"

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

#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 documentBytes = qint64 { 200 } * 1000 * 1000;

// Written piece by piece, so that this process never holds the document itself.
qint64 writeDocument(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return -1;
    file.write(
        R"({"owner_name":"Bench","headline":"Large","metrics":[{"id":"m","label":"Files","value":"1"}],"items":[)");
    qint64 i = 0;
    while (file.size() < documentBytes) {
        QByteArray item = R"({"id":")" + QByteArray::number(i)
            + R"(","section":"Files","title":"Quarterly report )" + QByteArray::number(i)
            + R"(.xlsx","subtitle":"Shared by Idrelle \u00b7 2.1 MB","meta":"Yesterday","unread":)"
            + (i % 3 ? "true" : "false") + "}";
        if (i > 0)
            item.prepend(',');
        file.write(item);
        ++i;
    }
    file.write("]}");
    return file.size();
}

qint64 residentBytes()
{
    QFile statm(u"/proc/self/statm"_s);
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    return statm.readAll().split(' ').value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

qint64 peakResidentBytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_maxrss) * 1024;
}

struct Result
{
    bool done = false;
    qsizetype items = -1;
    QString error;
};

QCoro::Task<> fetchOnce(QUrl base, QByteArray token, QNetworkAccessManager *network, Result *result)
{
    try {
        APIClient client(base, network);
        client.setAccessToken(token);
        const AppSnapshot snapshot = co_await client.fetchSnapshot();
        result->items = snapshot.items.size();
    } catch (const std::exception &error) {
        result->error = QString::fromUtf8(error.what());
    }
    result->done = true;
}

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString document = dir.filePath(u"snapshot.json"_s);
    const qint64 size = writeDocument(document);

    const quint16 port = freePort();
    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.setStandardOutputFile(QProcess::nullDevice());
    // The server makes its access token in this configuration folder; the fetch reads it
    // from there, as the app does from the person's own.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"XDG_CONFIG_HOME"_s, dir.path());
    server.setProcessEnvironment(environment);
    server.start(QString::fromUtf8(OSTREL_SERVER_BINARY),
                 { u"--snapshot"_s, document, u"--listen"_s, u"127.0.0.1:%1"_s.arg(port) });
    // Wait until it listens: a bounded number of tries, 100 ms apart.
    bool listening = false;
    for (int attempt = 0; attempt < 300 && !listening; ++attempt) {
        QTcpSocket probe;
        probe.connectToHost(u"127.0.0.1"_s, port);
        listening = probe.waitForConnected(100);
        if (!listening)
            QThread::msleep(100);
    }
    if (!listening) {
        std::fprintf(stderr, "ostrel-server did not start\n");
        return 1;
    }

    QNetworkAccessManager network;
    Result result;
    const qint64 before = residentBytes();
    QElapsedTimer timer;
    timer.start();
    const QByteArray token
        = LocalServerToken::read(dir.filePath(u"ostrel/server-token"_s)).value_or(QByteArray());
    if (token.isEmpty()) {
        std::fprintf(stderr, "ostrel-server made no readable access token\n");
        return 1;
    }
    fetchOnce(QUrl(u"http://127.0.0.1:%1"_s.arg(port)), token, &network, &result);
    while (!result.done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double elapsed = timer.nsecsElapsed() / 1e6;
    const qint64 peak = peakResidentBytes() - before;
    server.kill();
    server.waitForFinished();

    if (!result.error.isEmpty()) {
        std::fprintf(stderr, "fetch failed: %s\n", qPrintable(result.error));
        return 1;
    }
    std::printf("fetch_200mb_items: %lld\n", qlonglong(result.items));
    std::printf("fetch_200mb_ms: %.0f\n", elapsed);
    std::printf("fetch_200mb_peak_mb: %.0f\n", peak / 1e6);
    std::printf("fetch_200mb_peak_per_body_byte: %.2f\n", double(peak) / double(size));
    return 0;
}
