#include "AppHome.h"
#include "Fixtures.h"
#include "TestHttpServer.h"
#include "VirtualDisplay.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <csignal>
#include <sys/types.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int startTimeout = 60000;

// The output of an X client tool run against `display`, or a null string if it failed.
QString ask(const QString &display, const QString &tool, const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"DISPLAY"_s, display);
    process.setProcessEnvironment(environment);
    process.start(tool, arguments);
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        return {};
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

// The numbers after the last '=' of an xprop line ("_NET_FRAME_EXTENTS(CARDINAL) = 1, 1, 25, 4").
QList<int> numbersOf(const QString &line)
{
    QList<int> numbers;
    const QString values = line.section(u'=', -1);
    for (const QString &part : values.split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int number = part.trimmed().toInt(&ok, 0);
        if (ok)
            numbers << number;
    }
    return numbers;
}

} // namespace

// The real binary's first window on a small screen under a real window manager
// (Debian's openbox), read from outside with the X tools: the frame the manager puts
// around the window is known only after the window is mapped, and the whole of it must
// still be on the screen.
class tst_FirstWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void fitsTheScreenWithItsFrame();

private:
    // The app's top-level window that the manager lists, or 0.
    quint64 appWindow() const;
    // Where the window's frame is on the screen, or an invalid rectangle while unknown.
    QRect frameOf(quint64 window) const;

    VirtualDisplay m_display;
    QProcess m_manager;
    QString m_xprop;
    QString m_xwininfo;
    QProcess m_app;
};

void tst_FirstWindow::initTestCase()
{
    const QString openbox = QStandardPaths::findExecutable(u"openbox"_s);
    m_xprop = QStandardPaths::findExecutable(u"xprop"_s);
    m_xwininfo = QStandardPaths::findExecutable(u"xwininfo"_s);
    if (openbox.isEmpty() || m_xprop.isEmpty() || m_xwininfo.isEmpty())
        QSKIP("openbox, xprop or xwininfo is not installed (scripts/deps lists them)");
    QVERIFY2(m_display.start(QString::fromUtf8(OSTREL_XVFB), QSize(1024, 700)),
             qPrintable(m_display.errorString()));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"DISPLAY"_s, m_display.name());
    m_manager.setProcessEnvironment(environment);
    m_manager.setProgram(openbox);
    m_manager.setArguments({ u"--sm-disable"_s });
    m_manager.start();
    QVERIFY2(m_manager.waitForStarted(5000), qPrintable(m_manager.errorString()));
    // The manager is at work once it names itself on the root window.
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     return ask(m_display.name(), m_xprop, { u"-root"_s, u"_NET_SUPPORTING_WM_CHECK"_s })
                         .contains(u"window id"_s);
                 },
                 startTimeout),
             m_manager.readAllStandardError().constData());
}

void tst_FirstWindow::cleanupTestCase()
{
    for (QProcess *process : { &m_app, &m_manager }) {
        if (process->state() == QProcess::NotRunning)
            continue;
        ::kill(static_cast<pid_t>(process->processId()), SIGTERM);
        if (!process->waitForFinished(10000)) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
}

quint64 tst_FirstWindow::appWindow() const
{
    const QString clients = ask(m_display.name(), m_xprop, { u"-root"_s, u"_NET_CLIENT_LIST"_s });
    static const QRegularExpression ids(u"0x[0-9a-fA-F]+"_s);
    for (auto match = ids.globalMatch(clients.section(u'#', -1)); match.hasNext();) {
        const QString id = match.next().captured();
        const QList<int> pid = numbersOf(ask(m_display.name(), m_xprop, { u"-id"_s, id, u"_NET_WM_PID"_s }));
        if (pid.size() == 1 && pid.first() == m_app.processId())
            return id.toULongLong(nullptr, 16);
    }
    return 0;
}

QRect tst_FirstWindow::frameOf(quint64 window) const
{
    const QString id = u"0x"_s + QString::number(window, 16);
    const QList<int> extents
        = numbersOf(ask(m_display.name(), m_xprop, { u"-id"_s, id, u"_NET_FRAME_EXTENTS"_s }));
    const QString info = ask(m_display.name(), m_xwininfo, { u"-id"_s, id });
    const auto field = [&info](const QString &name) {
        static const QRegularExpression number(u"-?\\d+"_s);
        for (const QString &line : info.split(u'\n'))
            if (line.trimmed().startsWith(name))
                return number.match(line.section(u':', 1)).captured().toInt();
        return -1;
    };
    if (extents.size() != 4 || !info.contains(u"Map State: IsViewable"_s))
        return {};
    const int left = extents[0];
    const int right = extents[1];
    const int top = extents[2];
    const int bottom = extents[3];
    return { field(u"Absolute upper-left X"_s) - left, field(u"Absolute upper-left Y"_s) - top,
             field(u"Width"_s) + left + right, field(u"Height"_s) + top + bottom };
}

void tst_FirstWindow::fitsTheScreenWithItsFrame()
{
    TestHttpServer backend;
    backend.setRoute(Fixtures::snapshotPath,
                     ScriptedResponse::json(R"({"owner_name":"E2E","headline":"A small screen",)"
                                            R"("metrics":[],"items":[]})"));
    const AppHome home(backend.url().toString());
    QVERIFY(home.isValid());
    m_app.setProgram(QString::fromUtf8(OSTREL_BINARY));
    m_app.setProcessEnvironment(home.environment(m_display.name()));
    m_app.start();
    QVERIFY2(m_app.waitForStarted(5000), qPrintable(m_app.errorString()));

    quint64 window = 0;
    QVERIFY2(
        QTest::qWaitFor([&] { return (window = appWindow()) != 0 || m_app.state() != QProcess::Running; },
                        startTimeout),
        "the window manager never listed the app's window");
    QVERIFY2(window != 0, m_app.readAllStandardError().constData());

    // The manager frames the window when it maps it; the app then fits it, frame and all.
    const QRect screen(0, 0, 1024, 700);
    QRect frame;
    const bool fits = QTest::qWaitFor(
        [&] {
            frame = frameOf(window);
            return frame.isValid() && frame.height() > 0 && screen.contains(frame);
        },
        startTimeout);
    const QString seen = u"frame %1,%2 %3x%4 on a screen of 1024x700"_s.arg(frame.x())
                             .arg(frame.y())
                             .arg(frame.width())
                             .arg(frame.height());
    QVERIFY2(fits, qPrintable(seen));
    // It was framed (or the test shows nothing), and it uses the room it has: the default
    // width fits; the height is what the screen leaves.
    const QList<int> extents
        = numbersOf(ask(m_display.name(), m_xprop,
                        { u"-id"_s, u"0x"_s + QString::number(window, 16), u"_NET_FRAME_EXTENTS"_s }));
    QVERIFY2(extents.value(2) > 0, qPrintable(seen));
    QVERIFY2(frame.height() >= 650, qPrintable(seen));
    QCOMPARE(frame.width() - extents.value(0) - extents.value(1), 1000);
    QVERIFY(m_app.state() == QProcess::Running);
}

QTEST_MAIN(tst_FirstWindow)
#include "tst_firstwindow.moc"
