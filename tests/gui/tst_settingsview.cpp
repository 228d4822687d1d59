/*
 * Drives the settings screen with clicks, key presses and other edits, and checks what it then
 * shows, stores and requests. For each test, or each row of a test's table, init() builds a fake
 * network, a view model on it and a shown view, and cleanup() takes them down in reverse. rowsOf()
 * turns a section into a list of strings, so a missing, extra or misplaced row fails the
 * comparison. Loads and checks end through the event loop, so tests wait for a signal or retry a
 * condition before they compare; request counts of the fake network show what was sent.
 */
#include "FakeNetworkManager.h"
#include "Fixtures.h"
#include "Services/AppIdentity.h"
#include "Services/AppSettings.h"
#include "Services/UpdateService.h"
#include "ShownChild.h"
#include "ViewModels/AppViewModel.h"
#include "Views/SettingsView.h"
#include "Views/Toolkit/Colors.h"
#include "Views/Toolkit/UrlOpener.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Good snapshot answer that init() serves, also reused with other statuses or headers. With a 503
// the same text must lead to offline, so there the status decides and not the body.
const QByteArray backendDocument = R"({"owner_name":"Backend owner","headline":"Backend headline",)"
                                   R"("metrics":[],"items":[]})";

// Each row of one section as a person reads it: "Label: value", "[Button]",
// "<field text>" or a lone text.
QStringList rowsOf(const QWidget *view, const QString &section)
{
    // The section is looked up by its object name, such as "statusSection", not by the title on
    // screen.
    const auto *group = view->findChild<QGroupBox *>(section);
    // A one-entry list instead of an empty one: the failed comparison then prints which section
    // name was not found.
    if (!group)
        return { u"no section "_s + section };
    // The section's layout has to be a QFormLayout; the loop below uses it without a null check.
    const auto *form = qobject_cast<QFormLayout *>(group->layout());
    QStringList rows;
    // Hidden rows still count in rowCount(), so they are skipped one by one. That is how the tests
    // can say that a row is gone.
    for (int row = 0; row < form->rowCount(); ++row) {
        if (!form->isRowVisible(row))
            continue;
        QString text;
        // With a label "Base URL" the text starts as "Base URL: "; a row without a label starts
        // empty, which gives the lone "[Reconnect]".
        if (QLayoutItem *label = form->itemAt(row, QFormLayout::LabelRole)) {
            if (const auto *labelWidget = qobject_cast<QLabel *>(label->widget()))
                text = labelWidget->text() + u": "_s;
        }
        // A widget that takes the full width has no field of its own in the form, so the spanning
        // role is the second place to look.
        QLayoutItem *field = form->itemAt(row, QFormLayout::FieldRole);
        if (!field)
            field = form->itemAt(row, QFormLayout::SpanningRole);
        // Only buttons, labels and line edits add text. A row with another kind of widget ends
        // after its label, which is why the token row is expected as plain "Access token: " with
        // no angle brackets, though a field and a button belong to it.
        QWidget *widget = field ? field->widget() : nullptr;
        if (const auto *button = qobject_cast<QAbstractButton *>(widget))
            text += u'[' + button->text() + u']';
        else if (const auto *label = qobject_cast<QLabel *>(widget))
            text += label->text();
        else if (const auto *edit = qobject_cast<QLineEdit *>(widget))
            text += u'<' + edit->text() + u'>';
        // Added even when the text stayed empty, so a visible row of an unknown kind still shifts
        // the list and fails the comparison.
        rows << text;
    }
    return rows;
}

} // namespace

// QTest runs the private slots in the order they are declared, and a slot ending in _data fills
// the table for the slot of the same name. The helpers below are not slots, so QTest does not run
// them as tests.
class tst_SettingsView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void sectionsInOrder();
    void updatesSection_data();
    void updatesSection();
    void updateAndUpToDateReplaceEachOther();
    void statusSection_data();
    void statusSection();
    void detailLeavesWhenOnlineAgain();
    void typedAddresses_data();
    void typedAddresses();
    void addressForThisRunOnly();
    void detailSaysWhatTheServerSaysOfItsData_data();
    void detailSaysWhatTheServerSaysOfItsData();
    void longDetailIsShownWhole();
    void fitsANarrowWindowAtLargeFonts_data();
    void fitsANarrowWindowAtLargeFonts();
    void typingStoresEveryEditAndLoadsNothing();
    void changeElsewhereShowsInField();
    void everyWayOfEditingIsStored_data();
    void everyWayOfEditingIsStored();
    void returnInFieldReconnects();
    void unsavedAddressIsSaid();
    void resetToDefaultStoresDefaultAndLoadsNothing();
    void reconnectTwiceRunsTwoCycles();
    void aboutSection();
    void tabShowsWhereTheFocusIs_data();
    void tabShowsWhereTheFocusIs();

private:
    // Both helpers click and then wait for the result. A failed QVERIFY inside them returns from
    // the helper only: the test is marked as failed, but its next line still runs.
    void clickCheckForUpdatesAndWait();
    void clickReconnectAndWait();
    // Null, with a warning in the log, when no such button is shown.
    QPushButton *button(const QString &name) const;
    // Sets the standing answer for the snapshot address. Call it before the click that starts the
    // load.
    void serveSnapshot(FakeAnswer answer) { m_network->setRoute(Fixtures::snapshotURL(), std::move(answer)); }
    void serveFeed(const QByteArray &feed, int status = 200)
    {
        m_network->setRoute(Fixtures::feedURL(), FakeAnswer::json(feed, status));
    }
    // Counted since init() made the network, or since the last clearRequests().
    int snapshotRequests() const { return m_network->requestCount(Fixtures::snapshotURL()); }
    int feedRequests() const { return m_network->requestCount(Fixtures::feedURL()); }

    // One folder for the whole run, made with the test object; the settings inside it are cleared
    // before each test.
    QTemporaryDir m_settingsDir;
    // The model works on this network and the view on the model, both through raw pointers.
    // Declared in this order, they would also be destroyed in the safe order: view, model,
    // network.
    std::unique_ptr<FakeNetworkManager> m_network;
    std::unique_ptr<AppViewModel> m_model;
    std::unique_ptr<SettingsView> m_view;
    // Addresses handed to the UrlOpener handler, in order. init() empties it, so a test sees just
    // its own.
    QList<QUrl> m_opened;
};

// Runs once, before the first init(). The settings have to be redirected before any model is
// built, or the tests would read and write the settings of the person running them.
void tst_SettingsView::initTestCase()
{
    QVERIFY(m_settingsDir.isValid());
    Fixtures::keepSettingsIn(m_settingsDir);
    UrlOpener::setHandler([this](const QUrl &url) { m_opened << url; });
}

// The order matters: old settings go before the model is built, the answers are in place before
// anything can ask for them, and the base URL is set before the view is made, so the field starts
// with the fake backend's address.
void tst_SettingsView::init()
{
    Fixtures::clearSettings();
    m_opened.clear();
    m_network = std::make_unique<FakeNetworkManager>();
    serveSnapshot(FakeAnswer::json(backendDocument));
    serveFeed(R"({"version":"1.0.0"})");

    // The services get a plain pointer, so m_network keeps ownership and has to outlive the model.
    m_model = std::make_unique<AppViewModel>(Fixtures::servicesOn(m_network.get()));
    m_model->settings()->setBaseURL(Fixtures::backendURL().toString());

    m_view = std::make_unique<SettingsView>(m_model.get());
    m_view->resize(640, 600);
    m_view->show();
    // The tests click, grab pixels and ask for visibility, all of which need a window that is
    // really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
}

// The view goes first because it holds a plain pointer to the model; the network goes last because
// the model may still use it.
void tst_SettingsView::cleanup()
{
    m_view.reset();
    // Let any load still running reach its end while the network is still there.
    QTRY_VERIFY_WITH_TIMEOUT(!m_model->isLoading(), 10000);
    m_model.reset();
    m_network.reset();
}

// Finds shown buttons only, so it also serves to wait until one is gone, as in
// QTRY_VERIFY(!button(...)). The warnings logged during such a wait are expected.
QPushButton *tst_SettingsView::button(const QString &name) const
{
    auto *found = shownChild<QPushButton>(m_view.get(), name);
    if (!found)
        qWarning("no button %s shown", qPrintable(name));
    return found;
}

void tst_SettingsView::clickCheckForUpdatesAndWait()
{
    // The spy is made before the click, so the signal cannot be missed, however early it comes.
    // wait() returns at the first signal or fails after five seconds.
    QSignalSpy checked(m_model.get(), &AppViewModel::didCheckUpdatesChanged);
    QTest::mouseClick(button(u"checkForUpdatesButton"_s), Qt::LeftButton);
    QVERIFY(checked.wait(5000));
}

void tst_SettingsView::clickReconnectAndWait()
{
    // isLoadingChanged comes both when a load starts and when it ends. Only the change back to not
    // loading is counted, so one full cycle makes exactly 1. Waiting for isLoading() to be false
    // alone could succeed before the load had begun.
    int finished = 0;
    const auto connection = connect(m_model.get(), &AppViewModel::isLoadingChanged, this, [&] {
        if (!m_model->isLoading())
            ++finished;
    });
    QTest::mouseClick(button(u"reconnectButton"_s), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(finished, 1, 10000);
    // The lambda writes to a local of this call, so the next reconnect in the same test must not
    // reach it.
    disconnect(connection);
}

// The screen before any check or load: the optional rows, such as hints, the save error or the
// download, must not be there yet.
void tst_SettingsView::sectionsInOrder()
{
    QCOMPARE(m_view->windowTitle(), u"Settings"_s);
    QStringList titles;
    // findChildren() keeps the order of the child lists, so this compares the order of the
    // sections and not just which ones there are.
    for (const QGroupBox *group : m_view->findChildren<QGroupBox *>())
        titles << group->title();
    QCOMPARE(titles, (QStringList { u"Updates"_s, u"Backend"_s, u"Status"_s, u"About"_s }));

    QCOMPARE(rowsOf(m_view.get(), u"backendSection"_s),
             (QStringList { u"Base URL: <"_s + Fixtures::backendURL().toString() + u'>', u"Access token: "_s,
                            u"[Reset to default]"_s, u"[Reconnect]"_s }));
    // Looks at hidden buttons too, since findChildren() does not ask whether a widget is shown.
    for (const QPushButton *each : m_view->findChildren<QPushButton *>())
        QVERIFY2(each->isEnabled(), qPrintable(each->text()));
}

void tst_SettingsView::updatesSection_data()
{
    // An empty feed means that the test makes no check at all. The text "404" is no feed either:
    // the test turns it into an answer with that status.
    QTest::addColumn<QByteArray>("feed");
    // The rows expected between "Current version" and the "Check for updates" button, which frame
    // the section in each case.
    QTest::addColumn<QStringList>("middleRows");
    // The address the download button must open. An invalid URL means that there must be no such
    // button.
    QTest::addColumn<QUrl>("opens");

    QTest::newRow("no check yet") << QByteArray() << QStringList() << QUrl();
    QTest::newRow("same version") << QByteArray(R"({"version":"1.0.0"})")
                                  << QStringList { u"You're up to date."_s } << QUrl();
    // The running version is 1.0.0, so 0.9 is no update, and the older number is not shown.
    QTest::newRow("older version") << QByteArray(R"({"version":"0.9"})")
                                   << QStringList { u"You're up to date."_s } << QUrl();
    // With both addresses present the direct download wins over the store.
    QTest::newRow("both addresses") << QByteArray(
        R"({"version":"2.0","downloadUrl":"https://dl.example/o-2.0.tgz",)"
        R"("appStoreUrl":"https://store.example/ostrel"})")
                                    << QStringList { u"Latest: 2.0"_s, u"[Download v2.0]"_s }
                                    << QUrl(u"https://dl.example/o-2.0.tgz"_s);
    QTest::newRow("store address only")
        << QByteArray(R"({"version":"2.0","appStoreUrl":"https://store.example/o"})")
        << QStringList { u"Latest: 2.0"_s, u"[Download v2.0]"_s } << QUrl(u"https://store.example/o"_s);
    // Differs from the next row only in the key: with no appStoreUrl at all the fallback page is
    // opened, while a key that is there without a usable address takes the button away.
    QTest::newRow("no address: the store's search page")
        << QByteArray(R"({"version":"2.0"})") << QStringList { u"Latest: 2.0"_s, u"[Download v2.0]"_s }
        << UpdateService::fallbackStoreURL();
    QTest::newRow("no usable address: no button")
        << QByteArray(R"({"version":"2.0","appStoreUrl":""})") << QStringList { u"Latest: 2.0"_s } << QUrl();
    QTest::newRow("feed not found") << QByteArray("404") << QStringList { u"Could not check for updates."_s }
                                    << QUrl();
    // Valid status, but the JSON stops in the middle: it must end in the same message as a feed
    // that was not found.
    QTest::newRow("broken feed") << QByteArray(R"({"version":)")
                                 << QStringList { u"Could not check for updates."_s } << QUrl();
    // A pre-release suffix is kept in both texts; the button only puts a "v" in front, so
    // 2.0.0-beta.1 becomes "Download v2.0.0-beta.1".
    QTest::newRow("version as held") << QByteArray(
        R"({"version":"2.0.0-beta.1","downloadUrl":"https://d.example/b"})")
                                     << QStringList { u"Latest: 2.0.0-beta.1"_s,
                                                      u"[Download v2.0.0-beta.1]"_s }
                                     << QUrl(u"https://d.example/b"_s);
}

void tst_SettingsView::updatesSection()
{
    QFETCH(QByteArray, feed);
    QFETCH(QStringList, middleRows);
    QFETCH(QUrl, opens);

    // The row without a feed skips the click and so tests the section at rest.
    if (!feed.isEmpty()) {
        if (feed == "404")
            serveFeed("", 404);
        else
            serveFeed(feed);
        clickCheckForUpdatesAndWait();
        // The button checks for updates and loads nothing.
        QCOMPARE(feedRequests(), 1);
        QCOMPARE(snapshotRequests(), 0);
    }

    const QStringList expected = QStringList { u"Current version: "_s + AppIdentity::version() } + middleRows
        + QStringList { u"[Check for updates]"_s };
    QCOMPARE(rowsOf(m_view.get(), u"updatesSection"_s), expected);

    // At most one of the two notes is expected in a row of the table, and in some rows neither, so
    // each is checked only when it is shown.
    for (const QString &note : { u"upToDateLabel"_s, u"updateCheckFailedLabel"_s }) {
        if (auto *label = shownChild<QLabel>(m_view.get(), note)) {
            const QColor shown = label->palette().color(QPalette::WindowText);
            QCOMPARE(shown, Colors::secondary(m_view->palette()));
            // Without this line the check above would also pass on a palette where both colours
            // are the same and the note does not look any different.
            QVERIFY(shown != Colors::primary(m_view->palette()));
            QCOMPARE(label->accessibleName(), label->text());
        }
    }
    // A failed check says why, in its tooltip and to a screen reader.
    if (auto *failed = shownChild<QLabel>(m_view.get(), u"updateCheckFailedLabel"_s)) {
        // The error is an optional, so it must be known to hold a value before the next line reads
        // it.
        QVERIFY(m_model->updateCheckError());
        QCOMPARE(failed->toolTip(), *m_model->updateCheckError());
        QVERIFY(!failed->toolTip().isEmpty());
        QCOMPARE(failed->accessibleDescription(), failed->toolTip());
    }

    auto *download = shownChild<QPushButton>(m_view.get(), u"downloadButton"_s);
    // Ties the button to the table in both directions: a missing button fails, and so does one
    // that should not be there.
    QCOMPARE(download != nullptr, opens.isValid());
    if (download) {
        // Found does not yet mean on screen, as a row just added still waits for its layout; the
        // click needs a visible button.
        QTRY_VERIFY(download->isVisible());
        QTest::mouseClick(download, Qt::LeftButton);
        // Compares the whole list, so a click that opened two addresses would fail as well.
        QCOMPARE(m_opened, QList<QUrl> { opens });
    }
}

// Takes one view through five checks, so each result has to replace the rows of the one before: up
// to date, an update with a button, an update without one, with one again, up to date.
void tst_SettingsView::updateAndUpToDateReplaceEachOther()
{
    // A widget has keyboard focus only in the active window, so the focus checks below depend on
    // this wait.
    m_view->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
    auto *check = button(u"checkForUpdatesButton"_s);
    check->setFocus();
    QVERIFY(check->hasFocus());
    // Returns the result instead of checking it here, because QVERIFY returns without a value and
    // cannot stand in a lambda that returns bool. It relies on the signal coming after every
    // check, not just after the first.
    const auto checkByKeyboard = [&] {
        QSignalSpy checked(m_model.get(), &AppViewModel::didCheckUpdatesChanged);
        QTest::keyClick(check, Qt::Key_Space);
        return checked.wait(5000);
    };
    const QString current = u"Current version: "_s + AppIdentity::version();

    QVERIFY(checkByKeyboard());
    QCOMPARE(rowsOf(m_view.get(), u"updatesSection"_s),
             (QStringList { current, u"You're up to date."_s, u"[Check for updates]"_s }));

    serveFeed(R"({"version":"3.1","downloadUrl":"https://d.example/3"})");
    QVERIFY(checkByKeyboard());
    QCOMPARE(rowsOf(m_view.get(), u"updatesSection"_s),
             (QStringList { current, u"Latest: 3.1"_s, u"[Download v3.1]"_s, u"[Check for updates]"_s }));
    // The rows change around the button; it keeps its place and the focus.
    QVERIFY(check->hasFocus());

    // Still newer, but with no address to open: the "Latest" row stays and the button from 3.1 has
    // to go.
    serveFeed(R"({"version":"3.2","appStoreUrl":""})");
    QVERIFY(checkByKeyboard());
    QCOMPARE(rowsOf(m_view.get(), u"updatesSection"_s),
             (QStringList { current, u"Latest: 3.2"_s, u"[Check for updates]"_s }));

    serveFeed(R"({"version":"3.3","downloadUrl":"https://d.example/33"})");
    QVERIFY(checkByKeyboard());
    // By keyboard too, once the new button is on screen.
    QPushButton *download = button(u"downloadButton"_s);
    // The button is fetched anew above and not kept from 3.1, as its row has been away in between.
    QTRY_VERIFY(download->isVisible());
    download->setFocus();
    QTest::keyClick(download, Qt::Key_Space);
    QCOMPARE(m_opened, QList<QUrl> { QUrl(u"https://d.example/33"_s) });
    check->setFocus();

    // A later check without a newer version drops the update again.
    serveFeed(R"({"version":"1.0.0"})");
    QVERIFY(checkByKeyboard());
    QCOMPARE(rowsOf(m_view.get(), u"updatesSection"_s),
             (QStringList { current, u"You're up to date."_s, u"[Check for updates]"_s }));
    QVERIFY(check->hasFocus());
}

void tst_SettingsView::statusSection_data()
{
    // "server" keeps the address that init() has set; any other text replaces it.
    QTest::addColumn<QString>("baseURL"); // "server": the fake backend
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("rows");

    QTest::newRow("connected") << u"server"_s << 200 << QStringList { u"Connection: Connected"_s };
    // The body is the good document, so only the status can put the app offline.
    QTest::newRow("bad status") << u"server"_s << 503
                                << QStringList { u"Connection: Offline (demo)"_s,
                                                 u"Detail: The Ostrel server returned status 503."_s };
    // The 200 has no effect in this row and the next: the address is refused, so the message is
    // about the address and not about the server.
    QTest::newRow("empty address") << QString() << 200
                                   << QStringList { u"Connection: Offline (demo)"_s,
                                                    u"Detail: The Ostrel server address is invalid."_s };
    QTest::newRow("blank address") << u"  \t "_s << 200
                                   << QStringList { u"Connection: Offline (demo)"_s,
                                                    u"Detail: The Ostrel server address is invalid."_s };
}

void tst_SettingsView::statusSection()
{
    QFETCH(QString, baseURL);
    QFETCH(int, status);
    QFETCH(QStringList, rows);

    // Before any load: online, as far as anyone knows, and nothing to explain.
    QCOMPARE(rowsOf(m_view.get(), u"statusSection"_s), QStringList { u"Connection: Connected"_s });

    serveSnapshot(FakeAnswer::json(backendDocument, status));
    if (baseURL != u"server"_s)
        m_model->settings()->setBaseURL(baseURL);
    clickReconnectAndWait();

    QCOMPARE(rowsOf(m_view.get(), u"statusSection"_s), rows);
    // The Detail row is there only in the offline cases. Its text can be long and worth copying,
    // hence wrapping and selection by mouse.
    if (auto *detail = shownChild<QLabel>(m_view.get(), u"detailValue"_s)) {
        QVERIFY(detail->wordWrap());
        QVERIFY(detail->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
    }
}

void tst_SettingsView::detailLeavesWhenOnlineAgain()
{
    serveSnapshot(FakeAnswer::json("{}", 500));
    // The queued answer comes after the standing one: the first reconnect gets the 500 and the
    // second gets the document.
    m_network->enqueue(Fixtures::snapshotURL(), FakeAnswer::json(backendDocument));

    clickReconnectAndWait();
    QCOMPARE(rowsOf(m_view.get(), u"statusSection"_s),
             (QStringList { u"Connection: Offline (demo)"_s,
                            u"Detail: The Ostrel server returned status 500."_s }));

    clickReconnectAndWait();
    QCOMPARE(rowsOf(m_view.get(), u"statusSection"_s), QStringList { u"Connection: Connected"_s });
    // Each click sent one request, so the return to online came from a real second load.
    QCOMPARE(snapshotRequests(), 2);
}

void tst_SettingsView::typedAddresses_data()
{
    QTest::addColumn<QString>("typed");
    // The rows between the field and "Reset to default".
    QTest::addColumn<QStringList>("hints");
    // The field's text after the offered fix is clicked; empty: no fix offered.
    QTest::addColumn<QString>("fixed");

    QTest::newRow("a full address: nothing to say")
        << u"http://127.0.0.1:8084"_s << QStringList() << QString();
    QTest::newRow("host and port without a scheme")
        << u"localhost:8084"_s
        << QStringList { u"Did you mean http://localhost:8084? Server addresses start with http:// or https://."_s,
                         u"[Use This Address]"_s }
        << u"http://localhost:8084"_s;
    // Here the base is worked out without help: /api/v1/snapshot is left off for the requests,
    // while the field keeps the pasted text. So there is a note but nothing to click.
    QTest::newRow("pasted snapshot address")
        << u"http://127.0.0.1:8084/api/v1/snapshot"_s
        << QStringList { u"This is the snapshot’s own address; its server’s base http://127.0.0.1:8084 is used."_s }
        << QString();
}

void tst_SettingsView::typedAddresses()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, hints);
    QFETCH(QString, fixed);
    auto *field = m_view->findChild<QLineEdit *>(u"baseURLField"_s);
    // The first key replaces the selection, so nothing of the backend's address is left in front
    // of the typed text.
    field->selectAll();
    QTest::keyClicks(field, typed);

    // Nothing typed is changed by itself: the field and the store hold what was typed.
    QCOMPARE(field->text(), typed);
    QCOMPARE(m_model->settings()->baseURL(), typed);
    const QStringList rows = QStringList { u"Base URL: <"_s + typed + u'>' } + hints
        + QStringList { u"Access token: "_s, u"[Reset to default]"_s, u"[Reconnect]"_s };
    QCOMPARE(rowsOf(m_view.get(), u"backendSection"_s), rows);
    QCOMPARE(snapshotRequests(), 0);

    auto *fix = shownChild<QPushButton>(m_view.get(), u"addressFixButton"_s);
    // The button must be there exactly when the table names a corrected address.
    QCOMPARE(fix != nullptr, !fixed.isEmpty());
    if (!fix)
        return;
    // The visible text is the same for every address, so the accessible name has to say which one
    // will be used.
    QCOMPARE(fix->accessibleName(), u"Use "_s + fixed);
    QTest::mouseClick(fix, Qt::LeftButton);
    QCOMPARE(field->text(), fixed);
    QCOMPARE(m_model->settings()->baseURL(), fixed);
    // The corrected address needs no hint, so both the note and the button leave the section.
    QCOMPARE(rowsOf(m_view.get(), u"backendSection"_s),
             (QStringList { u"Base URL: <"_s + fixed + u'>', u"Access token: "_s, u"[Reset to default]"_s,
                            u"[Reconnect]"_s }));
}

void tst_SettingsView::addressForThisRunOnly()
{
    // Written to the settings directly and not through the model. It is there so that the last
    // check can tell "left alone" from "never stored".
    Fixtures::storeBaseURL(u"http://saved.invalid"_s);
    // Changes the address in use, and the field follows, but the stored value must stay as it was.
    m_model->settings()->useForThisRun(u"http://127.0.0.1:9999"_s);

    QCOMPARE(m_view->findChild<QLineEdit *>(u"baseURLField"_s)->text(), u"http://127.0.0.1:9999"_s);
    QCOMPARE(rowsOf(m_view.get(), u"backendSection"_s),
             (QStringList { u"Base URL: <http://127.0.0.1:9999>"_s,
                            u"Used for this run only (--base-url); not saved."_s, u"Access token: "_s,
                            u"[Reset to default]"_s, u"[Reconnect]"_s }));
    // Never saved: the stored address is the one saved before.
    QCOMPARE(Fixtures::storedBaseURL(), u"http://saved.invalid"_s);
}

void tst_SettingsView::detailSaysWhatTheServerSaysOfItsData_data()
{
    QTest::addColumn<HeaderList>("headers");
    QTest::addColumn<QString>("detail"); // empty: no Detail row

    // One hour before the run, in UTC as HTTP dates are. It is taken once, so the header and the
    // expected text speak of the same moment.
    const QDateTime made = QDateTime::currentDateTimeUtc().addSecs(-3600);
    // HTTP dates have English day and month names, so the C locale is used and not that of the
    // machine. The quotes make GMT literal text.
    const QByteArray lastModified
        = QLocale::c().toString(made, u"ddd, dd MMM yyyy HH:mm:ss 'GMT'"_s).toLatin1();
    // Made by the model's own formatter, so the table needs no fixed clock time.
    const QString dataFrom = u"Data from "_s + AppViewModel::shortTime(made);
    QTest::newRow("servers that send neither: no row") << HeaderList() << QString();
    QTest::newRow("old data") << HeaderList { { "Last-Modified", lastModified } } << dataFrom;
    QTest::newRow("old data and why")
        << HeaderList { { "Last-Modified", lastModified },
                        { "Ostrel-Source-Error", "the storage could not be reached since 10:07: refused" } }
        << dataFrom + u" \u00B7 the storage could not be reached since 10:07: refused"_s;
}

void tst_SettingsView::detailSaysWhatTheServerSaysOfItsData()
{
    QFETCH(HeaderList, headers);
    QFETCH(QString, detail);
    FakeAnswer answer = FakeAnswer::json(backendDocument);
    // Added to the headers the JSON answer already has, not put in their place.
    answer.headers += headers;
    serveSnapshot(answer);

    clickReconnectAndWait();

    // Old data is no failure: the connection stays "Connected" in all rows of the table, and only
    // the Detail row comes or goes.
    QStringList rows { u"Connection: Connected"_s };
    if (!detail.isEmpty())
        rows << u"Detail: "_s + detail;
    QCOMPARE(rowsOf(m_view.get(), u"statusSection"_s), rows);
}

void tst_SettingsView::longDetailIsShownWhole()
{
    // The status is fine but the body is no JSON, so the load fails while reading and leaves a
    // message that has to wrap.
    serveSnapshot(FakeAnswer::json("this is not a snapshot document at all"));
    clickReconnectAndWait();

    auto *detail = shownChild<QLabel>(m_view.get(), u"detailValue"_s);
    QVERIFY(detail);
    QVERIFY(!detail->text().isEmpty());
    // The whole message is on screen, in a wide window and a narrow one: as tall as
    // its wrapped lines need, and no wider than its section.
    const QWidget *section = m_view->findChild<QGroupBox *>(u"statusSection"_s);
    for (const int width : { 640, 300 }) {
        m_view->resize(width, 600);
        // A resize reaches the layout through the event loop, so the height is retried.
        // heightForWidth() gives the height the text needs when wrapped to the label's present
        // width; anything less would cut off lines.
        QTRY_VERIFY2(detail->height() >= detail->heightForWidth(detail->width()),
                     qPrintable(QString::number(width)));
        // The label's right edge in the section's coordinates: a label that starts at 90 and is
        // 180 wide ends at 270, which fits a section 280 wide.
        QVERIFY(detail->mapTo(section, QPoint(detail->width(), 0)).x() <= section->width());
        QVERIFY(section->width() <= m_view->width());
    }
}

void tst_SettingsView::fitsANarrowWindowAtLargeFonts_data()
{
    // Multiplies the view's own point size, so the test follows whatever font the platform starts
    // with.
    QTest::addColumn<qreal>("fontScale");
    QTest::addColumn<int>("width");
    // 144 dpi is one and a half times the usual 96; what a 560 px window leaves beside
    // its sidebar.
    QTest::newRow("large fonts, narrow") << 1.5 << 260;
    QTest::newRow("usual fonts, narrow") << 1.0 << 220;
    QTest::newRow("large fonts, wide") << 1.5 << 700;
}

void tst_SettingsView::fitsANarrowWindowAtLargeFonts()
{
    QFETCH(qreal, fontScale);
    QFETCH(int, width);
    // Every row there is: an update, a typed address to fix, offline with a long reason.
    serveFeed(R"({"version":"2.0.0","downloadUrl":"https://example.com/d"})");
    serveSnapshot(FakeAnswer::failure(QNetworkReply::ConnectionRefusedError, u"Connection refused"_s));
    m_model->settings()->setBaseURL(u"localhost:8084"_s);
    // The feed has to be in place by now, because a finished load goes on to check for updates and
    // that is where the update row comes from.
    clickReconnectAndWait();
    QFont font = m_view->font();
    font.setPointSizeF(font.pointSizeF() * fontScale);
    // Set on the view, the font passes down to the child widgets, which then ask for more room.
    m_view->setFont(font);
    m_view->resize(width, 600);

    auto *scroll = m_view->findChild<QScrollArea *>(u"settingsScrollArea"_s);
    QVERIFY(scroll);
    QWidget *viewport = scroll->viewport();
    // Only for the failure message: names the visible widget with the largest minimum width, the
    // likely reason for content that is too wide. Classes whose name ends in "QWidget" are left
    // out, since plain containers just pass on what their children need.
    const auto widest = [&] {
        QString name;
        int most = 0;
        for (const QWidget *each : scroll->widget()->findChildren<QWidget *>())
            if (each->isVisible() && !QByteArrayView(each->metaObject()->className()).endsWith("QWidget")
                && each->minimumSizeHint().width() > most) {
                most = each->minimumSizeHint().width();
                name = each->objectName() + u'/' + QString::fromLatin1(each->metaObject()->className());
            }
        return name + u' ' + QString::number(most) + u" in "_s + QString::number(viewport->width());
    };
    QTRY_VERIFY2(scroll->widget()->width() <= viewport->width(), qPrintable(widest()));
    QVERIFY(!scroll->horizontalScrollBar()->isVisible());
    // Only labels, buttons and fields are measured, as they hold what a person reads or uses;
    // containers around them are skipped.
    for (QWidget *shown : scroll->widget()->findChildren<QWidget *>()) {
        if (!shown->isVisible()
            || !(qobject_cast<QLabel *>(shown) || qobject_cast<QAbstractButton *>(shown)
                 || qobject_cast<QLineEdit *>(shown)))
            continue;
        // Measured against the viewport, the part that can be seen. QRect::right() is left + width
        // - 1, so a widget at 0 that fills a viewport of 260 ends at 259 and passes the strict
        // comparison.
        const QRect area(shown->mapTo(viewport, QPoint(0, 0)), shown->size());
        QVERIFY2(area.left() >= 0 && area.right() < viewport->width(),
                 qPrintable(shown->objectName() + u' ' + QString::number(area.right())));
        // A wrapped value is as tall as its lines need: nothing of it is cut off.
        if (auto *label = qobject_cast<QLabel *>(shown); label && label->wordWrap())
            QVERIFY2(label->height() >= label->heightForWidth(label->width()), qPrintable(label->text()));
    }
}

void tst_SettingsView::typingStoresEveryEditAndLoadsNothing()
{
    auto *field = m_view->findChild<QLineEdit *>(u"baseURLField"_s);
    QVERIFY(field);
    const QString start = Fixtures::backendURL().toString();
    QCOMPARE(field->text(), start);

    QSignalSpy loading(m_model.get(), &AppViewModel::isLoadingChanged);
    field->setFocus();
    field->end(false);
    // A slash, a letter and two spaces, one of them at the end: trimming or tidying the text on
    // the way to the store would show at once.
    const QString typed = u"/api x "_s;
    QString expected = start;
    // One key at a time, because the store is compared after each of them and not just at the end.
    for (const QChar character : typed) {
        QTest::keyClicks(field, QString(character));
        expected += character;
        // Stored at once and exactly as typed, spaces included.
        QCOMPARE(Fixtures::storedBaseURL(), expected);
        QCOMPARE(m_model->settings()->baseURL(), expected);
    }

    // An edit in the middle leaves the cursor where the person is typing.
    field->setCursorPosition(7);
    // The edit goes to the store and the model reports the change; if the field then set its text
    // again, the cursor would jump away from 8.
    QTest::keyClick(field, Qt::Key_Z);
    QCOMPARE(field->cursorPosition(), 8);
    // insert() changes expected in place and returns it, so this line both updates and compares.
    QCOMPARE(Fixtures::storedBaseURL(), expected.insert(7, u'z'));

    // Clearing the field stores the empty text, not the default.
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QCOMPARE(Fixtures::storedBaseURL(), QString());
    // The stored text reads as empty with or without an entry; this tells a stored empty text from
    // no entry at all.
    QVERIFY(Fixtures::hasStoredBaseURL());

    // Whatever the edits queued has run (and a request it sent has arrived).
    Fixtures::processQueuedEvents();
    // Looks at requests to any address, so a load from a half-typed one would be found too.
    QCOMPARE(m_network->requests().size(), 0);
    QCOMPARE(loading.size(), 0);
}

void tst_SettingsView::changeElsewhereShowsInField()
{
    auto *field = m_view->findChild<QLineEdit *>(u"baseURLField"_s);
    field->setFocus();
    // Position 4 fits into the first address set below but not into "ab", so the two changes cover
    // both cases: min(4, length) is 4, then 2.
    field->setCursorPosition(4);
    QSignalSpy stored(m_model->settings(), &AppSettings::baseURLChanged);
    m_model->settings()->setBaseURL(u"http://backup.example:9000"_s);
    QCOMPARE(field->text(), u"http://backup.example:9000"_s);
    // Shown, not stored a second time by the field, and the cursor stays put.
    QCOMPARE(stored.size(), 1);
    QCOMPARE(field->cursorPosition(), 4);
    // A shorter text puts the cursor at its end at most.
    m_model->settings()->setBaseURL(u"ab"_s);
    QCOMPARE(field->text(), u"ab"_s);
    QCOMPARE(field->cursorPosition(), 2);
    QCOMPARE(stored.size(), 2);
    Fixtures::processQueuedEvents();
    QCOMPARE(m_network->requests().size(), 0);
}

void tst_SettingsView::everyWayOfEditingIsStored_data()
{
    // The text picks a branch in the test, so a new row needs a branch of its own there.
    QTest::addColumn<QString>("how");
    QTest::newRow("accessibility: value") << u"accessible value"_s;
    QTest::newRow("accessibility: replace text") << u"accessible replace"_s;
    QTest::newRow("paste") << u"paste"_s;
    QTest::newRow("undo") << u"undo"_s;
    QTest::newRow("input method") << u"input method"_s;
}

// These edits do not arrive as plain key presses, or not only so. The field has to store them all
// the same, without starting a load.
void tst_SettingsView::everyWayOfEditingIsStored()
{
    QFETCH(QString, how);
    auto *field = m_view->findChild<QLineEdit *>(u"baseURLField"_s);
    QVERIFY(field);
    field->setFocus();
    const QString before = field->text();
    const QString wanted = u"http://nas.local:8084"_s;
    // Qt keeps and owns this interface, so it is not deleted here.
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(field);
    QVERIFY(accessible);

    if (how == u"accessible value") {
        // What voice control and other assistive tools do: set the whole value.
        accessible->setText(QAccessible::Value, wanted);
    } else if (how == u"accessible replace") {
        QAccessibleEditableTextInterface *editable = accessible->editableTextInterface();
        QVERIFY(editable);
        // The range runs from 0 to the old length and so covers the whole text.
        editable->replaceText(0, int(before.size()), wanted);
    } else if (how == u"paste") {
        QGuiApplication::clipboard()->setText(wanted);
        field->selectAll();
        field->paste();
    } else if (how == u"undo") {
        QTest::keyClicks(field, u"/typo"_s);
        // The typed text is in the store before it is undone, so there is a real edit to take
        // back.
        QCOMPARE(Fixtures::storedBaseURL(), before + u"/typo"_s);
        field->undo();
        QCOMPARE(field->text(), before);
        field->selectAll();
        // insert() replaces the selected text, so the result is the wanted address alone.
        field->insert(wanted);
    } else if (how == u"input method") {
        field->selectAll();
        QInputMethodEvent commit;
        // Committed text arrives in one piece, as from an input method, and replaces the
        // selection. sendEvent() delivers it before it returns.
        commit.setCommitString(wanted);
        QCoreApplication::sendEvent(field, &commit);
    }

    // The field, the model and the stored settings must agree, so an edit that stops halfway is
    // noticed.
    QCOMPARE(field->text(), wanted);
    QCOMPARE(m_model->settings()->baseURL(), wanted);
    QCOMPARE(Fixtures::storedBaseURL(), wanted);
    Fixtures::processQueuedEvents();
    QCOMPARE(m_network->requests().size(), 0);
}

void tst_SettingsView::returnInFieldReconnects()
{
    auto *field = m_view->findChild<QLineEdit *>(u"baseURLField"_s);
    QVERIFY(field);
    // An address set through the accessibility interface, then Return: the load goes
    // to that address and to no other.
    QAccessible::queryAccessibleInterface(field)->setText(QAccessible::Value, u"http://exa mple"_s);
    field->setFocus();
    QSignalSpy loading(m_model.get(), &AppViewModel::isLoadingChanged);
    QTest::keyClick(field, Qt::Key_Return);
    // At least two signals, the start and the end of the load. Not loading alone is already true
    // before the key has had any effect.
    QTRY_VERIFY_WITH_TIMEOUT(loading.size() >= 2 && !m_model->isLoading(), 10000);
    QCOMPARE(m_model->isOffline(), true);
    QCOMPARE(m_model->errorMessage(), u"The Ostrel server address is invalid."_s);
    // Counts requests at the fake backend's address, the one in use before: the load must not fall
    // back to it.
    QCOMPARE(snapshotRequests(), 0);
}

void tst_SettingsView::unsavedAddressIsSaid()
{
    // A folder where the preferences file goes: nothing can be written there, not even
    // by root, as the tests run.
    const QString file = QSettings().fileName();
    // init() has stored an address, so a file may already be there, and mkpath() could not make a
    // folder of the same name.
    QFile::remove(file);
    QVERIFY(QDir().mkpath(file));
    // Also runs when a check below fails and leaves early; otherwise later tests could store
    // nothing. After a normal end the folder is already gone and there is nothing left to remove.
    const auto removeFolder = qScopeGuard([&] { QDir(file).removeRecursively(); });
    auto *field = m_view->findChild<QLineEdit *>(u"baseURLField"_s);
    QVERIFY(field);
    const QString start = field->text();
    QVERIFY(!shownChild<QLabel>(m_view.get(), u"saveErrorLabel"_s));

    field->setFocus();
    field->end(false);
    QTest::keyClicks(field, u"/a"_s);

    // The field keeps what was typed, the app uses it, and the screen says it is not kept.
    QCOMPARE(field->text(), start + u"/a"_s);
    QCOMPARE(m_model->settings()->baseURL(), start + u"/a"_s);
    const QString message = u"This address could not be saved. It is used until Ostrel quits."_s;
    const QStringList rows = rowsOf(m_view.get(), u"backendSection"_s);
    // Only the first two rows are compared, which fixes the message directly below the field.
    QCOMPARE(rows.mid(0, 2), (QStringList { u"Base URL: <"_s + start + u"/a>"_s, message }));
    auto *label = shownChild<QLabel>(m_view.get(), u"saveErrorLabel"_s);
    QVERIFY(label);
    QTRY_VERIFY(label->isVisible());
    QCOMPARE(label->accessibleName(), message);

    // Writable again: the next edit is stored and the message goes.
    QVERIFY(QDir(file).removeRecursively());
    QTest::keyClicks(field, u"b"_s);
    // The whole text is stored with each edit, so "/a", which could not be saved before, now
    // arrives together with the "b".
    QCOMPARE(Fixtures::storedBaseURL(), start + u"/ab"_s);
    QVERIFY(!shownChild<QLabel>(m_view.get(), u"saveErrorLabel"_s));
    // One row less: the message has gone and the other rows have stayed.
    QCOMPARE(rowsOf(m_view.get(), u"backendSection"_s).size(), rows.size() - 1);
}

void tst_SettingsView::resetToDefaultStoresDefaultAndLoadsNothing()
{
    // Offline first, so that an unwanted reconnect would show.
    serveSnapshot(FakeAnswer::json("{}", 500));
    clickReconnectAndWait();
    const QStringList offlineRows = rowsOf(m_view.get(), u"statusSection"_s);
    QCOMPARE(offlineRows.first(), u"Connection: Offline (demo)"_s);
    // Leaves out the request of the reconnect above, so the count at the end covers the reset
    // only.
    m_network->clearRequests();

    QSignalSpy loading(m_model.get(), &AppViewModel::isLoadingChanged);
    QTest::mouseClick(button(u"resetButton"_s), Qt::LeftButton);

    QCOMPARE(m_view->findChild<QLineEdit *>(u"baseURLField"_s)->text(), AppSettings::defaultBaseURL());
    // The default is written as a value of its own; the entry is not just removed.
    QCOMPARE(Fixtures::storedBaseURL(), AppSettings::defaultBaseURL());
    Fixtures::processQueuedEvents();
    QCOMPARE(loading.size(), 0);
    QCOMPARE(m_network->requests().size(), 0);
    // Still offline with the same reason: only a reconnect tries the new address.
    QCOMPARE(rowsOf(m_view.get(), u"statusSection"_s), offlineRows);
}

void tst_SettingsView::reconnectTwiceRunsTwoCycles()
{
    // Both answers are held, so the second click comes while the first cycle runs.
    serveSnapshot(FakeAnswer::json(backendDocument).heldBack());

    int finished = 0;
    connect(m_model.get(), &AppViewModel::isLoadingChanged, this, [&] {
        if (!m_model->isLoading())
            ++finished;
    });
    QTest::mouseClick(button(u"reconnectButton"_s), Qt::LeftButton);
    QTest::mouseClick(button(u"reconnectButton"_s), Qt::LeftButton);
    // Two held answers prove that the second click was not swallowed while the first load was
    // running.
    QTRY_COMPARE_WITH_TIMEOUT(m_network->heldCount(), 2, 10000);
    QCOMPARE(finished, 0);
    // release() says how many answers it let go, so both loads get theirs together.
    QCOMPARE(m_network->release(Fixtures::snapshotURL()), 2);

    // Two cycles, two requests; the first is superseded by the second, so only the
    // second ends the loading state and checks for updates.
    QTRY_COMPARE_WITH_TIMEOUT(finished, 1, 10000);
    QCOMPARE(snapshotRequests(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(feedRequests(), 1, 10000);
    QCOMPARE(rowsOf(m_view.get(), u"statusSection"_s), QStringList { u"Connection: Connected"_s });
}

// The version is written out here, unlike in updatesSection(), so a new version number has to be
// changed here too, and the feeds in the updates table with it.
void tst_SettingsView::aboutSection()
{
    QCOMPARE(rowsOf(m_view.get(), u"aboutSection"_s),
             (QStringList { u"App: Ostrel"_s, u"Version: 1.0.0"_s }));
}

void tst_SettingsView::tabShowsWhereTheFocusIs_data()
{
    QTest::addColumn<QPalette>("palette");

    // From this one colour Qt works out a whole light palette. The dark one sets its text and base
    // colours by hand.
    QTest::newRow("light") << QPalette(QColor(239, 239, 239));
    QPalette dark(QColor(55, 55, 60), QColor(37, 37, 40));
    dark.setColor(QPalette::WindowText, QColor(236, 236, 238));
    dark.setColor(QPalette::Text, QColor(236, 236, 238));
    dark.setColor(QPalette::Base, QColor(30, 30, 32));
    QTest::newRow("dark") << dark;
}

void tst_SettingsView::tabShowsWhereTheFocusIs()
{
    QFETCH(QPalette, palette);
    const QPalette before = QApplication::palette();
    // The palette belongs to the whole application and would stay for the tests that follow, even
    // after a failure here.
    const auto restore = qScopeGuard([&] { QApplication::setPalette(before); });
    QApplication::setPalette(palette);

    // Every control there is: a download and a typed address to fix.
    serveFeed(R"({"version":"2.0.0","downloadUrl":"https://example.com/d"})");
    serveSnapshot(FakeAnswer::failure(QNetworkReply::ConnectionRefusedError, u"Connection refused"_s));
    m_model->settings()->setBaseURL(u"localhost:8084"_s);
    clickReconnectAndWait();
    // The update check follows the load, and the helper waits only for the load, so the button may
    // come a little later.
    QTRY_VERIFY(button(u"downloadButton"_s));
    m_view->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_view.get()));

    // Away from every control: the screen as it is at rest.
    const auto atRest = [this] {
        m_view->findChild<QScrollArea *>(u"settingsScrollArea"_s)->setFocus(Qt::OtherFocusReason);
        return m_view->grab().toImage();
    };
    // Taken only after all the rows are in place, because a row added later would move the
    // controls and count as changed pixels.
    const QImage rest = atRest();

    // The band just outside a control: the style draws its own faint mark inside it, so
    // what changes here is ours alone. Counts the pixels there whose lightness moved.
    const auto areaOf = [this](const QWidget *control) {
        return QRect(control->mapTo(m_view.get(), QPoint(0, 0)), control->size());
    };
    // `apart`: where another control's mark may reach.
    const auto changedAround = [&](const QImage &image, const QImage &rest, const QWidget *control,
                                   const QRect &apart = {}) {
        const QRect inside = areaOf(control);
        // A band 3 pixels wide on each side: for a control of 100 by 30 it is 106 × 36 - 100 × 30
        // = 816 pixels. Widget coordinates are used as image positions, which fits a device pixel
        // ratio of 1.
        const QRect around = inside.adjusted(-3, -3, 3, 3);
        int changed = 0;
        int all = 0;
        for (int y = around.top(); y <= around.bottom(); ++y)
            for (int x = around.left(); x <= around.right(); ++x) {
                if (inside.contains(x, y) || apart.contains(x, y))
                    continue;
                ++all;
                // Lightness runs from 0 to 255; a difference below 12 is taken as noise and not as
                // a mark.
                if (qAbs(QColor(image.pixel(x, y)).lightness() - QColor(rest.pixel(x, y)).lightness()) >= 12)
                    ++changed;
            }
        return double(changed) / all;
    };

    // The expected order from top to bottom. The token field and its show button follow each other
    // between the address and the reset button.
    const QStringList order { u"downloadButton"_s,   u"checkForUpdatesButton"_s, u"baseURLField"_s,
                              u"addressFixButton"_s, u"accessTokenField"_s,      u"showAccessTokenButton"_s,
                              u"resetButton"_s,      u"reconnectButton"_s };
    // Null only in the first round, where the focus is set directly but with the Tab reason, so
    // the control is marked as if it had been reached by key. From then on each step is a real Tab
    // press.
    QWidget *previous = nullptr;
    for (const QString &name : order) {
        if (previous)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        else
            m_view->findChild<QWidget *>(name)->setFocus(Qt::TabFocusReason);
        QWidget *focused = QApplication::focusWidget();
        // Down the screen as it reads, whatever order the rows were made in.
        QVERIFY(focused);
        QCOMPARE(focused->objectName(), name);
        const QImage image = m_view->grab().toImage();
        // More than 60% of the band must have changed, which a mark around the whole control
        // reaches and one on a single side does not. The control left behind may differ in less
        // than 5%, not counting the area within 8 pixels of the focused one.
        QVERIFY2(changedAround(image, rest, focused) > 0.6, qPrintable(name));
        // One mark at a time: the control left behind is as it is at rest.
        if (previous)
            QVERIFY2(changedAround(image, rest, previous, areaOf(focused).adjusted(-8, -8, 8, 8)) < 0.05,
                     qPrintable(previous->objectName()));
        previous = focused;
    }
    // One step back and one forward again: this tests the reverse direction and leaves the focus
    // on the reconnect button, which the next part needs.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget()->objectName(), u"resetButton"_s);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);

    // The mark goes with its control when rows above it come and go.
    QPushButton *reconnect = button(u"reconnectButton"_s);
    const int top = reconnect->mapTo(m_view.get(), QPoint(0, 0)).y();
    // A full address needs no hint, so the note and its button go and the rows below move up.
    m_model->settings()->setBaseURL(u"http://localhost:8084"_s);
    QTRY_VERIFY(!button(u"addressFixButton"_s));
    QTRY_VERIFY(reconnect->mapTo(m_view.get(), QPoint(0, 0)).y() < top);
    QVERIFY(reconnect->hasFocus());
    // Grabbed before atRest() is called below, because that takes the focus away and the mark with
    // it.
    const QImage moved = m_view->grab().toImage();
    // Compared with a new picture at rest: the one from the start shows the button at its old
    // place.
    QVERIFY(changedAround(moved, atRest(), reconnect) > 0.6);
}

// Makes the QApplication and runs the slots. The class is declared in this .cpp file, so its moc
// output has to be included here.
QTEST_MAIN(tst_SettingsView)
#include "tst_settingsview.moc"
