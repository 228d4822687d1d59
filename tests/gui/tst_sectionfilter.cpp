#include "Views/SectionFilter.h"

#include <QSignalSpy>
#include <QTest>

#include <numeric>

using namespace Qt::StringLiterals;

namespace {

// `count` rows; every thousandth (from `offset`) is a report, the others plain rows, so a
// list longer than one slice of search keys has matches in every slice.
AppSnapshot snapshotOf(qint32 count, qint32 offset = 0)
{
    AppSnapshot snapshot = AppSnapshot::empty();
    snapshot.items.reserve(count);
    for (qint32 i = 0; i < count; ++i) {
        const bool report = (i - offset) % 1000 == 0;
        snapshot.items << FeedItem { QString::number(i),
                                     u"Files"_s,
                                     report ? u"Quarterly Report %1"_s.arg(i) : u"Row %1"_s.arg(i),
                                     u"Shared by Ana"_s,
                                     {},
                                     {},
                                     {} };
    }
    return snapshot;
}

QList<qint32> everyRow(const AppSnapshot &snapshot)
{
    QList<qint32> rows(snapshot.items.size());
    std::iota(rows.begin(), rows.end(), 0);
    return rows;
}

QList<qint32> reportsOf(qint32 count, qint32 offset = 0)
{
    QList<qint32> rows;
    for (qint32 i = offset; i < count; i += 1000)
        rows << i;
    return rows;
}

} // namespace

class tst_SectionFilter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void findsEveryMatchAcrossSlices_data();
    void findsEveryMatchAcrossSlices();
    void newRowsAreFilteredAgain();
    void anEmptyTextFiltersNothing();
};

void tst_SectionFilter::findsEveryMatchAcrossSlices_data()
{
    QTest::addColumn<qint32>("rows");
    QTest::addColumn<QString>("typedBefore");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<qint32>>("expected");

    QTest::newRow("one slice") << 3000 << QString() << u"report"_s << reportsOf(3000);
    // Slices of 16,384, 32,768 and the rest: matches of the later ones come as they arrive.
    QTest::newRow("three slices") << 50000 << QString() << u"REPORT"_s << reportsOf(50000);
    QTest::newRow("narrowed as typed on")
        << 50000 << u"report"_s << u"report 4"_s
        << QList<qint32> { 4000, 40000, 41000, 42000, 43000, 44000, 45000, 46000, 47000, 48000, 49000 };
    QTest::newRow("widened again") << 50000 << u"report 4"_s << u"report"_s << reportsOf(50000);
    QTest::newRow("nothing matches") << 50000 << QString() << u"invoice"_s << QList<qint32>();
    QTest::newRow("no rows") << 0 << QString() << u"report"_s << QList<qint32>();
}

void tst_SectionFilter::findsEveryMatchAcrossSlices()
{
    QFETCH(qint32, rows);
    QFETCH(QString, typedBefore);
    QFETCH(QString, text);
    QFETCH(QList<qint32>, expected);

    SectionFilter filter;
    QSignalSpy found(&filter, &SectionFilter::matchesFound);
    const AppSnapshot snapshot = snapshotOf(rows);
    filter.setRows(snapshot, everyRow(snapshot));
    filter.prepare();
    if (!typedBefore.isEmpty()) {
        filter.setText(typedBefore);
        QTRY_VERIFY_WITH_TIMEOUT(!filter.isBusy(), 20000);
    }
    filter.setText(text);
    QTRY_VERIFY_WITH_TIMEOUT(!filter.isBusy(), 20000);
    QVERIFY(filter.isComplete());
    QVERIFY(!found.isEmpty());
    QCOMPARE(found.last().at(0).value<QList<qint32>>(), expected);
}

void tst_SectionFilter::newRowsAreFilteredAgain()
{
    // A reload while a text is set: the answer is of the new rows, never of the old ones
    // or of keys built for them.
    SectionFilter filter;
    QSignalSpy found(&filter, &SectionFilter::matchesFound);
    const AppSnapshot before = snapshotOf(50000);
    filter.setRows(before, everyRow(before));
    filter.setText(u"report"_s);
    QTRY_VERIFY_WITH_TIMEOUT(!filter.isBusy(), 20000);
    QCOMPARE(found.last().at(0).value<QList<qint32>>(), reportsOf(50000));

    const AppSnapshot after = snapshotOf(30000, 500);
    filter.setRows(after, everyRow(after));
    QTRY_VERIFY_WITH_TIMEOUT(!filter.isBusy(), 20000);
    QCOMPARE(found.last().at(0).value<QList<qint32>>(), reportsOf(30000, 500));
    QCOMPARE(filter.snapshot().items.size(), 30000);
}

void tst_SectionFilter::anEmptyTextFiltersNothing()
{
    SectionFilter filter;
    QSignalSpy found(&filter, &SectionFilter::matchesFound);
    const AppSnapshot snapshot = snapshotOf(3000);
    filter.setRows(snapshot, everyRow(snapshot));
    filter.setText(u"report"_s);
    QTRY_VERIFY(!filter.isBusy());
    const qsizetype answers = found.size();

    // Clearing the text answers at once (the screen shows every row); a filter still
    // under way must not answer after it.
    filter.setText(u"row"_s);
    filter.setText(QString());
    QVERIFY(!filter.hasText());
    QTRY_VERIFY(!filter.isBusy());
    QTest::qWait(50);
    QCOMPARE(found.size(), answers);
    QCOMPARE(filter.rows(), everyRow(snapshot));
}

QTEST_GUILESS_MAIN(tst_SectionFilter)
#include "tst_sectionfilter.moc"
