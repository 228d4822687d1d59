#include "Views/Toolkit/Colors.h"

#include <QColor>
#include <QTest>

#include <latch>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

class tst_Accent : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // First, so that the concurrent reads are also the colour's first use.
    void accentFromManyThreadsAtOnce();
    void accentComponents();
};

void tst_Accent::accentFromManyThreadsAtOnce()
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
                const QColor &colour = Colors::accent();
                seen[t * readsPerThread + i] = &colour;
                values[t * readsPerThread + i] = colour.rgba64();
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();

    const QColor *first = &Colors::accent();
    for (std::size_t i = 0; i < seen.size(); ++i) {
        QCOMPARE(seen[i], first);
        QCOMPARE(values[i], first->rgba64());
    }
}

void tst_Accent::accentComponents()
{
    const QColor &accent = Colors::accent();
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

QTEST_GUILESS_MAIN(tst_Accent)
#include "tst_accent.moc"
