/*
 * Drives a real main window over a fake network and checks what a person at the keyboard would
 * see: titles, navigation, menus, shortcuts, reload, connection status, dialogs and closing. The
 * network, model and window are built anew before a test and torn down after it, while the
 * settings directory lasts for the whole run. The setup leaves the window hidden, so a test can
 * still change the canned answers before showing it starts the first load. Tests that need loaded
 * content call showAndWaitForLoad() and then move between screens with pick(). How often the
 * window loaded is read from the fake network's request counts.
 */
#include "FakeNetworkManager.h"
#include "Fixtures.h"
#include "Services/AppSettings.h"
#include "ViewModels/AppViewModel.h"
#include "Views/ConnectionStatusButton.h"
#include "Views/DashboardView.h"
#include "Views/MainWindow.h"
#include "Views/RootView.h"
#include "Views/SectionView.h"
#include "Views/SettingsView.h"
#include "Views/ShortcutsDialog.h"
#include "Views/Toolkit/Colors.h"
#include "Views/Toolkit/RefreshAction.h"

#include <QAbstractItemModel>
#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QWindow>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The one item in Files and the one in Storage leave Shared and Recent empty, and other tests
// build on that: rowShowsLoadedContent() expects "No Files yet" there, and the find test expects
// one row in Files.
QByteArray backendDocument(const QByteArray &headline = "Backend headline")
{
    // The headline is spliced into the JSON as it stands, with no escaping, so it must not hold
    // quotes or backslashes.
    return R"({"owner_name":"Backend owner","headline":")" + headline
        + R"(","metrics":[{"id":"m","label":"Files","value":"7"}],)"
          R"("items":[{"id":"f","section":"Files","title":"report.pdf","subtitle":"1 KB"},)"
          R"({"id":"b","section":"Storage","title":"Photos bucket","subtitle":"3 GB"}]})";
}

// Returns a placeholder text when the dashboard or its label is missing, so that a comparison
// fails with a readable message instead of following a null pointer.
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
    void titlesOfTwoWindowsAreTheirOwn();
    void firstSizeFitsTheScreen_data();
    void firstSizeFitsTheScreen();
    void menus_data();
    void menus();
    void shortcutsReachTheirActions();
    void connectionStatus();
    void toolbarOverflowIsNamed();
    void helpDialogsOpenWithoutWaiting_data();
    void helpDialogsOpenWithoutWaiting();
    void closeWindowDeletesIt();
    void findOnASectionWithTheKeyboard();
    void editResetReconnectThroughTheWindow();

private:
    // A check that fails inside these two helpers returns from the helper alone: the test is
    // marked as failed, but its next lines still run.
    void showAndWaitForLoad();
    void pick(const QString &row);

    // Counts requests to the fixture backend's address. A load sent to another base URL does not
    // show up here, and the count starts again from zero after clearRequests().
    int snapshotRequests() const { return m_network->requestCount(Fixtures::snapshotURL()); }

    QTemporaryDir m_settingsDir;
    // Declared before the model, whose services hold a pointer to it: members are destroyed in
    // reverse order, so the network would still go last if cleanup() had not run.
    std::unique_ptr<FakeNetworkManager> m_network;
    std::unique_ptr<AppViewModel> m_model;
    // Turns null by itself when the window is destroyed, which is how closeWindowDeletesIt() sees
    // the deletion and why cleanup() can delete it without asking whether it still exists.
    QPointer<MainWindow> m_window;
};

// When a check fails here, Qt Test runs none of the test functions, so no test runs with its
// settings kept anywhere but in the temporary directory.
void tst_MainWindow::initTestCase()
{
    QVERIFY(m_settingsDir.isValid());
    Fixtures::keepSettingsIn(m_settingsDir);
}

// The order matters: stored settings are cleared first, the answers are in place before a model
// exists, and the model has its base URL before the window is built on it. Nothing is requested
// yet; opensWithDashboardAndLoadsOnce() checks that.
void tst_MainWindow::init()
{
    Fixtures::clearSettings();
    m_network = std::make_unique<FakeNetworkManager>();
    m_network->setRoute(Fixtures::snapshotURL(), FakeAnswer::json(backendDocument()));
    m_network->setRoute(Fixtures::feedURL(), FakeAnswer::json(R"({"version":"1.0.0"})"));

    m_model = std::make_unique<AppViewModel>(Fixtures::servicesOn(m_network.get()));
    // Points the model at the address the snapshot route above answers for. Without this it would
    // use the default base URL, which has no route here.
    m_model->settings()->setBaseURL(Fixtures::backendURL().toString());
    m_window = new MainWindow(m_model.get());
}

// Takes things down from the user inwards: window, then model, then network. If a test has already
// closed the window, the pointer is null and the delete does nothing.
void tst_MainWindow::cleanup()
{
    delete m_window.data();
    // A load still under way uses the model and the network, so its end is awaited before either
    // goes. Ten seconds leave room for a held answer, which the model gives up on after five.
    QTRY_VERIFY_WITH_TIMEOUT(!m_model->isLoading(), 10000);
    m_model.reset();
    m_network.reset();
}

void tst_MainWindow::showAndWaitForLoad()
{
    QSignalSpy checked(m_model.get(), &AppViewModel::didCheckUpdatesChanged);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    // Key sequences sent by the tests trigger shortcuts in the active window, so being exposed on
    // screen is not enough.
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    QVERIFY(checked.wait(5000));
    // The signal waited for above concerns the update check. The snapshot load is a separate
    // matter, so its end is waited for on its own.
    QTRY_VERIFY(!m_model->isLoading());
}

void tst_MainWindow::pick(const QString &row)
{
    // Requires exactly one row with this title, then clicks the middle of it. Item views take
    // mouse events on their viewport, and visualItemRect() gives viewport coordinates, so the two
    // fit without mapping.
    QListWidget *sidebar = m_window->rootView()->sidebar();
    const QList<QListWidgetItem *> items = sidebar->findItems(row, Qt::MatchExactly);
    QCOMPARE(items.size(), 1);
    QTest::mouseClick(sidebar->viewport(), Qt::LeftButton, {},
                      sidebar->visualItemRect(items.first()).center());
}

void tst_MainWindow::opensWithDashboardAndLoadsOnce()
{
    // Building the window must not send anything; the first requests belong to showing it.
    QCOMPARE(m_network->requests().size(), 0);
    showAndWaitForLoad();

    QCOMPARE(m_window->windowTitle(), u"Ostrel"_s);
    QCOMPARE(m_window->size(), QSize(1000, 680));
    QVERIFY(qobject_cast<DashboardView *>(m_window->rootView()->currentDetail()));
    // The dashboard is on show at the start although no sidebar row is selected; picking the row
    // is a separate step.
    QVERIFY(m_window->rootView()->sidebar()->selectedItems().isEmpty());
    QCOMPARE(headlineOf(m_window), u"Backend headline"_s);
    QCOMPARE(snapshotRequests(), 1);
    QCOMPARE(m_network->requestCount(Fixtures::feedURL()), 1);

    // Shown again (restored from minimised, say): no second load.
    m_window->hide();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    // A second load might be queued by show() rather than started in it. Running the queue first
    // gives it the chance to appear in the checks below.
    Fixtures::processQueuedEvents();
    QVERIFY(!m_model->isLoading());
    QCOMPARE(snapshotRequests(), 1);
}

void tst_MainWindow::freelyResizableAndTinted()
{
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    // Smaller than the opening size of 1000 x 680, then larger, so neither a minimum nor a maximum
    // left over from the first layout goes unnoticed. The sizes are retried because a window
    // system may apply a resize later.
    m_window->resize(520, 360);
    QTRY_COMPARE(m_window->size(), QSize(520, 360));
    m_window->resize(1600, 1000);
    QTRY_COMPARE(m_window->size(), QSize(1600, 1000));
    // QWIDGETSIZE_MAX is Qt's value for a widget that has no maximum size set.
    QCOMPARE(m_window->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));

    // Controls anywhere in the window take the accent as their tint.
    pick(u"Settings"_s);
    const auto *button
        = m_window->rootView()->currentDetail()->findChild<QPushButton *>(u"reconnectButton"_s);
    QVERIFY(button);
    QCOMPARE(button->palette().color(QPalette::Highlight), Colors::accent());
    QCOMPARE(button->palette().color(QPalette::Link), Colors::accent());
    // The light or dark base is the application's own.
    QCOMPARE(button->palette().color(QPalette::Base), QApplication::palette().color(QPalette::Base));
    QCOMPARE(button->palette().color(QPalette::Window), QApplication::palette().color(QPalette::Window));

    // A picked sidebar row is washed with the accent; its text stays readable.
    const QPalette sidebar = m_window->rootView()->sidebar()->palette();
    const QColor wash = sidebar.color(QPalette::Highlight);
    // rgb() leaves out the transparency, so this compares the hue alone; the next line deals with
    // the alpha.
    QCOMPARE(wash.rgb(), Colors::accent().rgb());
    QVERIFY(wash.alphaF() < 0.5f);
    // With a wash less than half opaque the base colour still shows through, so the selected row
    // keeps the ordinary text colour instead of one meant for a solid highlight.
    QCOMPARE(sidebar.color(QPalette::HighlightedText), sidebar.color(QPalette::Text));
}

void tst_MainWindow::rowShowsLoadedContent_data()
{
    // The columns are the sidebar title to click, a text that must then be on the screen, and the
    // window title. Files, for example, must show "report.pdf" under a title made of "Files", the
    // dash and the application's name.
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("shows");
    QTest::addColumn<QString>("title");

    const QString dash = QString::fromUtf8(" \u2014 Ostrel");
    // The dashboard is the one place whose title is the application's name alone, without a screen
    // name in front.
    QTest::newRow("Dashboard") << u"Dashboard"_s << u"Backend headline"_s << u"Ostrel"_s;
    QTest::newRow("Files") << u"Files"_s << u"report.pdf"_s << u"Files"_s + dash;
    QTest::newRow("Shared") << u"Shared"_s << u"No Files yet"_s << u"Shared"_s + dash;
    QTest::newRow("Recent") << u"Recent"_s << u"No Files yet"_s << u"Recent"_s + dash;
    QTest::newRow("Storage") << u"Storage"_s << u"Photos bucket"_s << u"Storage"_s + dash;
    QTest::newRow("Settings") << u"Settings"_s << u"Connection: Connected"_s << u"Settings"_s + dash;
}

void tst_MainWindow::rowShowsLoadedContent()
{
    QFETCH(QString, row);
    QFETCH(QString, shows);
    QFETCH(QString, title);

    showAndWaitForLoad();
    // Somewhere else first, so the title must follow the pick, not keep its start.
    pick(row == u"Files"_s ? u"Settings"_s : u"Files"_s);
    pick(row);
    QWidget *screen = m_window->rootView()->currentDetail();
    QVERIFY(screen->isVisible());
    // The top-level window names the screen: what a task bar and a screen reader show.
    QCOMPARE(m_window->windowTitle(), title);
    // windowTitle() is the widget's property; this reads what reached the native window behind it.
    QCOMPARE(m_window->windowHandle()->title(), title);

    // Every text the screen shows, wherever it lives: labels, list rows.
    QStringList texts;
    // Asks for visibility relative to the screen, so labels the screen itself keeps hidden are
    // left out. Accessible names are collected too, because an expected text may be spoken and not
    // drawn.
    for (const QLabel *label : screen->findChildren<QLabel *>())
        if (label->isVisibleTo(screen))
            texts << label->text() << label->accessibleName();
    if (auto *section = qobject_cast<SectionView *>(screen)) {
        QCOMPARE(section->section().rawValue(), row);
        // A list view draws its rows from the model and has no label for them, so they are read
        // from there, and just while the list is the page on show. For an empty section another
        // page is current and its labels supply the text.
        if (section->currentWidget() == section->listView()) {
            const QAbstractItemModel *items = section->listView()->model();
            for (int i = 0; i < items->rowCount(); ++i)
                texts << items->index(i, 0).data(Qt::DisplayRole).toString();
        }
    }
    QVERIFY2(texts.contains(shows), qPrintable(texts.join(u" | ")));
}

// The same action and keys are tried on several screens, and the number of snapshot requests tells
// whether one press caused one reload.
void tst_MainWindow::reloadFollowsTheScreen()
{
    showAndWaitForLoad();
    RefreshAction *reload = m_window->reloadAction();
    // Snapshot requests the keys caused, once everything they started has ended.
    const auto reloadWith = [&](const QKeySequence &keys) {
        // Works with the difference, since the opening load is already counted: the total goes
        // from 1 to 2 on the first reload, which gives 1.
        const int before = snapshotRequests();
        QTest::keySequence(m_window, keys);
        // A reload starts at once; one queued by the keys has started after this.
        Fixtures::processQueuedEvents();
        // Both flags must clear: the model may be done while the action is still busy with its
        // refresh. A timeout gives -1, which matches no expected count and so fails the comparison
        // in the caller.
        if (!QTest::qWaitFor([&] { return !m_model->isLoading() && !reload->isBusy(); }, 5000))
            return -1;
        return snapshotRequests() - before;
    };

    QVERIFY(reload->isEnabled());
    QCOMPARE(reloadWith(QKeySequence(Qt::CTRL | Qt::Key_R)), 1);

    pick(u"Storage"_s);
    QVERIFY(reload->isEnabled());
    QCOMPARE(reloadWith(QKeySequence(Qt::Key_F5)), 1);

    // On the settings screen Reload does what "Reconnect" does.
    pick(u"Settings"_s);
    QVERIFY(reload->isEnabled());
    QCOMPARE(reloadWith(QKeySequence(Qt::CTRL | Qt::Key_R)), 1);

    pick(u"Dashboard"_s);
    QVERIFY(reload->isEnabled());

    // The toolbar offers the same action.
    auto *toolbar = m_window->findChild<QToolBar *>();
    // Compares pointers, so the toolbar button shares its enabled and busy state with the menu
    // entry instead of keeping a copy.
    QVERIFY(toolbar && toolbar->actions().contains(reload));
}

void tst_MainWindow::titlesOfTwoWindowsAreTheirOwn()
{
    showAndWaitForLoad();
    // Both windows share one model. The owner below destroys the second one when the test function
    // ends, before cleanup() takes the model away.
    auto *second = new MainWindow(m_model.get());
    const std::unique_ptr<MainWindow> owner(second);
    second->show();
    QVERIFY(QTest::qWaitForWindowExposed(second));

    pick(u"Storage"_s);
    QCOMPARE(m_window->windowTitle(), u"Storage"_s + QString::fromUtf8(" \u2014 Ostrel"));
    // The second window was not touched and stays on its dashboard, so a pick in one window must
    // not rename the other.
    QCOMPARE(second->windowTitle(), u"Ostrel"_s);
    QTRY_VERIFY_WITH_TIMEOUT(!m_model->isLoading(), 10000);
}

void tst_MainWindow::firstSizeFitsTheScreen_data()
{
    // Width and height are limited separately: on the narrow screen 800 x 1040 the width drops
    // from 1000 to 800, while the height keeps its 680.
    QTest::addColumn<QSize>("available");
    QTest::addColumn<QSize>("expected");

    QTest::newRow("large screen") << QSize(1920, 1040) << QSize(1000, 680);
    QTest::newRow("exactly the default") << QSize(1000, 680) << QSize(1000, 680);
    QTest::newRow("narrow") << QSize(800, 1040) << QSize(800, 680);
    QTest::newRow("low") << QSize(1920, 600) << QSize(1000, 600);
    // 1400 x 1000 device pixels at a font setting of 144 dpi (scale 1.5).
    QTest::newRow("large font on a small screen") << QSize(933, 666) << QSize(933, 666);
    // A default QSize is invalid, which stands for having no screen to measure; the default size
    // is then used uncut.
    QTest::newRow("no screen") << QSize() << QSize(1000, 680);
}

void tst_MainWindow::firstSizeFitsTheScreen()
{
    QFETCH(QSize, available);
    QFETCH(QSize, expected);
    QCOMPARE(MainWindow::firstSize(available), expected);
    // The window's frame is part of what must fit.
    const QMargins frame(2, 30, 2, 2);
    QCOMPARE(MainWindow::firstSize(available, frame),
             available.isValid() ? expected.boundedTo(available.shrunkBy(frame)) : expected);
}

void tst_MainWindow::menus_data()
{
    // An entry is the action's text followed by its keys in brackets, in menu order. An action
    // without keys leaves the brackets empty, as the two About entries do.
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QStringList>("entries");

    // The desktop's own keys for a command come first (here those of the generic scheme
    // the test platform has, which binds Close to Ctrl+F4 too), then the documented ones
    // it lacks.
    QTest::newRow("File") << u"fileMenu"_s
                          << QStringList { u"New Window (Ctrl+N)"_s, u"Close Window (Ctrl+F4, Ctrl+W)"_s,
                                           u"Quit (Ctrl+Q)"_s };
    QTest::newRow("Edit") << u"editMenu"_s << QStringList { u"Find (Ctrl+F)"_s };
    QTest::newRow("View") << u"viewMenu"_s
                          << QStringList { u"Reload (F5, Ctrl+R)"_s,      u"Dashboard (Ctrl+1)"_s,
                                           u"Files (Ctrl+2)"_s,           u"Shared (Ctrl+3)"_s,
                                           u"Recent (Ctrl+4)"_s,          u"Storage (Ctrl+5)"_s,
                                           u"Settings (Ctrl+6, Ctrl+,)"_s };
    QTest::newRow("Help") << u"helpMenu"_s
                          << QStringList { u"Keyboard Shortcuts (Ctrl+?)"_s, u"About Ostrel ()"_s,
                                           u"About Qt ()"_s };
}

void tst_MainWindow::menus()
{
    QFETCH(QString, menu);
    QFETCH(QStringList, entries);

    QMenu *found = m_window->findChild<QMenu *>(menu);
    QVERIFY(found);
    QStringList shown;
    // Works on a window that has not been shown: the menus are complete once it is constructed.
    // Text, order and keys must all match, and a mnemonic ampersand in a text would count as a
    // difference.
    for (const QAction *action : found->actions()) {
        if (action->isSeparator())
            continue;
        // The portable form spells keys the same way on each platform and in each language, so the
        // expected strings can be fixed.
        QStringList keys;
        for (const QKeySequence &shortcut : action->shortcuts())
            keys << shortcut.toString(QKeySequence::PortableText);
        shown << action->text() + u" ("_s + keys.join(u", "_s) + u')';
    }
    QCOMPARE(shown, entries);
}

void tst_MainWindow::shortcutsReachTheirActions()
{
    m_window->show();
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    // The window only emits a request for a new window; nothing but this spy is connected to it
    // here, so no second window opens.
    QSignalSpy newWindow(m_window.data(), &MainWindow::newWindowRequested);
    QTest::keySequence(m_window, QKeySequence(Qt::CTRL | Qt::Key_N));
    QCOMPARE(newWindow.size(), 1);

    // Each place's keys show it, as its sidebar row would.
    const QString dash = QString::fromUtf8(" \u2014 Ostrel");
    // Neighbouring entries have different titles, and the first differs from the opening one. A
    // shortcut that does nothing therefore leaves the old title behind and is caught. Settings
    // comes twice because it has two key sequences, with the dashboard between them.
    const QList<QPair<QKeySequence, QString>> places {
        { QKeySequence(Qt::CTRL | Qt::Key_2), u"Files"_s + dash },
        { QKeySequence(Qt::CTRL | Qt::Key_5), u"Storage"_s + dash },
        { QKeySequence(Qt::CTRL | Qt::Key_6), u"Settings"_s + dash },
        { QKeySequence(Qt::CTRL | Qt::Key_1), u"Ostrel"_s },
        { QKeySequence(Qt::CTRL | Qt::Key_Comma), u"Settings"_s + dash },
        { QKeySequence(Qt::CTRL | Qt::Key_3), u"Shared"_s + dash },
    };
    for (const auto &[keys, title] : places) {
        QTest::keySequence(m_window, keys);
        QCOMPARE(m_window->windowTitle(), title);
        const QList<QListWidgetItem *> picked = m_window->rootView()->sidebar()->selectedItems();
        // The dashboard's title does not contain its row's name, so it needs a case of its own.
        // Elsewhere the title starts with the row's text, as "Files" does.
        if (title == u"Ostrel"_s)
            QVERIFY(picked.size() == 1 && picked.first()->text() == u"Dashboard"_s);
        else
            QVERIFY(picked.size() == 1 && title.startsWith(picked.first()->text()));
    }

    // The shortcuts list is read from the menus: it names every command that has keys.
    const auto rows = ShortcutsDialog::rows(m_window->menuBar());
    QVERIFY(rows.contains(qMakePair(u"View: Settings"_s, u"Ctrl+6, Ctrl+,"_s)));
    QVERIFY(rows.contains(qMakePair(u"File: Quit"_s, u"Ctrl+Q"_s)));
    QVERIFY(rows.contains(qMakePair(u"Edit: Find"_s, u"Ctrl+F"_s)));
    // Three from File, one from Edit, seven from View and one from Help make twelve; the two About
    // entries have no keys and are left out. A new command with a shortcut changes this number as
    // well as the lists in menus_data().
    QCOMPARE(rows.size(), 12);
    QTRY_VERIFY_WITH_TIMEOUT(!m_model->isLoading(), 10000);
}

void tst_MainWindow::helpDialogsOpenWithoutWaiting_data()
{
    // The first column is the action's object name, the second a text the dialog must contain
    // somewhere.
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("text");
    QTest::newRow("shortcuts") << u"shortcutsAction"_s << u"Ctrl+Q"_s;
    QTest::newRow("about") << u"aboutAction"_s << u"A desktop client for a personal cloud-storage service."_s;
}

void tst_MainWindow::helpDialogsOpenWithoutWaiting()
{
    // The command returns with the dialog open over the window: nothing waits in a loop of
    // its own beneath it (a dialog run with exec() would keep trigger() from returning).
    QFETCH(QString, action);
    QFETCH(QString, text);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    auto *command = m_window->findChild<QAction *>(action);
    QVERIFY(command);
    command->trigger();
    // Watches the dialog without owning it, so the end of the test can see that closing also
    // deleted it.
    QPointer<QDialog> dialog = m_window->findChild<QDialog *>();
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    // Window modal blocks the window the dialog belongs to, while other windows of the application
    // stay usable.
    QCOMPARE(dialog->windowModality(), Qt::WindowModal);
    QStringList shown;
    for (const QLabel *label : dialog->findChildren<QLabel *>())
        shown << label->text();
    // Text can sit in labels or in tree rows, so both are gathered and one check serves both
    // dialogs. The cast is there because the iterator takes a non-const tree, although nothing is
    // changed.
    for (const QTreeWidget *list : dialog->findChildren<QTreeWidget *>())
        for (QTreeWidgetItemIterator item(const_cast<QTreeWidget *>(list)); *item; ++item)
            shown << (*item)->text(0) + u' ' + (*item)->text(1);
    QVERIFY2(shown.join(u'\n').contains(text), qPrintable(shown.join(u'\n')));
    dialog->close();
    QTRY_VERIFY(!dialog); // gone once closed
}

void tst_MainWindow::toolbarOverflowIsNamed()
{
    // Narrower than the toolbar's items: Qt's overflow button appears, and is named.
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    m_window->resize(120, m_window->height());
    // This is the object name Qt gives its own button. It can be found while still hidden, so the
    // check that counts is the wait for it to become visible.
    auto *more = m_window->findChild<QToolButton *>(u"qt_toolbar_ext_button"_s);
    QVERIFY(more);
    QTRY_VERIFY(more->isVisible());
    QCOMPARE(QAccessible::queryAccessibleInterface(more)->text(QAccessible::Name), u"More Toolbar Items"_s);
}

// Follows the button through one connection's life: before the first load, loading, updated,
// loading again, and offline after a timeout. The second half depends on the time recorded in the
// first.
void tst_MainWindow::connectionStatus()
{
    // The backend's answer is held, so the state while loading can be read.
    m_network->setRoute(Fixtures::snapshotURL(), FakeAnswer::json(backendDocument()).heldBack());
    ConnectionStatusButton *status = m_window->connectionStatus();
    QVERIFY(status);
    QCOMPARE(status->text(), u"Connecting…"_s);

    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    QTRY_VERIFY_WITH_TIMEOUT(m_model->isLoading(), 5000);
    QCOMPARE(status->text(), u"Connecting…"_s);
    QCOMPARE(status->accessibleName(), u"Connection: Connecting…"_s);
    // The model counts as loading before its request has arrived. Waiting for the held one makes
    // sure release() has something to let go, and it must report exactly one.
    QTRY_COMPARE_WITH_TIMEOUT(m_network->heldCount(), 1, 5000);
    QCOMPARE(status->text(), u"Connecting…"_s);
    QCOMPARE(m_network->release(Fixtures::snapshotURL()), 1);
    QTRY_VERIFY_WITH_TIMEOUT(m_model->lastUpdated(), 10000);
    QCOMPARE(status->text(),
             u"Updated "_s + QLocale().toString(m_model->lastUpdated()->time(), QLocale::ShortFormat));
    QVERIFY(!status->showsOffline());
    // Kept for the offline check further down: comparing with the same string there shows that a
    // failed load leaves the time of the last good one alone.
    const QString updatedAt
        = u"Updated at "_s + QLocale().toString(m_model->lastUpdated()->time(), QLocale::ShortFormat);
    QTRY_COMPARE_WITH_TIMEOUT(status->toolTip(), u"Connected\n"_s + updatedAt, 5000);
    QCOMPARE(status->accessibleDescription(), u"Connected\n"_s + updatedAt);

    // A backend that hangs: "Connecting…" for as long as it hangs, then offline with the
    // reason and the time of the last good load.
    m_network->setRoute(Fixtures::snapshotURL(), FakeAnswer::json(backendDocument()).heldBack());
    // The load is started directly and its task kept, so the test can ask when it has ended. The
    // next check does not wait: the text must change before load() first hands control back.
    QCoro::Task<> load = m_model->load();
    QCOMPARE(status->text(), u"Connecting…"_s);
    // Two in total: the opening load and this one.
    QTRY_VERIFY_WITH_TIMEOUT(snapshotRequests() == 2, 5000);
    QCOMPARE(status->text(), u"Connecting…"_s);
    QTRY_VERIFY_WITH_TIMEOUT(load.isReady(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(status->text(), u"Offline (demo)"_s, 5000);
    QVERIFY(status->showsOffline());
    QCOMPARE(status->toolTip(), u"backend.invalid:80 did not answer within 5 seconds.\n"_s + updatedAt);

    // Activating it opens the settings, with the mouse or with Return.
    QTest::mouseClick(status, Qt::LeftButton);
    QVERIFY(qobject_cast<SettingsView *>(m_window->rootView()->currentDetail()));
    // Back to the dashboard first; otherwise the settings would still be on show and the Return
    // key would prove nothing.
    m_window->rootView()->showPlace(0);
    status->setFocus();
    QTest::keyClick(status, Qt::Key_Return);
    QTRY_VERIFY(qobject_cast<SettingsView *>(m_window->rootView()->currentDetail()));
}

void tst_MainWindow::findOnASectionWithTheKeyboard()
{
    QAction *find = m_window->findChild<QAction *>(u"findAction"_s);
    QVERIFY(find);
    QCOMPARE(find->shortcut(), QKeySequence(QKeySequence::Find));
    QVERIFY(m_window->findChild<QMenu *>(u"editMenu"_s)->actions().contains(find));
    showAndWaitForLoad();
    QVERIFY(!find->isEnabled()); // the dashboard has nothing to find in

    pick(u"Files"_s);
    QWidget *screen = m_window->rootView()->currentDetail();
    auto *field = screen->findChild<QLineEdit *>(u"findField"_s);
    QVERIFY(field);
    // The field exists from the start but stays hidden until Find is used.
    QVERIFY(!field->isVisible());
    QTest::keySequence(m_window, QKeySequence::Find);
    QVERIFY(field->isVisible());
    QTRY_VERIFY(field->hasFocus());

    auto *list = screen->findChild<QListView *>(u"sectionList"_s);
    auto *noResults = screen->findChild<QWidget *>(u"noResults"_s);
    // Keys go to whatever widget has the focus, not to the field by name, so the typing also
    // proves that the keyboard really is in the field.
    QTest::keyClicks(QApplication::focusWidget(), u"zq"_s);
    QTRY_VERIFY(noResults->isVisible());
    // Two presses remove the two letters, so the next search starts from an empty field.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
    // Capitals must still find "report.pdf", so the search ignores case. One more letter makes
    // "REPx", which matches nothing again.
    QTest::keyClicks(QApplication::focusWidget(), u"REP"_s);
    QTRY_VERIFY(list->isVisible());
    QCOMPARE(list->model()->rowCount(), 1);
    QTest::keyClicks(QApplication::focusWidget(), u"x"_s);
    QTRY_VERIFY(noResults->isVisible());

    // Escape closes the field: every row is back and the keyboard is on the list.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(!field->isVisible());
    QVERIFY(field->text().isEmpty());
    QVERIFY(list->isVisible());
    // One row is the whole of Files in backendDocument(), so the filter is gone and not merely
    // changed.
    QCOMPARE(list->model()->rowCount(), 1);
    QTRY_VERIFY(list->hasFocus());
}

void tst_MainWindow::closeWindowDeletesIt()
{
    showAndWaitForLoad();
    QTest::keySequence(m_window, QKeySequence(Qt::CTRL | Qt::Key_W));
    // The pointer turns null when the window is really destroyed, not just hidden. That may happen
    // in a later turn of the event loop, hence the wait.
    QTRY_VERIFY(m_window.isNull());
    // The model is not the window's: it lives on.
    QCOMPARE(m_model->snapshot().headline, u"Backend headline"_s);
}

void tst_MainWindow::editResetReconnectThroughTheWindow()
{
    // The default backend answers with its own headline.
    const QUrl defaultSnapshot = Fixtures::snapshotURL(QUrl(AppSettings::defaultBaseURL()));
    // A headline of its own lets the last check tell which backend the dashboard's content came
    // from.
    m_network->setRoute(defaultSnapshot, FakeAnswer::json(backendDocument("Default backend")));

    showAndWaitForLoad();
    pick(u"Settings"_s);
    auto *settings = qobject_cast<SettingsView *>(m_window->rootView()->currentDetail());
    QVERIFY(settings);
    // Drops the opening load from the record, so the counts below start from zero.
    m_network->clearRequests();

    auto *field = settings->findChild<QLineEdit *>(u"baseURLField"_s);
    field->setFocus();
    // The typing has to replace the address already in the field, not add to it.
    field->selectAll();
    QTest::keyClicks(field, u"http://127.0.0.1:1"_s);
    // The setting is stored while typing, with no button pressed. On the way it passes through
    // many unfinished addresses, and none of them may cause a request.
    QCOMPARE(Fixtures::storedBaseURL(), u"http://127.0.0.1:1"_s);
    // Whatever the typing queued has run (and a request it sent has arrived).
    Fixtures::processQueuedEvents();
    QCOMPARE(m_network->requests().size(), 0);

    // Reset puts the default address back in the field and, like typing, sends nothing; connecting
    // is left to the Reconnect button.
    QTest::mouseClick(settings->findChild<QPushButton *>(u"resetButton"_s), Qt::LeftButton);
    QCOMPARE(field->text(), AppSettings::defaultBaseURL());
    Fixtures::processQueuedEvents();
    QCOMPARE(m_network->requests().size(), 0);

    QSignalSpy checked(m_model.get(), &AppViewModel::didCheckUpdatesChanged);
    QTest::mouseClick(settings->findChild<QPushButton *>(u"reconnectButton"_s), Qt::LeftButton);
    QVERIFY(checked.wait(5000));
    // One snapshot and one update feed request, as the next two lines break down. Together they
    // account for the total, so nothing went to the address typed earlier.
    QCOMPARE(m_network->requests().size(), 2);
    QCOMPARE(m_network->requestCount(defaultSnapshot), 1);
    QCOMPARE(m_network->requestCount(Fixtures::feedURL()), 1);
    QCOMPARE(settings->findChild<QLabel *>(u"connectionValue"_s)->text(), u"Connected"_s);
    pick(u"Dashboard"_s);
    QCOMPARE(headlineOf(m_window), u"Default backend"_s);
}

// Supplies a main() with a QApplication and runs the private slots. The moc file is included after
// it because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(tst_MainWindow)
#include "tst_mainwindow.moc"
