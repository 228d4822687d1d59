/*
 * Follows the connection button through the steps of a load and checks what it says about the age
 * of the server's data. A fake network answers the snapshot and feed addresses, the view model
 * loads from it, and the button shows the model's state. Answers can be held back, which freezes a
 * load between two steps; releasing one lets the load go on to the next. Setup runs from network
 * to model to button, and cleanup takes them down in reverse.
 */
#include "FakeNetworkManager.h"
#include "Fixtures.h"
#include "ViewModels/AppServices.h"
#include "ViewModels/AppViewModel.h"
#include "Views/ConnectionStatusButton.h"

#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A small snapshot with no metrics and no items: the button's texts do not depend on the content.
const QByteArray backendDocument = R"({"owner_name":"Backend owner","headline":"Backend headline",)"
                                   R"("metrics":[],"items":[]})";

QString timeOf(const QDateTime &when)
{
    // Converted to local time first, as the tooltip gives the time in the user's zone and locale
    // format.
    return QLocale().toString(when.toLocalTime().time(), QLocale::ShortFormat);
}

QByteArray httpDate(const QDateTime &when)
{
    // The C locale keeps day and month names English, as HTTP requires, whatever the system
    // language. The zone is written as literal text, so the time must be converted to UTC
    // beforehand. Milliseconds are lost.
    return QLocale::c().toString(when.toUTC(), u"ddd, dd MMM yyyy HH:mm:ss 'GMT'"_s).toLatin1();
}

} // namespace

class tst_ConnectionStatusButton : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void stepsOfAFrozenLoad_data();
    void stepsOfAFrozenLoad();
    void whatTheServerSaysOfItsData_data();
    void whatTheServerSaysOfItsData();

private:
    // Sets the answer for an address. Calling it again between two loads is how a test makes the
    // second load go differently.
    void serveSnapshot(FakeAnswer answer) { m_network->setRoute(Fixtures::snapshotURL(), std::move(answer)); }
    void serveFeed(FakeAnswer answer) { m_network->setRoute(Fixtures::feedURL(), std::move(answer)); }

    QTemporaryDir m_settingsDir;
    // The order of these three matters: members are destroyed in reverse, so the button goes
    // before the model it watches, and the model before the network it uses.
    std::unique_ptr<FakeNetworkManager> m_network;
    std::unique_ptr<AppViewModel> m_model;
    std::unique_ptr<ConnectionStatusButton> m_button;
};

void tst_ConnectionStatusButton::initTestCase()
{
    QVERIFY(m_settingsDir.isValid());
    // Has to happen before init() builds the first model, because each test writes a base URL into
    // the settings.
    Fixtures::keepSettingsIn(m_settingsDir);
}

void tst_ConnectionStatusButton::init()
{
    m_network = std::make_unique<FakeNetworkManager>();
    serveFeed(FakeAnswer::json(R"({"version":"1.0.0"})"));
    m_model = std::make_unique<AppViewModel>(Fixtures::servicesOn(m_network.get()));
    // The routes are keyed by the addresses from Fixtures, so the model must be pointed at the
    // same backend before it loads.
    m_model->settings()->setBaseURL(Fixtures::backendURL().toString());
    m_button = std::make_unique<ConnectionStatusButton>(m_model.get());
}

void tst_ConnectionStatusButton::cleanup()
{
    m_button.reset();
    // A test that failed halfway may leave answers held back. They are released here so that the
    // load can finish; otherwise the wait below would run into its 10 seconds.
    m_network->release();
    // The model must not go away in the middle of a load, and the network has to outlive both.
    QTRY_VERIFY_WITH_TIMEOUT(!m_model->isLoading(), 10000);
    m_model.reset();
    m_network.reset();
}

void tst_ConnectionStatusButton::stepsOfAFrozenLoad_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("offline");
    QTest::newRow("the backend answers") << 200 << false;
    QTest::newRow("the backend fails") << 503 << true;
}

void tst_ConnectionStatusButton::stepsOfAFrozenLoad()
{
    QFETCH(int, status);
    QFETCH(bool, offline);
    // A load that worked before, so the earlier state could linger.
    serveSnapshot(FakeAnswer::json(backendDocument));
    // The first load leaves a time in lastUpdated(). In the failing case the button must then show
    // "Offline (demo)" and not this older time.
    auto first = m_model->load();
    QTRY_VERIFY_WITH_TIMEOUT(first.isReady(), 10000);

    // The failure is a 503 with an empty body. Both answers are held, so the load stops at each of
    // the two requests.
    serveSnapshot(FakeAnswer::json(status == 200 ? backendDocument : QByteArray(), status).heldBack());
    serveFeed(FakeAnswer::json(R"({"version":"1.0.0"})").heldBack());
    auto load = m_model->load();

    // The snapshot is held: nothing is known yet.
    QTRY_COMPARE(m_network->heldCount(), 1);
    QCOMPARE(m_button->text(), u"Connecting…"_s);
    QVERIFY(!m_button->toolTip().contains(u"Checking for updates"_s));

    // The snapshot's outcome is shown at once, while the feed is still held.
    QCOMPARE(m_network->release(Fixtures::snapshotURL()), 1);
    // The released answer arrives through the event loop, so the state is waited for and not read
    // at once.
    QTRY_VERIFY(m_model->isCheckingForUpdates());
    const QString expected
        = offline ? u"Offline (demo)"_s : u"Updated "_s + AppViewModel::shortTime(*m_model->lastUpdated());
    QCOMPARE(m_button->text(), expected);
    QCOMPARE(m_button->showsOffline(), offline);
    QCOMPARE(m_button->accessibleName(), u"Connection: "_s + expected);
    QVERIFY2(m_button->toolTip().endsWith(u"\nChecking for updates…"_s), qPrintable(m_button->toolTip()));
    if (offline)
        QVERIFY2(m_button->toolTip().startsWith(u"The Ostrel server returned status 503.\n"_s),
                 qPrintable(m_button->toolTip()));

    // The update check ends quietly: the text stays, its line goes.
    QTRY_COMPARE(m_network->heldCount(), 1);
    QCOMPARE(m_network->release(Fixtures::feedURL()), 1);
    QTRY_VERIFY(load.isReady());
    QCOMPARE(m_button->text(), expected);
    QVERIFY2(!m_button->toolTip().contains(u"Checking for updates"_s), qPrintable(m_button->toolTip()));
}

void tst_ConnectionStatusButton::whatTheServerSaysOfItsData_data()
{
    // The age is turned into a Last-Modified header; -1 leaves the header out.
    QTest::addColumn<int>("ageSeconds"); // -1: no Last-Modified
    QTest::addColumn<QByteArray>("sourceError");
    QTest::addColumn<bool>("showsDataTime");

    QTest::newRow("neither header: as before") << -1 << QByteArray() << false;
    // Data 2 seconds old counts as current, so the button shows the time of the load. An hour
    // later it shows the time of the data instead.
    QTest::newRow("made just now") << 2 << QByteArray() << false;
    QTest::newRow("made an hour ago") << 3600 << QByteArray() << true;
    QTest::newRow("old, and the storage unreachable")
        << 480 << QByteArray("the storage could not be reached since 10:07: connection refused") << true;
}

void tst_ConnectionStatusButton::whatTheServerSaysOfItsData()
{
    QFETCH(int, ageSeconds);
    QFETCH(QByteArray, sourceError);
    QFETCH(bool, showsDataTime);

    // The -1 is raised to 0 to keep the time out of the future; in that case the value is not
    // sent.
    const QDateTime made = QDateTime::currentDateTimeUtc().addSecs(-qMax(ageSeconds, 0));
    FakeAnswer answer = FakeAnswer::json(backendDocument);
    if (ageSeconds >= 0)
        answer.headers.append(HeaderList::value_type("Last-Modified", httpDate(made)));
    if (!sourceError.isEmpty())
        answer.headers.append(HeaderList::value_type("Ostrel-Source-Error", sourceError));
    // The answer is passed by value, so its headers must be complete before this call.
    serveSnapshot(answer);
    auto load = m_model->load();
    QTRY_VERIFY_WITH_TIMEOUT(load.isReady(), 10000);

    const QString fetched = timeOf(*m_model->lastUpdated());
    // The tooltip is compared whole, line by line in order: the state, then the data's time with
    // any storage error after a dot, then the time of the load. The middle line is left out for
    // current data.
    QStringList tip { u"Connected"_s };
    if (showsDataTime) {
        // Data from before midnight is shown with its day.
        QCOMPARE(m_button->text(), u"Data from "_s + AppViewModel::shortTime(made));
        tip << u"Data from "_s + AppViewModel::shortTime(made)
                + (sourceError.isEmpty() ? QString() : u" \u00B7 "_s + QString::fromUtf8(sourceError));
    } else {
        QCOMPARE(m_button->text(), u"Updated "_s + AppViewModel::shortTime(*m_model->lastUpdated()));
    }
    tip << u"Updated at "_s + fetched;
    QCOMPARE(m_button->toolTip(), tip.join(u'\n'));
    QCOMPARE(m_button->accessibleDescription(), tip.join(u'\n'));
    // A server that answers but cannot reach its storage still counts as connected.
    QVERIFY(!m_button->showsOffline());
}

QTEST_MAIN(tst_ConnectionStatusButton)
#include "tst_connectionstatusbutton.moc"
