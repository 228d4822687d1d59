// Peak resident memory of the real app while it loads and shows a large snapshot:
//     bench_memory [path of another ostrel binary, to compare]
// Runs the `ostrel` binary on the offscreen platform against a loopback backend of its
// own, with a temporary home whose preference points there, waits until the app has
// loaded the snapshot and gone quiet, then reads the child's VmHWM from /proc before
// ending it. The same app showing an empty snapshot is the baseline. Prints
//     load_document_mb: <size of the large document>
//     load_baseline_peak_rss_mb: <median VmHWM, empty snapshot>
//     load_peak_rss_mb: <median VmHWM, large snapshot>
//     load_peak_rss_ratio: <(large - baseline) / document size>
#include "AppHome.h"
#include "TestHttpServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

const QByteArray snapshotPath = "/api/v1/snapshot";
constexpr qsizetype itemCount = 100000;
constexpr qsizetype bytesPerItem = 180;

const char *const fileNames[]
    = { "Quarterly report.pdf", "Holiday photos", "Budget 2024.xlsx",  "Zoë's résumé.docx",
        "Übersicht.key",        "設計メモ.txt",   "Invoice #1042.pdf", "Podcast episode 12.mp3" };
const char *const owners[] = { "Ada Lovelace", "Zoë Müller", "Søren Kierkegaard", "田中 さくら" };
const char *const sections[] = { "Files", "Shared", "Recent", "Storage" };

QByteArray quoted(const QByteArray &text)
{
    return '"' + text + '"';
}

// About 18 MB: 100,000 items of about 180 bytes, as the backend sends them.
QByteArray largeSnapshot()
{
    QByteArray json = R"({"owner_name":"Zoë Müller","headline":"Secure cloud storage for everything.",)"
                      R"("metrics":[{"id":"files","label":"Files","value":"248"}],"items":[)";
    json.reserve(itemCount * bytesPerItem + 1024);
    for (qsizetype i = 0; i < itemCount; ++i) {
        if (i > 0)
            json += ',';
        const QByteArray number = QByteArray::number(i);
        QByteArray item = R"({"id":"item-)" + number + R"(","section":)" + quoted(sections[i % 4]);
        item += R"(,"title":)" + quoted(QByteArray(fileNames[i % 8]) + " (" + number + ")");
        if (i % 3 != 0)
            item += R"(,"meta":)" + quoted("Edited " + QByteArray::number(i % 28 + 1) + " March");
        if (i % 5 == 0)
            item += R"(,"badge":"New")";
        if (i % 4 == 0)
            item += R"(,"unread":true)";
        QByteArray subtitle = "Shared by " + QByteArray(owners[i % 4]) + " · " + number + " KB ";
        const qsizetype rest = bytesPerItem - item.size() - qsizetype(sizeof(R"(,"subtitle":""})") - 1);
        while (subtitle.size() < rest)
            subtitle += "with the team ";
        subtitle.truncate(qMax(rest, qsizetype(1)));
        item += R"(,"subtitle":)" + quoted(subtitle) + '}';
        json += item;
    }
    json += "]}";
    return json;
}

// utime + stime of a process, in clock ticks.
std::optional<qint64> cpuTicks(qint64 pid)
{
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray line = stat.readAll();
    // The command name may hold spaces; the fields counted from after its ')'.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return std::nullopt;
    return fields[11].toLongLong() + fields[12].toLongLong();
}

qint64 peakResidentKiB(qint64 pid)
{
    QFile status(u"/proc/%1/status"_s.arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

// Runs the app against a backend serving `document`; its VmHWM in KiB once the snapshot
// was served and the app used no CPU for a while, or -1.
qint64 measure(const QString &program, const QByteArray &document)
{
    TestHttpServer backend;
    backend.setRoute(snapshotPath, ScriptedResponse::json(document));
    const AppHome home(backend.url().toString());
    if (!home.isValid())
        return -1;
    QProcessEnvironment environment = home.environment(QString());
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);

    QProcess app;
    app.setProgram(program);
    app.setProcessEnvironment(environment);
    app.setStandardOutputFile(QProcess::nullDevice());
    app.setStandardErrorFile(QProcess::nullDevice());
    app.start();
    if (!app.waitForStarted(10000))
        return -1;
    const qint64 pid = app.processId();

    // Polling a child's CPU time is what waiting for it to settle means here: a
    // benchmark, not a test, so the fixed pauses are the measurement's sampling.
    const QDeadlineTimer deadline(120000);
    std::optional<qint64> lastTicks;
    QElapsedTimer quiet;
    qint64 result = -1;
    while (!deadline.hasExpired() && app.state() == QProcess::Running) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(50);
        if (backend.requestCount(snapshotPath) == 0)
            continue;
        const std::optional<qint64> ticks = cpuTicks(pid);
        if (!ticks)
            break;
        if (ticks != lastTicks) {
            lastTicks = ticks;
            quiet.start();
        } else if (quiet.elapsed() >= 1500) {
            result = peakResidentKiB(pid);
            break;
        }
    }
    app.terminate();
    if (!app.waitForFinished(10000)) {
        app.kill();
        app.waitForFinished(5000);
    }
    return result;
}

qint64 median(QList<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? -1 : values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QByteArray empty = R"({"owner_name":"Bench","headline":"Empty","metrics":[],"items":[]})";
    const QByteArray large = largeSnapshot();
    const QStringList arguments = QCoreApplication::arguments();
    const QString program = arguments.size() > 1 ? arguments[1] : QString::fromUtf8(OSTREL_BINARY);

    QList<qint64> baseline;
    QList<qint64> loaded;
    for (int run = 0; run < 3; ++run) {
        baseline << measure(program, empty);
        loaded << measure(program, large);
    }
    const qint64 baselineKiB = median(baseline);
    const qint64 loadedKiB = median(loaded);
    if (baselineKiB < 0 || loadedKiB < 0) {
        std::fprintf(stderr, "bench_memory: the app did not settle\n");
        return 1;
    }
    const double documentMb = double(large.size()) / (1024.0 * 1024.0);
    std::printf("load_document_mb: %.1f\n", documentMb);
    std::printf("load_baseline_peak_rss_mb: %.1f\n", double(baselineKiB) / 1024.0);
    std::printf("load_peak_rss_mb: %.1f\n", double(loadedKiB) / 1024.0);
    std::printf("load_peak_rss_ratio: %.2f\n",
                double(loadedKiB - baselineKiB) * 1024.0 / double(large.size()));
    return 0;
}
