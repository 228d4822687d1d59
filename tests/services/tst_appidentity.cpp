/*
 * Checks which version, name and organisation the application reports, and what it falls back to
 * when no usable version is stored. AppIdentity::version() is exercised in two forms: with a
 * QVariant passed in, driven by a data table, and without arguments, where it follows what
 * QCoreApplication currently holds. That state is shared by the whole process, so the tests depend
 * on init() to put it back.
 */
#include "BuildConfig.h"
#include "Services/AppIdentity.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTest>
#include <QVariant>

using namespace Qt::StringLiterals;

class tst_AppIdentity : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    void versionOf_data();
    void versionOf();
    void versionOfThisBuild();
    void versionIsReadOnEveryCall();
    void versionWithoutOneSet();
    void nameAndOrganisation();
};

void tst_AppIdentity::init()
{
    // Runs before each test function and data row, so a version set by versionIsReadOnEveryCall()
    // or versionWithoutOneSet() does not leak into the next test.
    AppIdentity::apply();
}

void tst_AppIdentity::versionOf_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("expected");

    const QString fallback = u"1.0.0"_s;

    QTest::newRow("nothing stored") << QVariant() << fallback;
    QTest::newRow("number") << QVariant(2) << fallback;
    QTest::newRow("floating number") << QVariant(2.5) << fallback;
    // QVariant::toString() would turn this one-item list into "2.0", so the row shows that the
    // stored type decides, not whether it can be converted.
    QTest::newRow("list") << QVariant(QStringList { u"2.0"_s }) << fallback;
    QTest::newRow("map") << QVariant(QVariantMap { { u"v"_s, u"2.0"_s } }) << fallback;
    QTest::newRow("bytes") << QVariant(QByteArray("2.0")) << fallback;
    QTest::newRow("plain") << QVariant(u"2.3.1"_s) << u"2.3.1"_s;
    QTest::newRow("leading space kept") << QVariant(u" 2.0"_s) << u" 2.0"_s;
    QTest::newRow("word kept") << QVariant(u"2.0 beta"_s) << u"2.0 beta"_s;
    // A string, so returned as stored: the fallback is only for a missing or non-string value.
    QTest::newRow("empty string") << QVariant(u""_s) << u""_s;
}

void tst_AppIdentity::versionOf()
{
    QFETCH(QVariant, stored);
    QFETCH(QString, expected);

    const QString version = AppIdentity::version(stored);
    QCOMPARE(version, expected);
    // A null QString compares equal to an empty one, so only this check tells them apart in the
    // "empty string" row.
    QCOMPARE(version.isNull(), false);
}

void tst_AppIdentity::versionOfThisBuild()
{
    // apply() sets the project version as a string, so the answer is that string and not
    // the fallback that happens to look the same.
    QCOMPARE(QCoreApplication::applicationVersion(), QString::fromUtf8(OSTREL_VERSION));
    QCOMPARE(AppIdentity::version(), QString::fromUtf8(OSTREL_VERSION));
    QCOMPARE(AppIdentity::version(), u"1.0.0"_s);
}

void tst_AppIdentity::versionIsReadOnEveryCall()
{
    QCoreApplication::setApplicationVersion(u" 2.0 beta"_s);
    QCOMPARE(AppIdentity::version(), u" 2.0 beta"_s);
    // A second value in the same process rules out a result cached by the first call.
    QCoreApplication::setApplicationVersion(u"3"_s);
    QCOMPARE(AppIdentity::version(), u"3"_s);
}

void tst_AppIdentity::versionWithoutOneSet()
{
    // Unlike the "empty string" row, where the empty text is passed in directly, a null
    // application version counts as none.
    QCoreApplication::setApplicationVersion(QString());
    QCOMPARE(AppIdentity::version(), u"1.0.0"_s);
}

void tst_AppIdentity::nameAndOrganisation()
{
    QCOMPARE(AppIdentity::name(), u"Ostrel"_s);
    QCOMPARE(QCoreApplication::applicationName(), u"Ostrel"_s);
    QCOMPARE(QCoreApplication::organizationName(), u"Ostrel"_s);

    // Preferences are filed under that identity: ~/.config/Ostrel/Ostrel.conf.
    const QSettings settings;
    // Only the tail is compared, because the leading folder depends on the user's configuration
    // location.
    QVERIFY2(settings.fileName().endsWith(u"/Ostrel/Ostrel.conf"_s), qPrintable(settings.fileName()));
}

QTEST_GUILESS_MAIN(tst_AppIdentity)
#include "tst_appidentity.moc"
