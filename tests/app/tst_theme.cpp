#include "App/AppInfo.h"
#include "App/Theme.h"
#include "BuildConfig.h"

#include <QColor>
#include <QTest>
#include <QVariantMap>

#include <latch>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

class tst_Theme : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // First, so that the concurrent reads are also the colour's first use.
    void accentFromManyThreadsAtOnce();
    void accentComponents();
    void currentVersionOf_data();
    void currentVersionOf();
    void currentVersionOfThisBuild();
    void appName();
};

void tst_Theme::accentFromManyThreadsAtOnce()
{
    constexpr int threadCount = 8;
    constexpr int readsPerThread = 1000;
    std::latch start(threadCount);
    std::vector<const QColor *> seen(threadCount * readsPerThread);
    std::vector<QRgba64> values(threadCount * readsPerThread);

    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&start, &seen, &values, t] {
            start.arrive_and_wait();
            for (int i = 0; i < readsPerThread; ++i) {
                const QColor &colour = Theme::accent();
                seen[t * readsPerThread + i] = &colour;
                values[t * readsPerThread + i] = colour.rgba64();
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();

    const QColor *first = &Theme::accent();
    for (std::size_t i = 0; i < seen.size(); ++i) {
        QCOMPARE(seen[i], first);
        QCOMPARE(values[i], first->rgba64());
    }
}

void tst_Theme::accentComponents()
{
    const QColor &accent = Theme::accent();
    // QColor's equality includes the colour model: only a plain sRGB colour equals its
    // own toRgb() conversion (an extended-range or HSV one does not).
    QCOMPARE(accent, accent.toRgb());

    // QColor keeps 16 bits per component: the designed fractions survive to within
    // half a step, which 8-bit values (168/255 is 1.5 steps away) would not.
    const double step = 1.0 / 65535.0;
    QVERIFY2(qAbs(accent.redF() - 0.0) <= 0.6 * step, qPrintable(QString::number(accent.redF(), 'g', 10)));
    QVERIFY2(qAbs(accent.greenF() - 0.6588) <= 0.6 * step,
             qPrintable(QString::number(accent.greenF(), 'g', 10)));
    QVERIFY2(qAbs(accent.blueF() - 0.4196) <= 0.6 * step,
             qPrintable(QString::number(accent.blueF(), 'g', 10)));
    QCOMPARE(accent.alphaF(), 1.0f);
    QCOMPARE(accent.name(), u"#00a86b"_s);
}

void tst_Theme::currentVersionOf_data()
{
    QTest::addColumn<QVariantMap>("info");
    QTest::addColumn<QString>("expected");

    const QString key = QString::fromLatin1(AppInfo::shortVersionKey);
    const QString fallback = u"1.0.0"_s;

    QTest::newRow("no information") << QVariantMap() << fallback;
    QTest::newRow("key missing") << QVariantMap { { u"Other"_s, u"9.9"_s } } << fallback;
    QTest::newRow("number") << QVariantMap { { key, 2 } } << fallback;
    QTest::newRow("floating number") << QVariantMap { { key, 2.5 } } << fallback;
    QTest::newRow("list") << QVariantMap { { key, QStringList { u"2.0"_s } } } << fallback;
    QTest::newRow("map") << QVariantMap { { key, QVariantMap { { u"v"_s, u"2.0"_s } } } } << fallback;
    QTest::newRow("bytes") << QVariantMap { { key, QByteArray("2.0") } } << fallback;
    QTest::newRow("invalid value") << QVariantMap { { key, QVariant() } } << fallback;
    QTest::newRow("plain") << QVariantMap { { key, u"2.3.1"_s } } << u"2.3.1"_s;
    QTest::newRow("leading space kept") << QVariantMap { { key, u" 2.0"_s } } << u" 2.0"_s;
    QTest::newRow("word kept") << QVariantMap { { key, u"2.0 beta"_s } } << u"2.0 beta"_s;
    // A string, so returned as stored: the fallback is only for a missing or non-string value.
    QTest::newRow("empty string") << QVariantMap { { key, u""_s } } << u""_s;
}

void tst_Theme::currentVersionOf()
{
    QFETCH(QVariantMap, info);
    QFETCH(QString, expected);

    const QString version = Theme::currentVersion(info);
    QCOMPARE(version, expected);
    QCOMPARE(version.isNull(), false);
}

void tst_Theme::currentVersionOfThisBuild()
{
    // The build's information holds the project version as a string, so the answer is
    // that string and not the fallback that happens to look the same.
    const QVariant stored = AppInfo::values().value(QString::fromLatin1(AppInfo::shortVersionKey));
    QCOMPARE(stored.typeId(), QMetaType::QString);
    QCOMPARE(stored.toString(), QString::fromUtf8(OSTREL_VERSION));
    QCOMPARE(Theme::currentVersion(), QString::fromUtf8(OSTREL_VERSION));
    QCOMPARE(Theme::currentVersion(), u"1.0.0"_s);
}

void tst_Theme::appName()
{
    QCOMPARE(Theme::appName(), u"Ostrel"_s);
}

QTEST_GUILESS_MAIN(tst_Theme)
#include "tst_theme.moc"
