// Start-up to first painted frame, measured on fresh processes:
//     bench_startup [blocks]
//     bench_startup --profile app|label|bare     one child, ended at its first frame
// Each sample runs this program again as a child that opens the real app window
// (OstrelApp, its model and its first window), a bare QWidget of the same size, or
// that bare window with one label, on the offscreen platform, and reports once the
// window's first frame has been painted. The time is taken by the parent from
// starting the child to that report, so it includes loading the program and its
// libraries. Prints
//     startup_first_paint_ms: <median for the app window>
//     startup_bare_first_paint_ms: <median for the bare window>
//     startup_ratio_vs_bare: <median over the blocks of app / bare>
//     startup_label_ratio_vs_bare: <the same for the window with one label>
//     startup_ratio_vs_label: <median over the blocks of app / the window with one label>
// The bare window paints no text, so it never reads the font configuration or opens a
// font; the window with one label does, and nothing else. Its ratio is the least that
// any window showing text pays over the bare one on the machine at hand, which puts
// the app's ratio in proportion.
//
// --profile runs one child on its own and ends the process the moment its first frame is
// done, so that a profiler sees the start-up and nothing of the teardown:
//     QT_QPA_PLATFORM=offscreen valgrind --tool=callgrind bench_startup --profile app

#include "App/OstrelApp.h"
#include "Services/AppIdentity.h"
#include "Views/MainWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QHash>
#include <QLabel>
#include <QMetaObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextStream>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr auto childFlag = "--child";
constexpr auto profileFlag = "--profile";
constexpr auto paintedLine = "painted";

// Reports the end of the first frame of its window: the first paint event of any of
// the window's widgets happens while some outer event (an expose, an update request)
// is handled, and when that outer event returns the frame has been painted and
// flushed. Reported at once, before anything else the event loop has queued.
class FrameWatchingApplication : public QApplication
{
    Q_OBJECT

public:
    using QApplication::QApplication;

    void watch(QWidget *window) { m_window = window; }
    void endAtFirstFrame() { m_endAtFirstFrame = true; }

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (!m_painted && event->type() == QEvent::Paint) {
            auto *widget = qobject_cast<QWidget *>(receiver);
            m_painted = widget && m_window && widget->window() == m_window;
        }
        ++m_depth;
        const bool handled = QApplication::notify(receiver, event);
        --m_depth;
        if (m_depth == 0 && m_painted && !m_reported) {
            m_reported = true;
            std::fputs(paintedLine, stdout);
            std::fputc('\n', stdout);
            std::fflush(stdout);
            // No destructors and no exit handlers: what a profile shows ends here.
            if (m_endAtFirstFrame)
                std::_Exit(0);
            QMetaObject::invokeMethod(this, &QCoreApplication::quit, Qt::QueuedConnection);
        }
        return handled;
    }

private:
    QWidget *m_window = nullptr;
    int m_depth = 0;
    bool m_painted = false;
    bool m_reported = false;
    bool m_endAtFirstFrame = false;
};

int runChild(int argc, char **argv, const QString &kind, bool endAtFirstFrame)
{
    FrameWatchingApplication application(argc, argv);
    if (endAtFirstFrame)
        application.endAtFirstFrame();
    AppIdentity::apply();
    int status = 0;
    if (kind == u"app") {
        OstrelApp app;
        application.watch(app.openWindow());
        status = QApplication::exec();
    } else {
        QWidget window;
        window.resize(MainWindow::defaultWidth, MainWindow::defaultHeight);
        if (kind == u"label")
            (new QLabel(AppIdentity::name(), &window))->move(24, 24);
        application.watch(&window);
        window.show();
        status = QApplication::exec();
    }
    return status;
}

// Milliseconds from starting a child to its report, or a negative value on failure.
double sample(const QString &program, const QString &kind, const QProcessEnvironment &environment)
{
    QProcess child;
    child.setProgram(program);
    child.setArguments({ QString::fromLatin1(childFlag), kind });
    child.setProcessEnvironment(environment);
    // Kept apart and shown only when the child fails: the offscreen platform warns
    // about things that do not matter here.
    child.setProcessChannelMode(QProcess::SeparateChannels);

    QElapsedTimer timer;
    timer.start();
    child.start();
    double elapsed = -1;
    while (child.waitForReadyRead(30000)) {
        if (child.canReadLine() && child.readLine().trimmed() == paintedLine) {
            elapsed = static_cast<double>(timer.nsecsElapsed()) / 1e6;
            break;
        }
    }
    if (!child.waitForFinished(30000))
        child.kill();
    if (elapsed < 0)
        QTextStream(stderr) << child.readAllStandardError();
    return elapsed;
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
    if (argc >= 3 && std::strcmp(argv[1], childFlag) == 0)
        return runChild(argc, argv, QString::fromLatin1(argv[2]), false);
    if (argc >= 3 && std::strcmp(argv[1], profileFlag) == 0)
        return runChild(argc, argv, QString::fromLatin1(argv[2]), true);

    QCoreApplication application(argc, argv);
    const int blocks = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 15;

    // The children keep away from the user's own preferences and display.
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    environment.insert(u"HOME"_s, home.path());
    environment.insert(u"XDG_CONFIG_HOME"_s, home.filePath(u"config"_s));
    environment.insert(u"XDG_RUNTIME_DIR"_s, home.path());

    const QString program = QCoreApplication::applicationFilePath();
    // One warm-up of each, so the first sample does not pay for a cold disk cache.
    sample(program, u"bare"_s, environment);
    sample(program, u"label"_s, environment);
    sample(program, u"app"_s, environment);

    // Runs come in blocks of bare, app, label, label, app, bare. Alternating means a
    // slow spell of the machine hits every kind alike; the mirrored order matters
    // because on some machines every other new process starts markedly slower, and a
    // fixed order would hand one kind all the slow starts for as long as that rhythm
    // holds. Each block gives every kind one start of either rhythm.
    const QStringList order { u"bare"_s, u"app"_s, u"label"_s, u"label"_s, u"app"_s, u"bare"_s };
    std::vector<double> app;
    std::vector<double> bare;
    std::vector<double> ratios;
    std::vector<double> labelRatios;
    std::vector<double> appToLabel;
    for (int block = 0; block < blocks; ++block) {
        QHash<QString, double> sums;
        for (const QString &kind : order) {
            const double elapsed = sample(program, kind, environment);
            if (elapsed < 0) {
                QTextStream(stderr) << "a child did not report its first frame\n";
                return 1;
            }
            sums[kind] += elapsed;
        }
        const double bareSum = sums.value(u"bare"_s);
        bare.push_back(bareSum / 2);
        app.push_back(sums.value(u"app"_s) / 2);
        ratios.push_back(sums.value(u"app"_s) / bareSum);
        labelRatios.push_back(sums.value(u"label"_s) / bareSum);
        appToLabel.push_back(sums.value(u"app"_s) / sums.value(u"label"_s));
    }

    const double appMedian = median(app);
    const double bareMedian = median(bare);
    QTextStream out(stdout);
    out.setRealNumberPrecision(3);
    out.setRealNumberNotation(QTextStream::FixedNotation);
    out << "startup_first_paint_ms: " << appMedian << "\n";
    out << "startup_bare_first_paint_ms: " << bareMedian << "\n";
    out << "startup_ratio_vs_bare: " << median(ratios) << "\n";
    out << "startup_label_ratio_vs_bare: " << median(labelRatios) << "\n";
    out << "startup_ratio_vs_label: " << median(appToLabel) << "\n";
    return 0;
}

#include "bench_startup.moc"
