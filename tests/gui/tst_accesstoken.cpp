/*
 * Types an access token into the settings screen and follows it to memory, to a real keyring and
 * into the Authorization header. initTestCase() starts a private session bus and points this
 * process at it, and startKeyring() later puts gnome-keyring on that same bus. The tests share the
 * bus and run in the order they are declared, so the one that needs the keyring absent has to come
 * first. Once started, the keyring is left running until cleanupTestCase().
 */
#include "FakeNetworkManager.h"
#include "Fixtures.h"
#include "Services/AccessTokenStore.h"
#include "Services/AppSettings.h"
#include "ShownChild.h"
#include "ViewModels/AppViewModel.h"
#include "Views/SettingsView.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QByteArray backendDocument = R"({"owner_name":"Backend owner","headline":"Backend headline",)"
                                   R"("metrics":[],"items":[]})";

// A session bus that starts nothing by itself: a keyring runs on it only when the test
// starts one.
const QByteArray busConfig
    = "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
      " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
      "<busconfig>\n"
      "  <type>session</type>\n"
      "  <listen>unix:tmpdir=/tmp</listen>\n"
      "  <auth>EXTERNAL</auth>\n"
      "  <policy context=\"default\">\n"
      "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
      "    <allow eavesdrop=\"true\"/>\n"
      "    <allow own=\"*\"/>\n"
      "  </policy>\n"
      "</busconfig>\n";

// A later model finds the stored token only under the same service name, so all models here share
// this one.
const QString service = u"Ostrel test"_s;

} // namespace

// The access token in the keyring: first with no keyring on the session bus, then with
// gnome-keyring, unlocked by the test, on a bus of the test's own.
class tst_AccessToken : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void withoutKeyringKeptUntilQuit();
    void savedInTheKeyring();

private:
    bool startKeyring();

    // Holds the settings, the bus configuration and the keyring's directories. Being declared
    // before the processes, it is removed only after they are destroyed.
    QTemporaryDir m_dir;
    QProcess m_bus;
    QProcess m_keyring;
    QString m_busAddress;
};

void tst_AccessToken::initTestCase()
{
    QVERIFY(m_dir.isValid());
    Fixtures::keepSettingsIn(m_dir);
    QFile config(m_dir.filePath(u"bus.conf"_s));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write(busConfig);
    // Closing writes out the buffered text, so the daemon finds the whole file.
    config.close();

    // With --nofork the daemon stays the process that QProcess started, so terminate() reaches it.
    // --print-address=1 sends the address to standard output, where the test reads it.
    m_bus.start(
        u"dbus-daemon"_s,
        { u"--config-file="_s + config.fileName(), u"--nofork"_s, u"--nopidfile"_s, u"--print-address=1"_s });
    QVERIFY2(m_bus.waitForStarted(5000), qPrintable(m_bus.errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(m_bus.canReadLine() || m_bus.waitForReadyRead(100), 10000);
    // Without trimming, the line break would become part of the address.
    m_busAddress = QString::fromLocal8Bit(m_bus.readLine().trimmed());
    QVERIFY(!m_busAddress.isEmpty());
    // Before anything of this process connects to a session bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_busAddress.toLocal8Bit());
}

void tst_AccessToken::cleanupTestCase()
{
    // The keyring goes first, as it is a client of the bus. It may never have been started, hence
    // the state check.
    for (QProcess *process : { &m_keyring, &m_bus }) {
        if (process->state() == QProcess::NotRunning)
            continue;
        process->terminate();
        if (!process->waitForFinished(5000))
            process->kill();
        // Waits for the process to end after kill(). If it has finished already, this returns at
        // once.
        process->waitForFinished(5000);
    }
}

bool tst_AccessToken::startKeyring()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, m_busAddress);
    // A home of its own keeps the daemon away from the keyrings of whoever runs the tests.
    const QString home = m_dir.filePath(u"keyring-home"_s);
    const QString runtime = m_dir.filePath(u"keyring-run"_s);
    QDir().mkpath(home);
    QDir().mkpath(runtime);
    // The XDG base directory rules require a runtime directory that only its owner can access.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    environment.insert(u"HOME"_s, home);
    environment.insert(u"XDG_DATA_HOME"_s, home + u"/data"_s);
    environment.insert(u"XDG_RUNTIME_DIR"_s, runtime);
    m_keyring.setProcessEnvironment(environment);
    m_keyring.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // --unlock reads the keyring's password from its input and creates the login keyring.
    m_keyring.start(u"gnome-keyring-daemon"_s,
                    { u"--unlock"_s, u"--components=secrets"_s, u"--foreground"_s });
    if (!m_keyring.waitForStarted(5000))
        return false;
    m_keyring.write("test password");
    // End of input tells the daemon that the password is complete.
    m_keyring.closeWriteChannel();
    // True means only that the process has started. It may not have its name on the bus yet, so
    // the caller has to allow for saves that fail at first.
    return true;
}

void tst_AccessToken::withoutKeyringKeptUntilQuit()
{
    FakeNetworkManager network;
    network.setRoute(Fixtures::snapshotURL(), FakeAnswer::json(backendDocument));
    network.setRoute(Fixtures::feedURL(), FakeAnswer::json(R"({"version":"1.0.0"})"));
    AppServices services = Fixtures::servicesOn(&network);
    services.keyringService = service;
    AppViewModel model(services);
    model.settings()->setBaseURL(Fixtures::backendURL().toString());
    // Even with no keyring to answer, the first read has to come to an end, and it leaves an empty
    // token.
    QTRY_VERIFY_WITH_TIMEOUT(model.accessTokens()->isReady(), 10000);
    QCOMPARE(model.accessTokens()->token(), QByteArray());

    SettingsView view(&model);
    view.resize(640, 700);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    auto *field = view.findChild<QLineEdit *>(u"accessTokenField"_s);
    QVERIFY(field);
    QCOMPARE(field->echoMode(), QLineEdit::Password);
    QCOMPARE(field->accessibleName(), u"Access token"_s);
    QVERIFY(!shownChild<QLabel>(&view, u"accessTokenNotice"_s));

    // Created before typing, so that no signal is missed. saveFinished comes after a failed save
    // too, which is why the store's state is asked for as well.
    QSignalSpy saved(model.accessTokens(), &AccessTokenStore::saveFinished);
    QTest::keyClicks(field, u"t0ken-typed"_s);
    QTRY_VERIFY_WITH_TIMEOUT(!saved.isEmpty(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(model.accessTokens()->isKeptForThisRunOnly(), 10000);
    auto *notice = shownChild<QLabel>(&view, u"accessTokenNotice"_s);
    QVERIFY(notice);
    QCOMPARE(notice->text(), u"The access token cannot be saved: no keyring is running."_s);

    // Kept for this run: the next load sends it.
    auto load = model.load();
    QTRY_VERIFY_WITH_TIMEOUT(load.isReady(), 10000);
    QCOMPARE(network.requests().first().rawHeader("Authorization"), "Bearer t0ken-typed");

    // Shown only when asked for.
    auto *show = view.findChild<QPushButton *>(u"showAccessTokenButton"_s);
    QVERIFY(show);
    QCOMPARE(show->accessibleName(), u"Show the access token"_s);
    // The button works as a switch: the first click shows the text, the second hides it again.
    QTest::mouseClick(show, Qt::LeftButton);
    QCOMPARE(field->echoMode(), QLineEdit::Normal);
    QCOMPARE(field->text(), u"t0ken-typed"_s);
    QTest::mouseClick(show, Qt::LeftButton);
    QCOMPARE(field->echoMode(), QLineEdit::Password);
}

void tst_AccessToken::savedInTheKeyring()
{
    QVERIFY(startKeyring());
    {
        AppServices services = Fixtures::servicesOn(nullptr);
        services.keyringService = service;
        // This model ends with the block, so the next one has to get the token from the keyring
        // and not from memory.
        AppViewModel model(services);
        QTRY_VERIFY_WITH_TIMEOUT(model.accessTokens()->isReady(), 10000);
        SettingsView view(&model);
        view.show();
        auto *field = view.findChild<QLineEdit *>(u"accessTokenField"_s);
        QTest::keyClicks(field, u"kept-in-the-keyring"_s);
        // The keyring may take a moment to come up on the bus: a save that failed is
        // said, and the next edit saves again.
        QSignalSpy saved(model.accessTokens(), &AccessTokenStore::saveFinished);
        QTRY_VERIFY_WITH_TIMEOUT(!saved.isEmpty(), 10000);
        // Up to 50 rounds of 100 ms give the daemon at least 5 s in all. The loop ends as soon as
        // a save succeeds; if none does, the check after it fails.
        for (int attempt = 0; attempt < 50 && model.accessTokens()->isKeptForThisRunOnly(); ++attempt) {
            QTest::qWait(100); // time for the keyring daemon to take its name on the bus
            // Emptied before the new save, so the wait below sees that save's signal and not an
            // earlier one.
            saved.clear();
            // The token is the same as before, so the loop relies on a repeated value being saved
            // again after a failure.
            model.accessTokens()->setToken("kept-in-the-keyring");
            QTRY_VERIFY_WITH_TIMEOUT(!saved.isEmpty(), 10000);
        }
        QVERIFY(!model.accessTokens()->isKeptForThisRunOnly());
        QTRY_VERIFY(!shownChild<QLabel>(&view, u"accessTokenNotice"_s));
    }

    // The next run reads it back, and the preferences file never held it.
    AppServices services = Fixtures::servicesOn(nullptr);
    services.keyringService = service;
    AppViewModel model(services);
    QTRY_VERIFY_WITH_TIMEOUT(model.accessTokens()->isReady(), 10000);
    QCOMPARE(model.accessTokens()->token(), QByteArray("kept-in-the-keyring"));
    SettingsView view(&model);
    QCOMPARE(view.findChild<QLineEdit *>(u"accessTokenField"_s)->text(), u"kept-in-the-keyring"_s);
    QFile preferences(model.settings()->filePath());
    // A file that cannot be opened, for example because none was written, is not counted as a
    // failure.
    if (preferences.open(QIODevice::ReadOnly))
        QVERIFY(!preferences.readAll().contains("kept-in-the-keyring"));

    // Read when the first load asks for it, as the app's window does after its first frame.
    {
        FakeNetworkManager network;
        network.setRoute(Fixtures::snapshotURL(), FakeAnswer::json(backendDocument));
        network.setRoute(Fixtures::feedURL(), FakeAnswer::json(R"({"version":"1.0.0"})"));
        AppServices asking = Fixtures::servicesOn(&network);
        asking.keyringService = service;
        asking.keyringFirstRead = AccessTokenStore::FirstRead::whenAsked;
        AppViewModel waiting(asking);
        waiting.settings()->setBaseURL(Fixtures::backendURL().toString());
        // Gives a read begun at construction a chance to show itself before the test states that
        // there was none.
        QCoreApplication::processEvents();
        QVERIFY(!waiting.accessTokens()->isReady());
        auto load = waiting.load();
        QTRY_VERIFY_WITH_TIMEOUT(load.isReady(), 10000);
        QVERIFY(waiting.accessTokens()->isReady());
        // The very first request already has the token, so load() has to wait for the keyring
        // before sending it.
        QCOMPARE(network.requests().first().rawHeader("Authorization"), "Bearer kept-in-the-keyring");
    }

    // Cleared: removed from the keyring too.
    QSignalSpy saved(model.accessTokens(), &AccessTokenStore::saveFinished);
    model.accessTokens()->setToken({});
    QTRY_VERIFY_WITH_TIMEOUT(!saved.isEmpty(), 10000);
    QVERIFY(!model.accessTokens()->isKeptForThisRunOnly());
    // A fresh model has to ask the keyring, whereas `model` could report the empty token from
    // memory.
    AppViewModel nextRun(services);
    QTRY_VERIFY_WITH_TIMEOUT(nextRun.accessTokens()->isReady(), 10000);
    QCOMPARE(nextRun.accessTokens()->token(), QByteArray());
}

QTEST_MAIN(tst_AccessToken)
#include "tst_accesstoken.moc"
