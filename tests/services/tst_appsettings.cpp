#include "Fixtures.h"
#include "Services/AppSettings.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

class tst_AppSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void firstStartLeavesKeyUnset();
    void assignmentSurvivesRestart_data();
    void assignmentSurvivesRestart();
    void resetWritesTheKey();
    void everyAssignmentWritesAndSignals();
    void storedValueOnStart_data();
    void storedValueOnStart();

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
    QVERIFY(!QSettings(u"Ostrel"_s, u"Ostrel"_s).contains(key()));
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
    QSettings raw(u"Ostrel"_s, u"Ostrel"_s);
    QCOMPARE(raw.allKeys(), QStringList { key() });
    QCOMPARE(raw.value(key()).typeId(), QMetaType::QString);
    QCOMPARE(raw.value(key()).toString(), typed);
}

void tst_AppSettings::resetWritesTheKey()
{
    AppSettings settings;
    settings.setBaseURL(u"http://10.0.0.1:1"_s);
    settings.setBaseURL(AppSettings::defaultBaseURL());

    QCOMPARE(settings.baseURL(), AppSettings::defaultBaseURL());
    QSettings raw(u"Ostrel"_s, u"Ostrel"_s);
    QVERIFY(raw.contains(key()));
    QCOMPARE(raw.value(key()).toString(), AppSettings::defaultBaseURL());
}

void tst_AppSettings::everyAssignmentWritesAndSignals()
{
    AppSettings settings;
    QSignalSpy changed(&settings, &AppSettings::baseURLChanged);

    // Assigning the value already held (the default on a first start) still writes.
    settings.setBaseURL(settings.baseURL());
    QVERIFY(QSettings(u"Ostrel"_s, u"Ostrel"_s).contains(key()));

    settings.setBaseURL(u"http://h:1"_s);
    // Something else removes the key; the same text assigned again puts it back.
    {
        QSettings other(u"Ostrel"_s, u"Ostrel"_s);
        other.remove(key());
        other.sync();
    }
    settings.setBaseURL(u"http://h:1"_s);
    QCOMPARE(QSettings(u"Ostrel"_s, u"Ostrel"_s).value(key()).toString(), u"http://h:1"_s);

    settings.setBaseURL(QString());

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

QTEST_GUILESS_MAIN(tst_AppSettings)
#include "tst_appsettings.moc"
