#include "App/OstrelApp.h"
#include "Fixtures.h"
#include "TestHttpServer.h"
#include "Views/MainWindow.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// What a window's first frame costs beyond the window itself. Kept in a process of
// its own: plugins, once loaded, stay for the life of the process.
class tst_FirstFrame : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void loadsNoImageOrIconPlugins();
};

namespace {

// The shared libraries of Qt plugins mapped into this process whose path contains
// one of `folders`.
QStringList mappedPlugins(const QStringList &folders)
{
    QFile maps(u"/proc/self/maps"_s);
    if (!maps.open(QIODevice::ReadOnly))
        return { u"cannot read /proc/self/maps"_s };
    QStringList found;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const QString text = QString::fromLocal8Bit(line);
        for (const QString &folder : folders)
            if (text.contains(folder) && !found.contains(text.section(u' ', -1)))
                found.append(text.section(u' ', -1));
    }
    return found;
}

} // namespace

void tst_FirstFrame::loadsNoImageOrIconPlugins()
{
    if (!QFile::exists(u"/proc/self/maps"_s))
        QSKIP("needs /proc/self/maps");

    QTemporaryDir settingsDir;
    QVERIFY(settingsDir.isValid());
    Fixtures::keepSettingsIn(settingsDir);
    TestHttpServer server;
    server.setRoute(
        Fixtures::snapshotPath,
        ScriptedResponse::json(R"({"owner_name":"Owner","headline":"Hi","metrics":[],"items":[]})"));
    server.setRoute(Fixtures::feedPath, ScriptedResponse::json(R"({"version":"1.0.0"})"));
    Fixtures::storeBaseURL(server.url().toString());

    AppServices services;
    services.updateFeedURL = server.url(QString::fromLatin1(Fixtures::feedPath));
    services.keyringService.clear();
    OstrelApp app(services);
    MainWindow *window = app.openWindow();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTRY_VERIFY(server.requestCount(Fixtures::snapshotPath) == 1);

    // Reading Qt's own PNG pictures or an SVG icon through QIcon makes Qt find and
    // load these plugins, a few milliseconds before the first frame.
    const QStringList loaded = mappedPlugins({ u"/imageformats/"_s, u"/iconengines/"_s });
    QVERIFY2(loaded.isEmpty(), qPrintable(loaded.join(u", "_s)));
}

QTEST_MAIN(tst_FirstFrame)
#include "tst_firstframe.moc"
