#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// The real app, shown in a virtual X server, against the real ostrel-server serving the
// shipped example: the app asks once, gets the document and stays up with it.
class TestAppWithServer : public QObject
{
    Q_OBJECT

    QProcess m_xvfb;
    QString m_display;

    static void stop(QProcess &process)
    {
        if (process.state() == QProcess::NotRunning) {
            return;
        }
        process.terminate();
        if (!process.waitForFinished(10'000)) {
            process.kill();
            process.waitForFinished(5'000);
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        // -displayfd: the X server picks a free display and tells us its number.
        m_xvfb.start(
            QStringLiteral(OSTREL_XVFB),
            { u"-displayfd"_s, u"1"_s, u"-nolisten"_s, u"tcp"_s, u"-screen"_s, u"0"_s, u"1280x800x24"_s });
        QVERIFY2(m_xvfb.waitForStarted(5'000), qPrintable(m_xvfb.errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(m_xvfb.canReadLine() || m_xvfb.state() != QProcess::Running, 20'000);
        const QByteArray number = m_xvfb.readLine().trimmed();
        QVERIFY2(!number.isEmpty(), m_xvfb.readAllStandardError().constData());
        m_display = u':' + QString::fromLatin1(number);
    }

    void cleanupTestCase() { stop(m_xvfb); }

    void appLoadsTheServedSnapshotOnce()
    {
        const QString example = QStringLiteral(OSTREL_EXAMPLES_DIR) + u"/snapshot.json"_s;
        QFile exampleFile(example);
        QVERIFY(exampleFile.open(QIODevice::ReadOnly));
        const qint64 exampleSize = exampleFile.size();

        QProcess server;
        QString serverLog;
        connect(&server, &QProcess::readyReadStandardError, this,
                [&] { serverLog += QString::fromUtf8(server.readAllStandardError()); });
        server.start(QStringLiteral(OSTREL_SERVER_BINARY),
                     { u"--snapshot"_s, example, u"--listen"_s, u"127.0.0.1:0"_s });
        static const QRegularExpression listening(uR"(on (http://127\.0\.0\.1:\d+)/api/v1/snapshot)"_s);
        QTRY_VERIFY_WITH_TIMEOUT(
            listening.match(serverLog).hasMatch() || server.state() == QProcess::NotRunning, 20'000);
        const QString baseURL = listening.match(serverLog).captured(1);
        QVERIFY2(!baseURL.isEmpty(), qPrintable(serverLog));

        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QString config = home.filePath(u".config"_s);
        QVERIFY(QDir().mkpath(config + u"/Ostrel"_s));
        QFile preferences(config + u"/Ostrel/Ostrel.conf"_s);
        QVERIFY(preferences.open(QIODevice::WriteOnly));
        preferences.write("[General]\nostrelBaseURL=" + baseURL.toUtf8() + "\n");
        preferences.close();

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"HOME"_s, home.path());
        environment.insert(u"XDG_CONFIG_HOME"_s, config);
        environment.insert(u"XDG_RUNTIME_DIR"_s, home.path());
        environment.insert(u"DISPLAY"_s, m_display);
        environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        environment.remove(u"WAYLAND_DISPLAY"_s);
        environment.remove(u"SESSION_MANAGER"_s);

        QProcess app;
        app.setProcessEnvironment(environment);
        app.start(QStringLiteral(OSTREL_BINARY), {});
        QVERIFY2(app.waitForStarted(5'000), qPrintable(app.errorString()));

        // Generous: a sanitizer build starts slowly. Then a little longer, to see that no
        // second request follows (a failed load would not retry either, but it would
        // not have been answered 200 with the whole document).
        static const QRegularExpression requestLine(u" (\\S+) (\\S+) (\\d+) (\\d+) [0-9.]+ms\\n"_s);
        QTRY_VERIFY_WITH_TIMEOUT(requestLine.match(serverLog).hasMatch() || app.state() != QProcess::Running,
                                 30'000);
        QTest::qWait(1'500);
        const QByteArray appErrors = app.readAllStandardError();
        QVERIFY2(app.state() == QProcess::Running, appErrors.constData());

        QStringList requests;
        for (auto it = requestLine.globalMatch(serverLog); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            requests.append(match.captured(1) + u' ' + match.captured(2) + u' ' + match.captured(3) + u' '
                            + match.captured(4));
        }
        QCOMPARE(requests, QStringList { u"GET /api/v1/snapshot 200 %1"_s.arg(exampleSize) });

        stop(app);
        stop(server);
    }
};

QTEST_GUILESS_MAIN(TestAppWithServer)
#include "tst_appwithserver.moc"
