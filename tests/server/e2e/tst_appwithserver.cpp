#include "AppHome.h"
#include "TestHttpServer.h"
#include "VirtualDisplay.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

// The real app, shown in a virtual X server, against the real ostrel-server serving the
// shipped example: the app asks once, gets the document and stays up with it.
class tst_AppWithServer : public QObject
{
    Q_OBJECT

    VirtualDisplay m_display;

    static void stop(QProcess &process)
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(10'000)) {
            process.kill();
            process.waitForFinished(5'000);
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_display.start(QStringLiteral(OSTREL_XVFB)), qPrintable(m_display.errorString()));
    }

    void appLoadsTheServedSnapshotOnce()
    {
        const QString example = QStringLiteral(OSTREL_EXAMPLES_DIR) + u"/snapshot.json"_s;
        QFile exampleFile(example);
        QVERIFY(exampleFile.open(QIODevice::ReadOnly));
        const qint64 exampleSize = exampleFile.size();

        // The app and the server share one configuration folder, as they do for a person
        // running both: the server makes its access token there and the app reads it.
        const QString port = QString::number(TestHttpServer::unusedPort());
        const AppHome home(u"http://127.0.0.1:"_s + port);
        QVERIFY(home.isValid());

        QProcess server;
        QString serverLog;
        connect(&server, &QProcess::readyReadStandardError, this,
                [&] { serverLog += QString::fromUtf8(server.readAllStandardError()); });
        QProcessEnvironment serverEnvironment = QProcessEnvironment::systemEnvironment();
        serverEnvironment.insert(u"XDG_CONFIG_HOME"_s, home.configPath());
        server.setProcessEnvironment(serverEnvironment);
        server.start(QStringLiteral(OSTREL_SERVER_BINARY),
                     { u"--snapshot"_s, example, u"--listen"_s, u"127.0.0.1:"_s + port });
        static const QRegularExpression listening(uR"(on (http://127\.0\.0\.1:\d+)/api/v1/snapshot)"_s);
        QTRY_VERIFY_WITH_TIMEOUT(
            listening.match(serverLog).hasMatch() || server.state() == QProcess::NotRunning, 20'000);
        const QString baseURL = listening.match(serverLog).captured(1);
        QVERIFY2(baseURL == u"http://127.0.0.1:"_s + port, qPrintable(serverLog));
        QVERIFY2(QFile::exists(home.configPath() + u"/ostrel/server-token"_s), qPrintable(serverLog));

        QProcess app;
        app.setProcessEnvironment(home.environment(m_display.name()));
        app.start(QStringLiteral(OSTREL_BINARY), {});
        QVERIFY2(app.waitForStarted(5'000), qPrintable(app.errorString()));

        // Generous: a sanitizer build starts slowly. Then a little longer, to see that no
        // second request follows (a failed load would not retry either, but it would
        // not have been answered 200 with the whole document).
        static const QRegularExpression requestLine(u" (\\S+) (\\S+) (\\d+) (\\d+) [0-9.]+ms\\n"_s);
        QTRY_VERIFY_WITH_TIMEOUT(requestLine.match(serverLog).hasMatch() || app.state() != QProcess::Running,
                                 30'000);
        // About time passing: nothing to wait for but the absence of a second request.
        QTest::qWait(1'500);
        const QByteArray appErrors = app.readAllStandardError();
        QVERIFY2(app.state() == QProcess::Running, appErrors.constData());

        QStringList requests;
        qint64 bytesSent = 0;
        for (auto it = requestLine.globalMatch(serverLog); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            requests.append(match.captured(1) + u' ' + match.captured(2) + u' ' + match.captured(3));
            bytesSent = match.captured(4).toLongLong();
        }
        QCOMPARE(requests, QStringList { u"GET /api/v1/snapshot 200"_s });
        // The app asks for gzip, and gets the document in a fraction of its size.
        QVERIFY2(bytesSent > 0 && bytesSent < exampleSize / 2, qPrintable(QString::number(bytesSent)));

        stop(app);
        stop(server);
    }
};

QTEST_GUILESS_MAIN(tst_AppWithServer)
#include "tst_appwithserver.moc"
