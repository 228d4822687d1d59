#include "App/Theme.h"
#include "FakeNetworkManager.h"
#include "Fixtures.h"
#include "Services/AppSettings.h"
#include "ViewModels/AppViewModel.h"
#include "Views/DashboardView.h"
#include "Views/MainWindow.h"
#include "Views/RootView.h"
#include "Views/SectionView.h"
#include "Views/SettingsView.h"
#include "Views/Toolkit/RefreshAction.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

QByteArray backendDocument(const QByteArray &headline = "Backend headline")
{
    return R"({"owner_name":"Backend owner","headline":")" + headline
        + R"(","metrics":[{"id":"m","label":"Files","value":"7"}],)"
          R"("items":[{"id":"f","section":"Files","title":"report.pdf","subtitle":"1 KB"},)"
          R"({"id":"b","section":"Storage","title":"Photos bucket","subtitle":"3 GB"}]})";
}

QString headlineOf(QWidget *window)
{
    auto *dashboard = window->findChild<DashboardView *>();
    auto *headline = dashboard ? dashboard->findChild<QLabel *>(u"dashboardHeadline"_s) : nullptr;
    return headline ? headline->text() : u"no dashboard"_s;
}

} // namespace

class tst_MainWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void opensWithDashboardAndLoadsOnce();
    void freelyResizableAndTinted();
    void rowShowsLoadedContent_data();
    void rowShowsLoadedContent();
    void reloadFollowsTheScreen();
    void fileMenu();
    void closeWindowDeletesIt();
    void editResetReconnectThroughTheWindow();

private:
    void showAndWaitForLoad();
    void pick(const QString &row);

    int snapshotRequests() const { return m_network->requestCount(Fixtures::snapshotURL()); }

    QTemporaryDir m_settingsDir;
    std::unique_ptr<FakeNetworkManager> m_network;
    std::unique_ptr<AppViewModel> m_model;
    QPointer<MainWindow> m_window;
};

void tst_MainWindow::initTestCase()
{
    QVERIFY(m_settingsDir.isValid());
    Fixtures::keepSettingsIn(m_settingsDir);
}

void tst_MainWindow::init()
{
    Fixtures::clearSettings();
    m_network = std::make_unique<FakeNetworkManager>();
    m_network->setRoute(Fixtures::snapshotURL(), FakeAnswer::json(backendDocument()));
    m_network->setRoute(Fixtures::feedURL(), FakeAnswer::json(R"({"version":"1.0.0"})"));

    m_model = std::make_unique<AppViewModel>(Fixtures::servicesOn(m_network.get()));
    m_model->settings()->setBaseURL(Fixtures::backendURL().toString());
    m_window = new MainWindow(m_model.get());
}

void tst_MainWindow::cleanup()
{
    delete m_window.data();
    QTRY_VERIFY_WITH_TIMEOUT(!m_model->isLoading(), 10000);
    m_model.reset();
    m_network.reset();
}

void tst_MainWindow::showAndWaitForLoad()
{
    QSignalSpy checked(m_model.get(), &AppViewModel::didCheckUpdatesChanged);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    QVERIFY(checked.wait(5000));
    QTRY_VERIFY(!m_model->isLoading());
}

void tst_MainWindow::pick(const QString &row)
{
    QListWidget *sidebar = m_window->rootView()->sidebar();
    const QList<QListWidgetItem *> items = sidebar->findItems(row, Qt::MatchExactly);
    QCOMPARE(items.size(), 1);
    QTest::mouseClick(sidebar->viewport(), Qt::LeftButton, {},
                      sidebar->visualItemRect(items.first()).center());
}

void tst_MainWindow::opensWithDashboardAndLoadsOnce()
{
    QCOMPARE(m_network->requests().size(), 0);
    showAndWaitForLoad();

    QCOMPARE(m_window->windowTitle(), u"Ostrel"_s);
    QCOMPARE(m_window->size(), QSize(1000, 680));
    QVERIFY(qobject_cast<DashboardView *>(m_window->rootView()->currentDetail()));
    QVERIFY(m_window->rootView()->sidebar()->selectedItems().isEmpty());
    QCOMPARE(headlineOf(m_window), u"Backend headline"_s);
    QCOMPARE(snapshotRequests(), 1);
    QCOMPARE(m_network->requestCount(Fixtures::feedURL()), 1);

    // Shown again (restored from minimised, say): no second load.
    m_window->hide();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    Fixtures::processQueuedEvents();
    QVERIFY(!m_model->isLoading());
    QCOMPARE(snapshotRequests(), 1);
}

void tst_MainWindow::freelyResizableAndTinted()
{
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    m_window->resize(520, 360);
    QTRY_COMPARE(m_window->size(), QSize(520, 360));
    m_window->resize(1600, 1000);
    QTRY_COMPARE(m_window->size(), QSize(1600, 1000));
    QCOMPARE(m_window->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));

    // Controls anywhere in the window take the accent as their tint.
    pick(u"Settings"_s);
    const auto *button
        = m_window->rootView()->currentDetail()->findChild<QPushButton *>(u"reconnectButton"_s);
    QVERIFY(button);
    QCOMPARE(button->palette().color(QPalette::Highlight), Theme::accent());
    QCOMPARE(button->palette().color(QPalette::Link), Theme::accent());
    // The light or dark base is the application's own.
    QCOMPARE(button->palette().color(QPalette::Base), QApplication::palette().color(QPalette::Base));
    QCOMPARE(button->palette().color(QPalette::Window), QApplication::palette().color(QPalette::Window));

    // A picked sidebar row is washed with the accent; its text stays readable.
    const QPalette sidebar = m_window->rootView()->sidebar()->palette();
    const QColor wash = sidebar.color(QPalette::Highlight);
    QCOMPARE(wash.rgb(), Theme::accent().rgb());
    QVERIFY(wash.alphaF() < 0.5f);
    QCOMPARE(sidebar.color(QPalette::HighlightedText), sidebar.color(QPalette::Text));
}

void tst_MainWindow::rowShowsLoadedContent_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("shows");

    QTest::newRow("Dashboard") << u"Dashboard"_s << u"Backend headline"_s;
    QTest::newRow("Files") << u"Files"_s << u"report.pdf"_s;
    QTest::newRow("Shared") << u"Shared"_s << u"No Files yet"_s;
    QTest::newRow("Recent") << u"Recent"_s << u"No Files yet"_s;
    QTest::newRow("Storage") << u"Storage"_s << u"Photos bucket"_s;
    QTest::newRow("Settings") << u"Settings"_s << u"Connection: Connected"_s;
}

void tst_MainWindow::rowShowsLoadedContent()
{
    QFETCH(QString, row);
    QFETCH(QString, shows);

    showAndWaitForLoad();
    pick(row);
    QWidget *screen = m_window->rootView()->currentDetail();
    QVERIFY(screen->isVisible());

    // Every text the screen shows, wherever it lives: labels, list rows.
    QStringList texts;
    for (const QLabel *label : screen->findChildren<QLabel *>()) {
        if (label->isVisibleTo(screen))
            texts << label->text() << label->accessibleName();
    }
    if (auto *section = qobject_cast<SectionView *>(screen)) {
        QCOMPARE(section->section().rawValue(), row);
        if (section->currentWidget() == section->listView()) {
            const QAbstractItemModel *items = section->listView()->model();
            for (int i = 0; i < items->rowCount(); ++i)
                texts << items->index(i, 0).data(Qt::DisplayRole).toString();
        }
    }
    QVERIFY2(texts.contains(shows), qPrintable(texts.join(u" | ")));
}

void tst_MainWindow::reloadFollowsTheScreen()
{
    showAndWaitForLoad();
    RefreshAction *reload = m_window->reloadAction();
    // Snapshot requests the keys caused, once everything they started has ended.
    const auto reloadWith = [&](const QKeySequence &keys) {
        const int before = snapshotRequests();
        QTest::keySequence(m_window, keys);
        // A reload starts at once; one queued by the keys has started after this.
        Fixtures::processQueuedEvents();
        if (!QTest::qWaitFor([&] { return !m_model->isLoading() && !reload->isBusy(); }, 5000))
            return -1;
        return snapshotRequests() - before;
    };

    QVERIFY(reload->isEnabled());
    QCOMPARE(reloadWith(QKeySequence(Qt::CTRL | Qt::Key_R)), 1);

    pick(u"Storage"_s);
    QVERIFY(reload->isEnabled());
    QCOMPARE(reloadWith(QKeySequence(Qt::Key_F5)), 1);

    // The settings screen has no reload of its own: it has "Reconnect".
    pick(u"Settings"_s);
    QVERIFY(!reload->isEnabled());
    QCOMPARE(reloadWith(QKeySequence(Qt::CTRL | Qt::Key_R)), 0);

    pick(u"Dashboard"_s);
    QVERIFY(reload->isEnabled());

    // The toolbar offers the same action.
    auto *toolbar = m_window->findChild<QToolBar *>();
    QVERIFY(toolbar && toolbar->actions().contains(reload));
}

void tst_MainWindow::fileMenu()
{
    QMenu *file = m_window->findChild<QMenu *>(u"fileMenu"_s);
    QVERIFY(file);
    QStringList entries;
    for (const QAction *action : file->actions()) {
        if (action->isSeparator())
            continue;
        QStringList keys;
        for (const QKeySequence &shortcut : action->shortcuts())
            keys << shortcut.toString(QKeySequence::PortableText);
        entries << action->text() + u" ("_s + keys.join(u", "_s) + u')';
    }
    QCOMPARE(entries,
             (QStringList { u"New Window (Ctrl+N)"_s, u"Reload (F5, Ctrl+R)"_s, u"Close Window (Ctrl+W)"_s,
                            u"Quit (Ctrl+Q)"_s }));

    m_window->show();
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    QSignalSpy newWindow(m_window.data(), &MainWindow::newWindowRequested);
    QTest::keySequence(m_window, QKeySequence(Qt::CTRL | Qt::Key_N));
    QCOMPARE(newWindow.size(), 1);
}

void tst_MainWindow::closeWindowDeletesIt()
{
    showAndWaitForLoad();
    QTest::keySequence(m_window, QKeySequence(Qt::CTRL | Qt::Key_W));
    QTRY_VERIFY(m_window.isNull());
    // The model is not the window's: it lives on.
    QCOMPARE(m_model->snapshot().headline, u"Backend headline"_s);
}

void tst_MainWindow::editResetReconnectThroughTheWindow()
{
    // The default backend answers with its own headline.
    const QUrl defaultSnapshot = Fixtures::snapshotURL(QUrl(AppSettings::defaultBaseURL()));
    m_network->setRoute(defaultSnapshot, FakeAnswer::json(backendDocument("Default backend")));

    showAndWaitForLoad();
    pick(u"Settings"_s);
    auto *settings = qobject_cast<SettingsView *>(m_window->rootView()->currentDetail());
    QVERIFY(settings);
    m_network->clearRequests();

    auto *field = settings->findChild<QLineEdit *>(u"baseURLField"_s);
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, u"http://127.0.0.1:1"_s);
    QCOMPARE(Fixtures::storedBaseURL(), u"http://127.0.0.1:1"_s);
    // Whatever the typing queued has run (and a request it sent has arrived).
    Fixtures::processQueuedEvents();
    QCOMPARE(m_network->requests().size(), 0);

    QTest::mouseClick(settings->findChild<QPushButton *>(u"resetButton"_s), Qt::LeftButton);
    QCOMPARE(field->text(), AppSettings::defaultBaseURL());
    Fixtures::processQueuedEvents();
    QCOMPARE(m_network->requests().size(), 0);

    QSignalSpy checked(m_model.get(), &AppViewModel::didCheckUpdatesChanged);
    QTest::mouseClick(settings->findChild<QPushButton *>(u"reconnectButton"_s), Qt::LeftButton);
    QVERIFY(checked.wait(5000));
    QCOMPARE(m_network->requests().size(), 2);
    QCOMPARE(m_network->requestCount(defaultSnapshot), 1);
    QCOMPARE(m_network->requestCount(Fixtures::feedURL()), 1);
    QCOMPARE(settings->findChild<QLabel *>(u"connectionValue"_s)->text(), u"Connected"_s);
    pick(u"Dashboard"_s);
    QCOMPARE(headlineOf(m_window), u"Default backend"_s);
}

QTEST_MAIN(tst_MainWindow)
#include "tst_mainwindow.moc"
