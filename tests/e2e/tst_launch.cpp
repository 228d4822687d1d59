#include "AppHome.h"
#include "Fixtures.h"
#include "TestHttpServer.h"
#include "VirtualDisplay.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <csignal>
#include <memory>
#include <sys/types.h>

using namespace Qt::StringLiterals;
using Fixtures::snapshotPath;

namespace {

// Every file below `root`, relative to it, with its contents.
QMap<QString, QByteArray> filesBelow(const QString &root)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            files.insert(QDir(root).relativeFilePath(path), file.readAll());
    }
    return files;
}

// The binary of this build, or another one such as the copy unpacked from the Debian
// package (scripts/package --check).
QString appBinary()
{
    const QString other = qEnvironmentVariable("OSTREL_LAUNCH_BINARY");
    return other.isEmpty() ? QString::fromUtf8(OSTREL_BINARY) : other;
}

} // namespace

// The real binary, as a person starts it: in an X server, with a preference file
// that points it at a backend, and ended the way a session ends programs.
class tst_Launch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void loadsOnceAndEndsCleanly_data();
    void loadsOnceAndEndsCleanly();
    void baseURLForOneRun();
    void helpNamesTheOptions();

private:
    VirtualDisplay m_display;
};

void tst_Launch::initTestCase()
{
    qInfo("app: %s", qPrintable(appBinary()));
    QVERIFY2(m_display.start(QString::fromUtf8(OSTREL_XVFB)), qPrintable(m_display.errorString()));
}

void tst_Launch::loadsOnceAndEndsCleanly_data()
{
    QTest::addColumn<bool>("backendAnswers");
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<QString>("leakSuppressions");

    const QString everyCase = u"lsan-suppressions.txt"_s;
    QTest::newRow("SIGTERM after the load") << true << int(SIGTERM) << everyCase;
    QTest::newRow("SIGTERM while the backend keeps it waiting")
        << false << int(SIGTERM) << u"lsan-request-in-flight.txt"_s;
    QTest::newRow("SIGINT after the load") << true << int(SIGINT) << everyCase;
}

void tst_Launch::loadsOnceAndEndsCleanly()
{
    QFETCH(bool, backendAnswers);
    QFETCH(int, signalNumber);
    QFETCH(QString, leakSuppressions);

    TestHttpServer backend;
    ScriptedResponse answer
        = ScriptedResponse::json(R"({"owner_name":"E2E","headline":"From the test backend",)"
                                 R"("metrics":[],"items":[]})");
    answer.neverAnswer = !backendAnswers;
    backend.setRoute(snapshotPath, answer);

    const AppHome home(backend.url().toString());
    QVERIFY(home.isValid());
    const QString config = home.configPath();
    const QMap<QString, QByteArray> configBefore = filesBelow(config);

    QProcessEnvironment environment = home.environment(m_display.name());
    // Only read by a sanitizer build: what system libraries keep until the process ends.
    const QString suppressions
        = u"suppressions="_s + QDir(QString::fromUtf8(OSTREL_E2E_SOURCE_DIR)).filePath(leakSuppressions);
    const QString leakOptions = environment.value(u"LSAN_OPTIONS"_s);
    environment.insert(u"LSAN_OPTIONS"_s,
                       leakOptions.isEmpty() ? suppressions : leakOptions + u':' + suppressions);

    QProcess app;
    app.setProgram(appBinary());
    app.setProcessEnvironment(environment);
    app.setProcessChannelMode(QProcess::SeparateChannels);
    app.start();
    QVERIFY2(app.waitForStarted(5000), qPrintable(app.errorString()));

    // Generous: a sanitizer build starts slowly. Then a little longer, to see that
    // nothing else follows.
    QTRY_VERIFY_WITH_TIMEOUT(backend.requestCount(snapshotPath) > 0 || app.state() != QProcess::Running,
                             30000);
    // About time passing: nothing to wait for but the absence of another request.
    QTest::qWait(1000);
    QVERIFY2(app.state() == QProcess::Running, app.readAllStandardError().constData());

    const QList<RecordedRequest> requests = backend.requests();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().method, QByteArray("GET"));
    QCOMPARE(requests.first().path, snapshotPath);
    QCOMPARE(requests.first().header("Accept"), QByteArray("application/json"));

    QCOMPARE(::kill(static_cast<pid_t>(app.processId()), signalNumber), 0);
    const bool ended = app.waitForFinished(10000);
    const QByteArray errors = app.readAllStandardError();
    if (!ended) {
        app.kill();
        app.waitForFinished(5000);
    }
    QVERIFY2(ended, errors.constData());
    QVERIFY2(app.exitStatus() == QProcess::NormalExit, errors.constData());
    QVERIFY2(app.exitCode() == 0, errors.constData());

    // Reading the preference wrote nothing, and nothing else was kept.
    QCOMPARE(filesBelow(config), configBefore);
}

void tst_Launch::baseURLForOneRun()
{
    TestHttpServer backend;
    backend.setRoute(snapshotPath,
                     ScriptedResponse::json(R"({"owner_name":"E2E","headline":"For this run",)"
                                            R"("metrics":[],"items":[]})"));
    // The saved address leads nowhere; the one given for this run is used.
    const AppHome home(u"http://127.0.0.1:"_s + QString::number(TestHttpServer::unusedPort()));
    QVERIFY(home.isValid());
    const QMap<QString, QByteArray> configBefore = filesBelow(home.configPath());

    QProcess app;
    app.setProgram(appBinary());
    app.setArguments({ u"--base-url"_s, backend.url().toString() });
    app.setProcessEnvironment(home.environment(m_display.name()));
    app.start();
    QVERIFY2(app.waitForStarted(5000), qPrintable(app.errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(backend.requestCount(snapshotPath) > 0 || app.state() != QProcess::Running,
                             30000);
    QVERIFY2(backend.requestCount(snapshotPath) == 1, app.readAllStandardError().constData());
    QCOMPARE(backend.requests().first().header("User-Agent"),
             QByteArray("Ostrel/") + OSTREL_VERSION_FOR_TEST + " (Linux)");

    QCOMPARE(::kill(static_cast<pid_t>(app.processId()), SIGTERM), 0);
    QVERIFY(app.waitForFinished(10000));
    // Never saved: the preferences are as they were.
    QCOMPARE(filesBelow(home.configPath()), configBefore);
}

void tst_Launch::helpNamesTheOptions()
{
    const AppHome home(QString {});
    QProcess app;
    app.setProgram(appBinary());
    app.setArguments({ u"--help"_s });
    app.setProcessEnvironment(home.environment(m_display.name()));
    app.start();
    QVERIFY(app.waitForFinished(30000));
    QCOMPARE(app.exitCode(), 0);
    const QString help = QString::fromLocal8Bit(app.readAllStandardOutput());
    QVERIFY2(help.contains(u"--base-url <url>"_s), qPrintable(help));
    QVERIFY2(help.contains(u"for this run"_s), qPrintable(help));
}

QTEST_MAIN(tst_Launch)
#include "tst_launch.moc"
