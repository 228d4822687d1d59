#include "AccessibleNode.h"
#include "AppHome.h"
#include "SessionBus.h"
#include "TestHttpServer.h"
#include "VirtualDisplay.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <memory>
#include <sys/types.h>

using namespace Qt::StringLiterals;

namespace {

const QByteArray snapshotPath = "/api/v1/snapshot";

// Generous: a sanitizer build starts slowly and the machine may be busy. Every wait
// ends as soon as what it waits for is there.
constexpr int startTimeout = 60000;
constexpr int changeTimeout = 20000;

const QString headline = u"Read over the accessibility bus"_s;

// Rows that can be told apart, with a meta, without one and with an empty one; the
// Shared and Storage sections have no items.
const QByteArray snapshot
    = R"({"owner_name":"Screen reader","headline":"Read over the accessibility bus",)"
      R"("metrics":[{"id":"files","label":"Files","value":"3"}],"items":[)"
      R"({"id":"f1","section":"Files","title":"Budget 2027.ods","subtitle":"Spreadsheet · 48 KB","meta":"Today"},)"
      R"({"id":"r1","section":"Recent","title":"Notes.txt","subtitle":"Text · 2 KB","meta":"Yesterday"},)"
      R"({"id":"f2","section":"Files","title":"Trip photos","subtitle":"Folder · 212 items"},)"
      R"({"id":"f3","section":"Files","title":"Contract.pdf","subtitle":"PDF · 1.2 MB","meta":""}]})";

// The names a toolkit gives the action that picks a row or presses a button.
const QStringList pickActions = { u"Toggle"_s, u"Select"_s, u"Activate"_s, u"Press"_s, u"Click"_s };
const QStringList pressActions = { u"Press"_s, u"Click"_s, u"Activate"_s };

bool isList(const AccessibleNode &node)
{
    return node.role() == ATSPI_ROLE_LIST || node.role() == ATSPI_ROLE_LIST_BOX;
}

QList<AccessibleNode> rowsOf(const AccessibleNode &list)
{
    QList<AccessibleNode> rows;
    const QList<AccessibleNode> children = list.children();
    for (const AccessibleNode &child : children)
        if (child.role() == ATSPI_ROLE_LIST_ITEM)
            rows.append(child);
    return rows;
}

} // namespace

// Waits by the clock until `condition` holds, else fails with `message`. Unlike
// QTRY_*, whose limit counts only the pauses between tries, a slow read over the bus
// does not stretch the wait; and the message (often the whole screen, slow to read)
// is built only on failure.
#define WAIT_FOR(condition, timeout, message)                                                                \
    do {                                                                                                     \
        if (!QTest::qWaitFor([&] { return bool(condition); }, timeout))                                      \
            QFAIL((QByteArray("never came true: " #condition "\n") + QByteArray(message)).constData());      \
    } while (false)

// QVERIFY2 with a message that is built only on failure.
#define CHECK(condition, message)                                                                            \
    do {                                                                                                     \
        if (!(condition))                                                                                    \
            QFAIL((QByteArray("does not hold: " #condition "\n") + QByteArray(message)).constData());        \
    } while (false)

// The real binary as a screen reader meets it: in an X server, on a desktop's
// accessibility bus (a private D-Bus session with at-spi2-core's bus launcher and
// registry), against a backend of the test's own. Everything is read and done through
// the bus, as an assistive tool does; nothing looks inside the process.
class tst_ScreenReader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void sidebarReadsEveryDestination();
    void windowNameNamesTheScreen_data();
    void windowNameNamesTheScreen();
    void sectionRowsReadTitleSubtitleAndMeta_data();
    void sectionRowsReadTitleSubtitleAndMeta();
    void emptySectionReadsItsPlaceholder_data();
    void emptySectionReadsItsPlaceholder();
    void baseURLSetThroughTheBusIsWhatReconnectLoads_data();
    void baseURLSetThroughTheBusIsWhatReconnectLoads();
    void sampleRowsReadAsSample_data();
    void sampleRowsReadAsSample();

private:
    AccessibleNode findApplication() const;
    AccessibleNode findWindow() const;
    AccessibleNode findSidebar() const;
    QList<AccessibleNode> contentLists() const;
    // Picks the sidebar row named `row` through the bus, and waits until it reads as
    // selected.
    bool pick(const QString &row) const;
    // Whether any object on screen reads `text` as (part of) its name.
    bool screenReads(const QString &text) const;
    AccessibleNode showingNamed(const QList<AtspiRole> &roles, const QString &name) const;
    QByteArray screen() const;

    VirtualDisplay m_display;
    QTemporaryDir m_busHome;
    SessionBus m_bus;
    TestHttpServer m_backend;
    std::unique_ptr<AppHome> m_home;
    QProcess m_app;
    bool m_clientStarted = false;
    AccessibleNode m_application;
    AccessibleNode m_window;
    AccessibleNode m_sidebar;
};

void tst_ScreenReader::initTestCase()
{
    const QString daemon = QStandardPaths::findExecutable(u"dbus-daemon"_s);
    if (daemon.isEmpty())
        QSKIP("dbus-daemon is not installed: no accessibility bus can start here");
    QVERIFY2(m_display.start(QString::fromUtf8(OSTREL_XVFB)), qPrintable(m_display.errorString()));
    QVERIFY(m_busHome.isValid());

    // The bus and the services it starts (the accessibility bus launcher and its
    // registry) see only the virtual display and a home of their own, so they touch
    // neither the desktop nor the runtime folder of whoever runs the test.
    QProcessEnvironment busEnvironment = QProcessEnvironment::systemEnvironment();
    for (const QString &name :
         { u"DBUS_SESSION_BUS_ADDRESS"_s, u"AT_SPI_BUS_ADDRESS"_s, u"WAYLAND_DISPLAY"_s })
        busEnvironment.remove(name);
    busEnvironment.insert(u"DISPLAY"_s, m_display.name());
    busEnvironment.insert(u"HOME"_s, m_busHome.path());
    busEnvironment.insert(u"XDG_RUNTIME_DIR"_s, m_busHome.path());
    busEnvironment.insert(u"XDG_CONFIG_HOME"_s, m_busHome.filePath(u".config"_s));
    busEnvironment.insert(u"XDG_CACHE_HOME"_s, m_busHome.filePath(u".cache"_s));
    if (!m_bus.start(daemon, busEnvironment))
        QSKIP(qPrintable(u"the D-Bus session bus did not start: "_s + m_bus.errorString()));

    // This process is the screen reader: its client library finds the accessibility
    // bus through the session bus, read from the environment when it starts.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus.address().toLocal8Bit());
    qputenv("DISPLAY", m_display.name().toLocal8Bit());
    qunsetenv("AT_SPI_BUS_ADDRESS");
    if (atspi_init() > 1)
        QSKIP("the accessibility bus did not start (at-spi2-core's bus launcher)");
    m_clientStarted = true;
    if (!AccessibleNode::desktop().answers())
        QSKIP("the accessibility registry did not answer on the accessibility bus");

    m_backend.setRoute(snapshotPath, ScriptedResponse::json(snapshot));
    m_home = std::make_unique<AppHome>(m_backend.url().toString());
    QVERIFY(m_home->isValid());
    QProcessEnvironment environment = m_home->environment(m_display.name());
    environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, m_bus.address());
    environment.remove(u"AT_SPI_BUS_ADDRESS"_s);
    // Qt registers on the bus only when asked to (a desktop asks through its settings).
    environment.insert(u"QT_LINUX_ACCESSIBILITY_ALWAYS_ON"_s, u"1"_s);
    environment.insert(u"QT_ACCESSIBILITY"_s, u"1"_s);
    m_app.setProgram(QString::fromUtf8(OSTREL_BINARY));
    m_app.setProcessEnvironment(environment);
    m_app.setProcessChannelMode(QProcess::SeparateChannels);
    m_app.start();
    QVERIFY2(m_app.waitForStarted(5000), qPrintable(m_app.errorString()));

    WAIT_FOR(!(m_application = findApplication()).isNull() || m_app.state() != QProcess::Running,
             startTimeout, "the app never appeared on the accessibility bus");
    QVERIFY2(m_app.state() == QProcess::Running, m_app.readAllStandardError().constData());
    m_application.readWithoutCache();
    WAIT_FOR(!(m_window = findWindow()).isNull(), startTimeout, "the app shows no window on the bus");
    WAIT_FOR(!(m_sidebar = findSidebar()).isNull(), startTimeout, screen());

    // The first load has reached the screen: the dashboard reads the backend's headline.
    WAIT_FOR(m_backend.requestCount(snapshotPath) > 0 && screenReads(headline), startTimeout, screen());
}

void tst_ScreenReader::cleanupTestCase()
{
    m_sidebar = {};
    m_window = {};
    m_application = {};
    if (m_app.state() != QProcess::NotRunning) {
        // Ended the way a session ends programs; with accessibility on, it still ends cleanly.
        ::kill(static_cast<pid_t>(m_app.processId()), SIGTERM);
        const bool ended = m_app.waitForFinished(10000);
        const QByteArray errors = m_app.readAllStandardError();
        if (!ended) {
            m_app.kill();
            m_app.waitForFinished(5000);
        }
        QVERIFY2(ended, errors.constData());
        QVERIFY2(m_app.exitStatus() == QProcess::NormalExit && m_app.exitCode() == 0, errors.constData());
    }
    if (m_clientStarted)
        atspi_exit();
}

AccessibleNode tst_ScreenReader::findApplication() const
{
    // The desktop's list of applications changes through events; read it afresh.
    const AccessibleNode desktop = AccessibleNode::desktop();
    desktop.clearCache();
    const QList<AccessibleNode> applications = desktop.children();
    for (const AccessibleNode &application : applications)
        if (application.processId() == m_app.processId())
            return application;
    return {};
}

AccessibleNode tst_ScreenReader::findWindow() const
{
    const QList<AccessibleNode> windows = m_application.children();
    for (const AccessibleNode &window : windows)
        if (window.role() == ATSPI_ROLE_FRAME && window.isShowing())
            return window;
    return {};
}

AccessibleNode tst_ScreenReader::findSidebar() const
{
    // The list that offers the dashboard as a destination.
    return m_window.findFirst(
        [](const AccessibleNode &node) {
            if (!isList(node))
                return false;
            const QList<AccessibleNode> rows = rowsOf(node);
            return std::any_of(rows.cbegin(), rows.cend(),
                               [](const AccessibleNode &row) { return row.name() == u"Dashboard"_s; });
        },
        true);
}

QList<AccessibleNode> tst_ScreenReader::contentLists() const
{
    return m_window.findAll(
        [this](const AccessibleNode &node) { return isList(node) && !(node == m_sidebar); }, true);
}

bool tst_ScreenReader::pick(const QString &row) const
{
    const QList<AccessibleNode> rows = rowsOf(m_sidebar);
    const auto found = std::find_if(rows.cbegin(), rows.cend(),
                                    [&row](const AccessibleNode &node) { return node.name() == row; });
    if (found == rows.cend())
        return false;
    if (!found->hasState(ATSPI_STATE_SELECTED) && !found->selectInParent() && !found->doAction(pickActions))
        return false;
    return QTest::qWaitFor([&found] { return found->hasState(ATSPI_STATE_SELECTED); }, changeTimeout);
}

bool tst_ScreenReader::screenReads(const QString &text) const
{
    return !m_window
                .findFirst([&text](const AccessibleNode &node) { return node.name().contains(text); }, true)
                .isNull();
}

AccessibleNode tst_ScreenReader::showingNamed(const QList<AtspiRole> &roles, const QString &name) const
{
    return m_window.findFirst(
        [&](const AccessibleNode &node) { return roles.contains(node.role()) && node.name() == name; }, true);
}

QByteArray tst_ScreenReader::screen() const
{
    return (u"the window reads:\n"_s + m_window.outline()).toUtf8();
}

void tst_ScreenReader::sidebarReadsEveryDestination()
{
    QVERIFY2(m_sidebar.isShowing(), "the sidebar is not on screen");
    QVERIFY2(!m_sidebar.name().isEmpty(), "the sidebar list has no name");

    QStringList names;
    const QList<AccessibleNode> rows = rowsOf(m_sidebar);
    for (const AccessibleNode &row : rows) {
        QVERIFY2(row.isShowing(), qPrintable(row.name()));
        names.append(row.name());
    }
    QCOMPARE(
        names,
        QStringList({ u"Dashboard"_s, u"Files"_s, u"Shared"_s, u"Recent"_s, u"Storage"_s, u"Settings"_s }));
}

void tst_ScreenReader::windowNameNamesTheScreen_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("exact");

    // A screen's title may be followed by the app's name ("Files — Ostrel").
    QTest::newRow("a section") << u"Files"_s << u"Files"_s << false;
    QTest::newRow("an empty section") << u"Storage"_s << u"Storage"_s << false;
    QTest::newRow("settings") << u"Settings"_s << u"Settings"_s << false;
    // After another screen: the title goes back.
    QTest::newRow("the dashboard") << u"Dashboard"_s << u"Ostrel"_s << true;
}

void tst_ScreenReader::windowNameNamesTheScreen()
{
    QFETCH(QString, row);
    QFETCH(QString, name);
    QFETCH(bool, exact);

    CHECK(pick(row), screen());
    const auto reads = [&] { return exact ? m_window.name() == name : m_window.name().startsWith(name); };
    WAIT_FOR(reads(), changeTimeout, (u"the window reads \""_s + m_window.name() + u'"').toUtf8());
}

void tst_ScreenReader::sectionRowsReadTitleSubtitleAndMeta_data()
{
    QTest::addColumn<QString>("section");
    // Title, subtitle and meta of every row, in order; no meta: an empty string.
    QTest::addColumn<QList<QStringList>>("rows");

    QTest::newRow("Files: with a meta, without one, with an empty one")
        << u"Files"_s
        << QList<QStringList> { { u"Budget 2027.ods"_s, u"Spreadsheet · 48 KB"_s, u"Today"_s },
                                { u"Trip photos"_s, u"Folder · 212 items"_s, QString() },
                                { u"Contract.pdf"_s, u"PDF · 1.2 MB"_s, QString() } };
    QTest::newRow("Recent: one row") << u"Recent"_s
                                     << QList<QStringList> { { u"Notes.txt"_s, u"Text · 2 KB"_s,
                                                               u"Yesterday"_s } };
}

void tst_ScreenReader::sectionRowsReadTitleSubtitleAndMeta()
{
    QFETCH(QString, section);
    QFETCH(QList<QStringList>, rows);

    CHECK(pick(section), screen());
    QList<AccessibleNode> read;
    WAIT_FOR(contentLists().size() == 1 && (read = rowsOf(contentLists().first())).size() == rows.size(),
             changeTimeout, screen());

    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QString &title = rows[i][0];
        const QString &subtitle = rows[i][1];
        const QString &meta = rows[i][2];
        const QString name = read[i].name();
        const QString description = read[i].description();
        const QByteArray reading = (name + u" / "_s + description).toUtf8();
        QVERIFY2(read[i].isShowing(), reading.constData());
        // The title first, as the name; subtitle and meta follow in the description.
        QVERIFY2(name == title, reading.constData());
        if (meta.isEmpty()) {
            QVERIFY2(description == subtitle, reading.constData());
        } else {
            QVERIFY2(description.startsWith(subtitle), reading.constData());
            QVERIFY2(description.indexOf(meta, subtitle.size()) > 0, reading.constData());
        }
    }
}

void tst_ScreenReader::emptySectionReadsItsPlaceholder_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("description");

    QTest::newRow("Shared") << u"Shared"_s << u"No Files yet"_s << u"New files will appear here."_s;
    QTest::newRow("Storage") << u"Storage"_s << u"No Buckets yet"_s << u"New buckets will appear here."_s;
}

void tst_ScreenReader::emptySectionReadsItsPlaceholder()
{
    QFETCH(QString, section);
    QFETCH(QString, title);
    QFETCH(QString, description);

    CHECK(pick(section), screen());
    const auto readsPlaceholder = [&] {
        const bool titled
            = !m_window.findFirst([&](const AccessibleNode &node) { return node.name() == title; }, true)
                   .isNull();
        const bool described
            = !m_window
                   .findFirst(
                       [&](const AccessibleNode &node) {
                           return node.name() == description || node.description() == description;
                       },
                       true)
                   .isNull();
        return titled && described;
    };
    WAIT_FOR(readsPlaceholder(), changeTimeout, screen());
    // No list of rows beside it, not even an empty one.
    CHECK(contentLists().isEmpty(), screen());
}

void tst_ScreenReader::baseURLSetThroughTheBusIsWhatReconnectLoads_data()
{
    QTest::addColumn<QString>("address");

    QTest::newRow("empty") << QString();
    QTest::newRow("a space in the host") << u"http://exa mple"_s;
}

void tst_ScreenReader::baseURLSetThroughTheBusIsWhatReconnectLoads()
{
    QFETCH(QString, address);

    CHECK(pick(u"Settings"_s), screen());
    AccessibleNode field;
    AccessibleNode reconnect;
    WAIT_FOR(!(field = showingNamed({ ATSPI_ROLE_TEXT, ATSPI_ROLE_ENTRY }, u"Base URL"_s)).isNull()
                 && !(reconnect = showingNamed({ ATSPI_ROLE_PUSH_BUTTON }, u"Reconnect"_s)).isNull(),
             changeTimeout, screen());
    QVERIFY(field.hasState(ATSPI_STATE_EDITABLE));

    // First the backend's own address, set and reconnected the same way: that loads.
    const QString working = m_backend.url().toString();
    QVERIFY(field.setTextContents(working));
    WAIT_FOR(field.text() == working, changeTimeout, field.text().toUtf8());
    const int loadsBefore = m_backend.requestCount(snapshotPath);
    QVERIFY2(reconnect.doAction(pressActions), qPrintable(reconnect.actionNames().join(u", "_s)));
    WAIT_FOR(m_backend.requestCount(snapshotPath) > loadsBefore, changeTimeout,
             "no request reached the backend");
    WAIT_FOR(screenReads(u"Connected"_s) && !screenReads(u"Offline (demo)"_s), changeTimeout, screen());

    // Then an address that is no address: the field shows it, and Reconnect uses it.
    QVERIFY(field.setTextContents(address));
    WAIT_FOR(field.text() == address, changeTimeout, field.text().toUtf8());
    const int loads = m_backend.requestCount(snapshotPath);
    QVERIFY2(reconnect.doAction(pressActions), qPrintable(reconnect.actionNames().join(u", "_s)));
    WAIT_FOR(screenReads(u"Offline (demo)"_s) || m_backend.requestCount(snapshotPath) > loads, changeTimeout,
             screen());
    QVERIFY2(m_backend.requestCount(snapshotPath) == loads,
             "Reconnect loaded from the old address, not from the one the field shows");
    CHECK(screenReads(u"Offline (demo)"_s), screen());
    CHECK(screenReads(u"The Ostrel server address is invalid."_s), screen());
    QCOMPARE(field.text(), address);
}

void tst_ScreenReader::sampleRowsReadAsSample_data()
{
    QTest::addColumn<QString>("section");

    for (const QString &section : { u"Files"_s, u"Shared"_s, u"Recent"_s, u"Storage"_s })
        QTest::newRow(qPrintable(section)) << section;
}

void tst_ScreenReader::sampleRowsReadAsSample()
{
    QFETCH(QString, section);

    // Offline, through the bus: an address that is no address, and Reconnect.
    if (!screenReads(u"Offline (demo)"_s)) {
        CHECK(pick(u"Settings"_s), screen());
        AccessibleNode field;
        AccessibleNode reconnect;
        WAIT_FOR(!(field = showingNamed({ ATSPI_ROLE_TEXT, ATSPI_ROLE_ENTRY }, u"Base URL"_s)).isNull()
                     && !(reconnect = showingNamed({ ATSPI_ROLE_PUSH_BUTTON }, u"Reconnect"_s)).isNull(),
                 changeTimeout, screen());
        QVERIFY(field.setTextContents(QString()));
        QVERIFY(reconnect.doAction(pressActions));
        WAIT_FOR(screenReads(u"Offline (demo)"_s), changeTimeout, screen());
    }

    // The demo data fills every section: the notice is read on the screen, and every row
    // is read as a sample before anything else of it.
    CHECK(pick(section), screen());
    QList<AccessibleNode> read;
    WAIT_FOR(contentLists().size() == 1 && !(read = rowsOf(contentLists().first())).isEmpty(), changeTimeout,
             screen());
    WAIT_FOR(screenReads(u"Offline — showing sample data"_s), changeTimeout, screen());
    for (const AccessibleNode &row : std::as_const(read)) {
        const QByteArray reading = (row.name() + u" / "_s + row.description()).toUtf8();
        QVERIFY2(!row.name().isEmpty(), reading.constData());
        QVERIFY2(row.description().startsWith(u"Sample, "_s), reading.constData());
    }
}

QTEST_MAIN(tst_ScreenReader)
#include "tst_screenreader.moc"
