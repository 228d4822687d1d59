#include "Fixtures.h"
#include "Services/AppSettings.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

class tst_AppSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void firstStartLeavesKeyUnset();
    void assignmentSurvivesRestart_data();
    void assignmentSurvivesRestart();
    void savedBeforeTheSettingsFolderExists();
    void resetWritesTheKey();
    void everyAssignmentWritesAndSignals();
    void storedValueOnStart_data();
    void storedValueOnStart();
    void unsaveableAddressIsReported_data();
    void unsaveableAddressIsReported();

private:
    QString confPath() const;
    QByteArray confContents() const;
    static QString key() { return QString::fromLatin1(AppSettings::preferenceKey); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_AppSettings::init()
{
    // A fresh per-user location for every test; the real preferences are never touched.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    Fixtures::keepSettingsIn(*m_dir);
}

void tst_AppSettings::cleanup()
{
    m_dir.reset();
}

QString tst_AppSettings::confPath() const
{
    return m_dir->filePath(u"Ostrel/Ostrel.conf"_s);
}

QByteArray tst_AppSettings::confContents() const
{
    QFile file(confPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void tst_AppSettings::firstStartLeavesKeyUnset()
{
    AppSettings settings;
    QCOMPARE(settings.baseURL(), u"http://127.0.0.1:8084"_s);
    QCOMPARE(AppSettings::defaultBaseURL(), u"http://127.0.0.1:8084"_s);

    QVERIFY(!QFile::exists(confPath()));
    QVERIFY(!QSettings().contains(key()));
}

void tst_AppSettings::assignmentSurvivesRestart_data()
{
    QTest::addColumn<QString>("typed");

    QTest::newRow("other address") << u"http://192.168.1.20:9000/storage"_s;
    QTest::newRow("surrounding spaces and newline kept") << u"  http://127.0.0.1:8084 \n"_s;
    QTest::newRow("empty stays empty") << u""_s;
    QTest::newRow("malformed kept") << u"http://exa mple.com"_s;
    QTest::newRow("comma, quote and leading @") << u"@http://h/a,b\"c"_s;
    QTest::newRow("non-ASCII") << QString::fromUtf8("http://h\u00F6st.example/\u00B7");
}

void tst_AppSettings::assignmentSurvivesRestart()
{
    QFETCH(QString, typed);

    {
        AppSettings settings;
        settings.setBaseURL(typed);
        QCOMPARE(settings.baseURL(), typed);
    }

    const AppSettings restarted;
    QCOMPARE(restarted.baseURL(), typed);

    // Stored as a string, under the one key, and nothing else.
    QSettings raw;
    QCOMPARE(raw.allKeys(), QStringList { key() });
    QCOMPARE(raw.value(key()).typeId(), QMetaType::QString);
    QCOMPARE(raw.value(key()).toString(), typed);
}

void tst_AppSettings::savedBeforeTheSettingsFolderExists()
{
    // A first start on a fresh account, whose per-user settings folder is not there yet.
    const QString folder = m_dir->filePath(u"config"_s);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    const QString expectedFile = folder + u"/Ostrel/Ostrel.conf"_s;
    {
        AppSettings settings;
        QCOMPARE(settings.filePath(), expectedFile);
        settings.setBaseURL(u"http://10.0.0.2:9000"_s);
    }

    const AppSettings restarted;
    QCOMPARE(restarted.filePath(), expectedFile);
    QCOMPARE(restarted.baseURL(), u"http://10.0.0.2:9000"_s);
    QCOMPARE(QSettings().value(key()).toString(), u"http://10.0.0.2:9000"_s);
}

void tst_AppSettings::resetWritesTheKey()
{
    AppSettings settings;
    settings.setBaseURL(u"http://10.0.0.1:1"_s);
    settings.setBaseURL(AppSettings::defaultBaseURL());

    QCOMPARE(settings.baseURL(), AppSettings::defaultBaseURL());
    QSettings raw;
    QVERIFY(raw.contains(key()));
    QCOMPARE(raw.value(key()).toString(), AppSettings::defaultBaseURL());
}

void tst_AppSettings::everyAssignmentWritesAndSignals()
{
    AppSettings settings;
    QSignalSpy changed(&settings, &AppSettings::baseURLChanged);

    // Assigning the value already held (the default on a first start) still writes.
    settings.setBaseURL(settings.baseURL());
    QVERIFY(QSettings().contains(key()));

    settings.setBaseURL(u"http://h:1"_s);
    // Something else removes the key; the same text assigned again puts it back.
    {
        QSettings other;
        other.remove(key());
        other.sync();
    }
    settings.setBaseURL(u"http://h:1"_s);
    QCOMPARE(QSettings().value(key()).toString(), u"http://h:1"_s);

    settings.setBaseURL(QString());

    QCOMPARE(settings.didSaveFail(), false);
    QCOMPARE(changed.size(), 4);
    QCOMPARE(changed.at(0).at(0).toString(), AppSettings::defaultBaseURL());
    QCOMPARE(changed.at(1).at(0).toString(), u"http://h:1"_s);
    QCOMPARE(changed.at(2).at(0).toString(), u"http://h:1"_s);
    QCOMPARE(changed.at(3).at(0).toString(), QString());
    QCOMPARE(AppSettings().baseURL(), QString());
}

void tst_AppSettings::storedValueOnStart_data()
{
    // The line as another program may have written it into the preferences file.
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("expected");

    const QString fallback = AppSettings::defaultBaseURL();
    QTest::newRow("plain text") << QByteArray("http://10.1.2.3:80") << u"http://10.1.2.3:80"_s;
    QTest::newRow("quoted empty text") << QByteArray("\"\"") << QString();
    QTest::newRow("bare empty text") << QByteArray("") << QString();
    // INI has no number type: a number written as text is that text.
    QTest::newRow("number as text") << QByteArray("8084") << u"8084"_s;
    QTest::newRow("list") << QByteArray("http://a, http://b") << fallback;
    QTest::newRow("byte array") << QByteArray("@ByteArray(http://a)") << fallback;
    QTest::newRow("point") << QByteArray("@Point(1 2)") << fallback;
    QTest::newRow("typed number") << QByteArray("@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x1\\xf4)") << fallback;
    QTest::newRow("invalid") << QByteArray("@Invalid()") << fallback;
}

void tst_AppSettings::storedValueOnStart()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, expected);

    QVERIFY(QDir(m_dir->path()).mkpath(u"Ostrel"_s));
    const QByteArray contents = "[General]\nostrelBaseURL=" + line + '\n';
    {
        QFile file(confPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }

    const AppSettings settings;
    QCOMPARE(settings.baseURL(), expected);
    // Reading, also of a value it cannot use, never rewrites the file.
    QCOMPARE(confContents(), contents);
}

void tst_AppSettings::unsaveableAddressIsReported_data()
{
    // Tests run as root, whom a read-only folder does not stop: what fails for root
    // too is a path that is not a file. Each obstacle sits where the preferences go.
    QTest::addColumn<QString>("obstacle");
    QTest::newRow("a folder in place of Ostrel.conf") << u"folder"_s;
    QTest::newRow("a FIFO in place of Ostrel.conf") << u"fifo"_s;
    QTest::newRow("a file in place of the Ostrel folder") << u"file"_s;
}

void tst_AppSettings::unsaveableAddressIsReported()
{
    QFETCH(QString, obstacle);
    const QString folder = m_dir->filePath(u"Ostrel"_s);
    if (obstacle == u"folder"_s) {
        QVERIFY(QDir().mkpath(confPath()));
    } else if (obstacle == u"fifo"_s) {
        QVERIFY(QDir().mkpath(folder));
        QCOMPARE(::mkfifo(QFile::encodeName(confPath()).constData(), 0600), 0);
    } else {
        QFile file(folder);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

    // Opening a FIFO waits for a writer. Should start-up open it, this watchdog becomes
    // that writer after a while (the test is about time passing), and the test fails
    // instead of hanging.
    std::atomic<bool> started = false;
    std::atomic<bool> rescued = false;
    std::thread watchdog([&] {
        for (int i = 0; i < 100 && !started; ++i)
            std::this_thread::sleep_for(50ms);
        if (!started && obstacle == u"fifo"_s) {
            rescued = true;
            const int fd = ::open(QFile::encodeName(confPath()).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        }
    });
    auto settings = std::make_unique<AppSettings>();
    started = true;
    watchdog.join();
    QVERIFY2(!rescued, "start-up blocked on the preferences path");
    QCOMPARE(settings->baseURL(), AppSettings::defaultBaseURL());
    QCOMPARE(settings->didSaveFail(), false);

    QSignalSpy failed(settings.get(), &AppSettings::didSaveFailChanged);
    QSignalSpy changed(settings.get(), &AppSettings::baseURLChanged);
    const QString typed = u"http://10.0.0.7:8084"_s;
    settings->setBaseURL(typed);

    // The field keeps what was typed; that it is not stored is said, once.
    QCOMPARE(settings->baseURL(), typed);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(settings->didSaveFail(), true);
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.at(0).at(0).toBool(), true);
    settings->setBaseURL(typed + u"/x"_s);
    QCOMPARE(failed.size(), 1);

    // Once the way is clear, the next assignment is stored and the report goes.
    if (obstacle == u"file"_s)
        QVERIFY(QFile::remove(folder));
    else if (obstacle == u"folder"_s)
        QVERIFY(QDir(confPath()).removeRecursively());
    else
        QVERIFY(QFile::remove(confPath()));
    settings->setBaseURL(typed);
    QCOMPARE(settings->didSaveFail(), false);
    QCOMPARE(failed.size(), 2);
    QCOMPARE(failed.at(1).at(0).toBool(), false);
    QCOMPARE(AppSettings().baseURL(), typed);
}

QTEST_GUILESS_MAIN(tst_AppSettings)
#include "tst_appsettings.moc"
