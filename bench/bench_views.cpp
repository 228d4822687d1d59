// Speed and memory of the screens with large snapshots, on the offscreen platform:
// - a section screen given 1,000,000 items, from handing it the snapshot to its first
//   painted frame, and the memory it adds beyond the records (per item, for 100k and
//   1M items: the same figure means it does not grow with the list);
// - finding in a 1,000,000-row section: the first keystroke right after opening Find,
//   to the first matching rows on display and to the whole answer (the search keys are
//   built meanwhile), then each keystroke of a text typed into the find field, from the
//   keystroke to the filtered rows on display;
// - a dashboard rebuild for 100,000 items and 50 metrics;
// - a dashboard given 20,000 metrics (every card reachable), and one given a 100 KB title, headline and
// metric
//   (no spaces), from handing it the snapshot to its painted frame.
// Prints `name: value` lines; times are medians in milliseconds.
#include "Models/AppSection.h"
#include "Models/AppSnapshot.h"
#include "Models/SnapshotJson.h"
#include "Views/DashboardView.h"
#include "Views/SectionListModel.h"
#include "Views/SectionView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListView>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <malloc.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const char *const sectionNames[] = { "Files", "Shared", "Recent", "Storage" };

// Titles of varied length: some wrap at the screen's width, some subtitles take two lines.
AppSnapshot makeSnapshot(qsizetype itemCount, int metricCount, bool allInFiles)
{
    AppSnapshot snapshot;
    snapshot.ownerName = u"Bench"_s;
    snapshot.headline = u"Secure cloud storage for everything."_s;
    for (int i = 0; i < metricCount; ++i)
        snapshot.metrics.append(Metric { u"m%1"_s.arg(i), u"Metric %1"_s.arg(i), QString::number(i * 17),
                                         i % 3 ? std::optional(u"of %1"_s.arg(i * 100)) : std::nullopt });
    snapshot.items.reserve(itemCount);
    const QString longTitle
        = u"Quarterly report with every department's figures and the notes of the board "_s;
    const QString longSubtitle = u"Shared by Idrelle with the finance team, the auditors and the two "
                                 u"external advisers who asked for it last week · 2.1 MB"_s;
    for (qsizetype i = 0; i < itemCount; ++i) {
        FeedItem item;
        item.id = QString::number(i);
        item.section = QString::fromLatin1(allInFiles ? "Files" : sectionNames[i % 4]);
        item.title = (i % 7 == 0 ? longTitle : u"File "_s) + QString::number(i);
        item.subtitle = i % 5 == 0 ? longSubtitle : u"Shared by Idrelle · 2.1 MB"_s;
        if (i % 2)
            item.meta = u"Yesterday"_s;
        if (i % 9 == 0)
            item.badge = u"New"_s;
        if (i % 4 == 0)
            item.unread = true;
        snapshot.items.append(std::move(item));
    }
    // Held as the app holds a loaded snapshot: decoded, with one string for each repeated
    // text (a section's name, a date, a badge) rather than a copy per item.
    return SnapshotJson::decode(SnapshotJson::encode(snapshot));
}

qint64 residentBytes()
{
    QFile statm(u"/proc/self/statm"_s);
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

// CPU time of the whole process (every thread), in milliseconds: on a busy machine the
// wall-clock figures include waiting for a core, this does not.
double processCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

// Notes the first paint of a widget after it is armed.
class PaintWatcher : public QObject
{
    Q_OBJECT

public:
    explicit PaintWatcher(QWidget *widget) { widget->installEventFilter(this); }
    void arm() { painted = false; }
    bool painted = true;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

void waitFor(const std::function<bool()> &done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

struct SectionFigures
{
    double openMs = 0;
    double fullLayoutMs = 0;
    double fullLayoutCpuMs = 0;
    double extraBytesPerItem = 0;
    double modelBytesPerItem = 0;
};

SectionFigures measureSection(qsizetype itemCount, int runs)
{
    const AppSnapshot snapshot = makeSnapshot(itemCount, 0, true);
    QList<double> opens;
    SectionFigures figures;
    for (int run = 0; run < runs; ++run) {
        SectionView view(nullptr, AppSection::files);
        view.resize(780, 680);
        view.show();
        QListView *list = view.listView();
        PaintWatcher watcher(list->viewport());
        waitFor([&] { return watcher.painted; });
        QCoreApplication::processEvents();

        // Memory the decoder freed would otherwise be reused unseen by what is measured.
        malloc_trim(0);
        const qint64 before = residentBytes();
        watcher.arm();
        const double cpuStart = processCpuMs();
        QElapsedTimer timer;
        timer.start();
        view.rebuild(snapshot);
        waitFor([&] { return watcher.painted; });
        opens << timer.nsecsElapsed() / 1e6;
        if (run > 0)
            continue;
        // The rest of the rows are measured in the background, a batch per turn.
        const QModelIndex last = list->model()->index(list->model()->rowCount() - 1, 0);
        waitFor([&] { return list->visualRect(last).isValid(); });
        figures.fullLayoutMs = timer.nsecsElapsed() / 1e6;
        figures.fullLayoutCpuMs = processCpuMs() - cpuStart;
        const qint64 after = residentBytes();
        figures.extraBytesPerItem = double(after - before) / double(itemCount);
        figures.modelBytesPerItem = double(view.listModel()->ownBytes()) / double(itemCount);
    }
    figures.openMs = median(opens);
    return figures;
}

void measureFilter()
{
    const AppSnapshot snapshot = makeSnapshot(1000000, 0, true);
    SectionView view(nullptr, AppSection::files);
    view.resize(780, 680);
    view.show();
    view.rebuild(snapshot);
    QCoreApplication::processEvents();
    QLineEdit *field = view.findField();
    int applied = 0;
    QObject::connect(&view, &SectionView::filterApplied, [&applied] { ++applied; });
    {
        // Open Find and type one letter at once: the first rows that match are on display
        // while the rest of the list is still being searched.
        const double cpuStart = processCpuMs();
        QElapsedTimer timer;
        timer.start();
        view.startFind();
        field->setText(u"q"_s);
        waitFor([&] { return applied > 0; });
        std::printf("filter_1m_first_keystroke_ms: %.1f\n", timer.nsecsElapsed() / 1e6);
        waitFor([&] { return !view.isFiltering(); });
        std::printf("filter_1m_first_keystroke_complete_ms: %.1f\n", timer.nsecsElapsed() / 1e6);
        std::printf("filter_1m_first_keystroke_complete_cpu_ms: %.1f\n", processCpuMs() - cpuStart);
    }
    QList<double> cpu;
    const auto type = [&](const QString &text) {
        const int before = applied;
        const double cpuStart = processCpuMs();
        QElapsedTimer timer;
        timer.start();
        field->setText(text);
        waitFor([&] { return applied > before && !view.isFiltering(); });
        cpu << processCpuMs() - cpuStart;
        return timer.nsecsElapsed() / 1e6;
    };
    QList<double> keystrokes;
    for (int round = 0; round < 3; ++round) {
        type(QString());
        const QString text = u"report 12"_s;
        for (qsizetype length = 1; length <= text.size(); ++length)
            keystrokes << type(text.left(length));
    }
    std::sort(keystrokes.begin(), keystrokes.end());
    std::printf("filter_1m_keystroke_ms: %.1f\n", median(keystrokes));
    std::printf("filter_1m_keystroke_max_ms: %.1f\n", keystrokes.last());
    std::printf("filter_1m_keystroke_cpu_ms: %.1f\n", median(cpu));
}

void measureDashboard()
{
    const AppSnapshot snapshot = makeSnapshot(100000, 50, false);
    const AppSnapshot other = makeSnapshot(100000, 50, false);
    DashboardView view(nullptr);
    view.resize(780, 680);
    view.show();
    PaintWatcher watcher(view.widget());
    waitFor([&] { return watcher.painted; });

    QList<double> rebuilds;
    QList<double> painted;
    for (int run = 0; run < 21; ++run) {
        watcher.arm();
        QElapsedTimer timer;
        timer.start();
        view.rebuild(run % 2 ? snapshot : other, std::nullopt, run % 3 == 0);
        rebuilds << timer.nsecsElapsed() / 1e6;
        waitFor([&] { return watcher.painted; });
        painted << timer.nsecsElapsed() / 1e6;
    }
    std::printf("dashboard_rebuild_100k_ms: %.2f\n", median(rebuilds));
    std::printf("dashboard_rebuild_to_paint_100k_ms: %.2f\n", median(painted));
}

struct PaintFigures
{
    double ms = 0;
    double cpuMs = 0;
};

// From rebuild() to the painted frame, median of `runs`, alternating two equal
// snapshots; with `newMetrics`, the two differ in every metric's value, so that every
// run lays out the metric grid anew.
PaintFigures rebuildToPaint(const AppSnapshot &snapshot, int runs, bool newMetrics = false)
{
    AppSnapshot other = snapshot;
    if (newMetrics)
        for (Metric &metric : other.metrics)
            metric.value += u'+';
    DashboardView view(nullptr);
    view.resize(780, 680);
    view.show();
    PaintWatcher watcher(view.widget());
    waitFor([&] { return watcher.painted; });
    QList<double> painted;
    QList<double> cpu;
    for (int run = 0; run < runs; ++run) {
        watcher.arm();
        const double cpuStart = processCpuMs();
        QElapsedTimer timer;
        timer.start();
        view.rebuild(run % 2 ? snapshot : other, std::nullopt, false);
        waitFor([&] { return watcher.painted; });
        painted << timer.nsecsElapsed() / 1e6;
        cpu << processCpuMs() - cpuStart;
    }
    return { median(painted), median(cpu) };
}

void measureUnboundedInput()
{
    const AppSnapshot manyMetrics = makeSnapshot(100, 20000, false);
    // Every card of the grid is reachable (Tab, screen reader); each run lays it out anew.
    const PaintFigures metrics = rebuildToPaint(manyMetrics, 11, true);
    std::printf("dashboard_20k_metrics_ms: %.2f\n", metrics.ms);
    std::printf("dashboard_20k_metrics_cpu_ms: %.2f\n", metrics.cpuMs);

    AppSnapshot longTexts = makeSnapshot(100, 4, false);
    const QString huge(qsizetype { 100 } * 1024, u'W');
    longTexts.headline = huge;
    longTexts.metrics.first().value = huge;
    longTexts.items.first().title = huge;
    longTexts.items.first().section = u"Files"_s;
    std::printf("dashboard_100kb_title_ms: %.2f\n", rebuildToPaint(longTexts, 11).ms);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // `bench_views dashboard` runs the dashboard's figures alone.
    if (QCoreApplication::arguments().value(1) == u"dashboard") {
        measureDashboard();
        measureUnboundedInput();
        return 0;
    }

    const SectionFigures small = measureSection(100000, 5);
    const SectionFigures large = measureSection(1000000, 5);
    std::printf("section_100k_open_ms: %.2f\n", small.openMs);
    std::printf("section_1m_open_ms: %.2f\n", large.openMs);
    // Not a wait: the screen is usable meanwhile; this is when the scroll bar knows the full length.
    std::printf("section_1m_full_layout_ms: %.0f\n", large.fullLayoutMs);
    std::printf("section_1m_full_layout_cpu_ms: %.0f\n", large.fullLayoutCpuMs);
    std::printf("section_100k_extra_bytes_per_item: %.1f\n", small.extraBytesPerItem);
    std::printf("section_1m_extra_bytes_per_item: %.1f\n", large.extraBytesPerItem);
    std::printf("section_1m_model_bytes_per_item: %.1f\n", large.modelBytesPerItem);
    measureFilter();
    measureDashboard();
    measureUnboundedInput();
    return 0;
}

#include "bench_views.moc"
