#include "App/OstrelApp.h"
#include "Fixtures.h"
#include "Models/SnapshotJson.h"
#include "Process/QuitSignalHandler.h"
#include "Services/NetworkSession.h"
#include "TestHttpServer.h"
#include "ViewModels/AppViewModel.h"
#include "Views/DashboardView.h"
#include "Views/MainWindow.h"
#include "Views/RootView.h"
#include "Views/Toolkit/Colors.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

using Fixtures::feedPath;
using Fixtures::snapshotPath;

QByteArray backendDocument(const QByteArray &headline)
{
    return R"({"owner_name":"Owner","headline":")" + headline + R"(","metrics":[],"items":[]})";
}

// `count` items in Files, every seventh with a title long enough to wrap.
QByteArray manyFilesDocument(int count)
{
    AppSnapshot snapshot { u"Owner"_s, u"Many files"_s, {}, {} };
    for (int i = 0; i < count; ++i) {
        const QString title = u"File %1"_s.arg(i)
            + (i % 7 == 0 ? u" with a title long enough to wrap onto a second line of the row"_s : QString());
        snapshot.items << FeedItem { QString::number(i), u"Files"_s, title, u"Edited today"_s,
                                     u"10:42"_s,         {},         {} };
    }
    return SnapshotJson::encode(snapshot);
}

QString headlineOf(MainWindow *window)
{
    auto *dashboard = qobject_cast<DashboardView *>(window->rootView()->currentDetail());
    auto *headline = dashboard ? dashboard->findChild<QLabel *>(u"dashboardHeadline"_s) : nullptr;
    return headline ? headline->text() : u"no dashboard"_s;
}

// Counts the timer events the objects of this thread get, and says whose they were.
class TimerEventCounter : public QObject
{
public:
    QStringList receivers;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Timer || event->type() == QEvent::ZeroTimerEvent)
            receivers.append(QString::fromLatin1(watched->metaObject()->className()) + u' '
                             + watched->objectName());
        return false;
    }
};

enum class QuitBy
{
    quitShortcut,
    closingLastWindow,
    sigterm,
    sigint,
};

} // namespace

Q_DECLARE_METATYPE(QuitBy)

class tst_OstrelApp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void firstWindowLoadsOnce();
    void newWindowSharesTheModelAndLoads();
    void closingAWindowMidLoadDoesNotCancelIt();
    void tintAndIcon();
    void nothingRunsOnATimerWhenIdle_data();
    void nothingRunsOnATimerWhenIdle();
    void quitsCleanlyWithRequestsInFlight_data();
    void quitsCleanlyWithRequestsInFlight();

private:
    std::unique_ptr<OstrelApp> makeApp();

    QTemporaryDir m_settingsDir;
    std::unique_ptr<TestHttpServer> m_server;
    int m_loadsFinished = 0;
};

void tst_OstrelApp::initTestCase()
{
    QVERIFY(m_settingsDir.isValid());
    Fixtures::keepSettingsIn(m_settingsDir);
}

void tst_OstrelApp::init()
{
    m_server = std::make_unique<TestHttpServer>();
    m_server->setRoute(snapshotPath, ScriptedResponse::json(backendDocument("Backend headline")));
    m_server->setRoute(feedPath, ScriptedResponse::json(R"({"version":"1.0.0"})"));
    // The stored address the app's own settings store starts from.
    Fixtures::storeBaseURL(m_server->url().toString());
    m_loadsFinished = 0;
}

void tst_OstrelApp::cleanup()
{
    m_server.reset();
}

std::unique_ptr<OstrelApp> tst_OstrelApp::makeApp()
{
    AppServices services;
    services.updateFeedURL = m_server->url(QString::fromLatin1(feedPath));
    services.snapshotTimeout = 5s;
    services.updateTimeout = 5s;
    services.keyringService.clear();
    auto app = std::make_unique<OstrelApp>(services);
    connect(app->model(), &AppViewModel::isLoadingChanged, this, [this, model = app->model()] {
        if (!model->isLoading())
            ++m_loadsFinished;
    });
    return app;
}

void tst_OstrelApp::firstWindowLoadsOnce()
{
    const auto app = makeApp();
    QCOMPARE(m_server->requests().size(), 0);

    MainWindow *window = app->openWindow();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTRY_COMPARE(m_loadsFinished, 1);
    QCOMPARE(app->windows(), QList<MainWindow *> { window });
    QCOMPARE(window->size(), QSize(1000, 680));
    QCOMPARE(headlineOf(window), u"Backend headline"_s);
    QCOMPARE(m_server->requestCount(snapshotPath), 1);
    QCOMPARE(m_server->requestCount(feedPath), 1);
}

void tst_OstrelApp::newWindowSharesTheModelAndLoads()
{
    const auto app = makeApp();
    MainWindow *first = app->openWindow();
    first->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(first));
    QTRY_COMPARE(m_loadsFinished, 1);

    m_server->setRoute(snapshotPath, ScriptedResponse::json(backendDocument("Second load")));
    QTest::keySequence(first, QKeySequence(Qt::CTRL | Qt::Key_N));
    QCOMPARE(app->windows().size(), 2);
    MainWindow *second = app->windows().last();
    QVERIFY(second != first);
    QVERIFY(QTest::qWaitForWindowExposed(second));

    QTRY_COMPARE(m_loadsFinished, 2);
    QCOMPARE(m_server->requestCount(snapshotPath), 2);
    // One model: both windows show what the second load brought.
    QCOMPARE(headlineOf(first), u"Second load"_s);
    QCOMPARE(headlineOf(second), u"Second load"_s);
    // A new window starts on the dashboard, whatever the first one shows.
    QVERIFY(second->rootView()->sidebar()->selectedItems().isEmpty());
}

void tst_OstrelApp::closingAWindowMidLoadDoesNotCancelIt()
{
    ScriptedResponse slow = ScriptedResponse::json(backendDocument("Backend headline"));
    slow.delayBeforeHeaders = 400ms;
    m_server->setRoute(snapshotPath, slow);

    const auto app = makeApp();
    MainWindow *first = app->openWindow();
    first->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(first));
    QTest::keySequence(first, QKeySequence(Qt::CTRL | Qt::Key_N));
    QPointer<MainWindow> second = app->windows().last();
    QVERIFY(QTest::qWaitForWindowExposed(second));
    QTRY_COMPARE(m_server->requestCount(snapshotPath), 2);

    // Both loads are waiting for the backend; the second window, whose load is the
    // newer one, goes.
    second->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(second));
    QTest::keySequence(second, QKeySequence(Qt::CTRL | Qt::Key_W));
    QTRY_VERIFY(second.isNull());
    QCOMPARE(m_loadsFinished, 0);

    // The newer load still ends and publishes for the window that remains (the older
    // one, superseded, ends without a word).
    QTRY_COMPARE_WITH_TIMEOUT(m_loadsFinished, 1, 5000);
    QCOMPARE(app->windows(), QList<MainWindow *> { first });
    QVERIFY(!app->model()->isOffline());
    QCOMPARE(app->model()->errorMessage(), std::nullopt);
    QCOMPARE(headlineOf(first), u"Backend headline"_s);
}

void tst_OstrelApp::tintAndIcon()
{
    const auto app = makeApp();
    QCOMPARE(QApplication::palette().color(QPalette::Highlight), Colors::accent());
    QCOMPARE(QApplication::palette().color(QPalette::Link), Colors::accent());

    const QIcon icon = QGuiApplication::windowIcon();
    QVERIFY(!icon.isNull());
    const QImage picture = icon.pixmap(QSize(64, 64)).toImage();
    QVERIFY(!picture.isNull());
    // Our mark: the accent colour, drawn from the bundled drawing.
    QCOMPARE(picture.pixelColor(32, 8).rgb(), Colors::accent().rgb());
}

void tst_OstrelApp::nothingRunsOnATimerWhenIdle_data()
{
    QTest::addColumn<int>("sidebarRow");
    QTest::addColumn<int>("backendStatus");
    QTest::addColumn<int>("files");
    QTest::newRow("dashboard") << 0 << 200 << 0;
    QTest::newRow("dashboard, offline") << 0 << 503 << 0;
    QTest::newRow("files") << 1 << 200 << 0;
    // Laid out in batches, one per turn of the event loop, until every row is measured.
    QTest::newRow("files, 30,000 rows") << 1 << 200 << 30000;
    QTest::newRow("settings, offline") << 5 << 503 << 0;
}

void tst_OstrelApp::nothingRunsOnATimerWhenIdle()
{
    QFETCH(int, sidebarRow);
    QFETCH(int, backendStatus);
    QFETCH(int, files);
    if (backendStatus != 200)
        m_server->setRoute(snapshotPath, ScriptedResponse::json("{}", backendStatus));
    else if (files > 0)
        m_server->setRoute(snapshotPath, ScriptedResponse::json(manyFilesDocument(files)));
    const auto app = makeApp();
    MainWindow *window = app->openWindow();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTRY_COMPARE(m_loadsFinished, 1);
    QCOMPARE(app->model()->isOffline(), backendStatus != 200);
    window->rootView()->sidebar()->setCurrentRow(sidebarRow);
    TimerEventCounter counter;
    qApp->installEventFilter(&counter);
    // About time passing, both waits. First what a load or a new screen leaves to the
    // next turns (rebuilds, layout) ends: a quiet spell of 300 ms, on a busy machine too.
    const QDeadlineTimer settleBy(files > 0 ? 30000 : 5000);
    do {
        counter.receivers.clear();
        QTest::qWait(300);
    } while (!counter.receivers.isEmpty() && !settleBy.hasExpired());
    if (files > 0) {
        // Settled means laid out to the end: the last row has its place.
        auto *list = window->findChild<QListView *>(u"sectionList"_s);
        QVERIFY(list);
        QCOMPARE(list->model()->rowCount(), files);
        QVERIFY(list->visualRect(list->model()->index(files - 1, 0)).isValid());
    }

    // Then an idle spell: no timer may fire in it.
    counter.receivers.clear();
    QTest::qWait(1500);
    qApp->removeEventFilter(&counter);
    QVERIFY2(counter.receivers.isEmpty(), qPrintable(counter.receivers.join(u", "_s)));
}

void tst_OstrelApp::quitsCleanlyWithRequestsInFlight_data()
{
    QTest::addColumn<QuitBy>("quitBy");
    QTest::newRow("Ctrl+Q") << QuitBy::quitShortcut;
    QTest::newRow("closing the last window") << QuitBy::closingLastWindow;
    QTest::newRow("SIGTERM") << QuitBy::sigterm;
    QTest::newRow("SIGINT") << QuitBy::sigint;
}

void tst_OstrelApp::quitsCleanlyWithRequestsInFlight()
{
    QFETCH(QuitBy, quitBy);

    ScriptedResponse silent;
    silent.neverAnswer = true;
    m_server->setRoute(snapshotPath, silent);

    auto app = makeApp();
    QSignalSpy signalled(app->findChild<QuitSignalHandler *>(), &QuitSignalHandler::signalReceived);
    MainWindow *window = app->openWindow();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    QTRY_COMPARE(m_server->requestCount(snapshotPath), 1);

    QTimer::singleShot(0, window, [window, quitBy] {
        switch (quitBy) {
        case QuitBy::quitShortcut:
            QTest::keySequence(window, QKeySequence(Qt::CTRL | Qt::Key_Q));
            break;
        case QuitBy::closingLastWindow:
            QTest::keySequence(window, QKeySequence(Qt::CTRL | Qt::Key_W));
            break;
        case QuitBy::sigterm:
            ::raise(SIGTERM);
            break;
        case QuitBy::sigint:
            ::raise(SIGINT);
            break;
        }
    });
    // A safety net, not a measurement: a quit that never comes fails the test.
    QTimer safetyNet;
    safetyNet.setSingleShot(true);
    connect(&safetyNet, &QTimer::timeout, qApp, [] { QCoreApplication::exit(99); });
    safetyNet.start(10s);

    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(app->model()->isLoading());
    if (quitBy == QuitBy::sigterm)
        QCOMPARE(signalled.value(0).value(0).toInt(), SIGTERM);
    if (quitBy == QuitBy::sigint)
        QCOMPARE(signalled.value(0).value(0).toInt(), SIGINT);

    // The app goes while its load still waits for the backend; the load's request
    // ends when the backend goes, and the load with it, without touching the app.
    QSignalSpy requestEnded(NetworkSession::shared(), &QNetworkAccessManager::finished);
    app.reset();
    m_server.reset();
    QVERIFY(requestEnded.wait(5000));
}

QTEST_MAIN(tst_OstrelApp)
#include "tst_ostrelapp.moc"
