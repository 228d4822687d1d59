#include "Views/SearchKey.h"
#include "Views/SectionSearchIndex.h"

#include <QTest>

#include <numeric>

using namespace Qt::StringLiterals;

namespace {

// Rows whose texts hold "rep" at the start, the end, twice, across the gap between two of
// their texts (which must not count), and not at all.
AppSnapshot snapshotOfRows()
{
    const QList<QStringList> texts {
        { u"Report"_s, u"x"_s }, // 0
        { u"Notes"_s, u"mine"_s }, // 1
        { u"Draft"_s, u"to rep"_s }, // 2: at the end of the last text
        { u"rep rep"_s, u"y"_s }, // 3: twice
        { u"Gre"_s, u"pair"_s }, // 4: only across title and subtitle
        { u"Photos"_s, u"z"_s }, // 5
        { u"Repair"_s, u"w"_s }, // 6
        { u"Budget"_s, u"Prep list"_s }, // 7
    };
    AppSnapshot snapshot = AppSnapshot::empty();
    for (qsizetype i = 0; i < texts.size(); ++i)
        snapshot.items << FeedItem { QString::number(i), u"Files"_s, texts[i][0], texts[i][1], {}, {}, {} };
    return snapshot;
}

QList<qint32> allRows(const AppSnapshot &snapshot)
{
    QList<qint32> rows(snapshot.items.size());
    std::iota(rows.begin(), rows.end(), 0);
    return rows;
}

} // namespace

class tst_SectionSearchIndex : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void matchesRowsOnceAndKeepsToCandidates_data();
    void matchesRowsOnceAndKeepsToCandidates();
    void findsATextWhereverItStands_data();
    void findsATextWhereverItStands();
};

void tst_SectionSearchIndex::matchesRowsOnceAndKeepsToCandidates_data()
{
    QTest::addColumn<QString>("needle");
    QTest::addColumn<bool>("narrowed");
    // Candidates from an earlier, shorter text: few of the rows are searched one by one, many
    // are searched in one pass over the whole index; both must agree with each other.
    QTest::addColumn<QList<qint32>>("candidates");
    QTest::addColumn<QList<qint32>>("expected");

    QTest::newRow("every row") << u"rep"_s << false << QList<qint32>() << QList<qint32> { 0, 2, 3, 6, 7 };
    QTest::newRow("many candidates, one matching row left out")
        << u"rep"_s << true << QList<qint32> { 0, 1, 2, 3, 4, 5, 6 } << QList<qint32> { 0, 2, 3, 6 };
    QTest::newRow("many candidates, the last row only")
        << u"rep"_s << true << QList<qint32> { 1, 4, 5, 7 } << QList<qint32> { 7 };
    QTest::newRow("one candidate") << u"rep"_s << true << QList<qint32> { 3 } << QList<qint32> { 3 };
    QTest::newRow("one candidate, not matching")
        << u"rep"_s << true << QList<qint32> { 4 } << QList<qint32>();
    QTest::newRow("no candidates") << u"rep"_s << true << QList<qint32>() << QList<qint32>();
    QTest::newRow("empty text: the candidates")
        << QString() << true << QList<qint32> { 1, 5 } << QList<qint32> { 1, 5 };
    QTest::newRow("two bytes, many candidates")
        << u"re"_s << true << QList<qint32> { 0, 2, 4, 6, 7 } << QList<qint32> { 0, 2, 4, 6, 7 };
}

void tst_SectionSearchIndex::matchesRowsOnceAndKeepsToCandidates()
{
    QFETCH(QString, needle);
    QFETCH(bool, narrowed);
    QFETCH(QList<qint32>, candidates);
    QFETCH(QList<qint32>, expected);

    const AppSnapshot snapshot = snapshotOfRows();
    const SectionSearchIndex index(snapshot, allRows(snapshot));
    QVERIFY(index.isComplete());
    const std::optional<QList<qint32>> found
        = index.match(SearchKey::fold(needle), narrowed ? &candidates : nullptr);
    QVERIFY(found);
    QCOMPARE(*found, expected);
}

void tst_SectionSearchIndex::findsATextWhereverItStands_data()
{
    QTest::addColumn<QString>("needle");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("found");

    // Searched sixteen places at a time, by the first and last byte: every place in and
    // across those blocks, the end of the text, needles longer than a block, and places
    // where the first and last byte stand but the middle differs.
    // No "p", "q" or "-" of its own.
    const QString filler = u"0123456789abcdefghijklmno0123456789abcdefghijklmno"_s;
    for (const QString &needle : { u"pq"_s, u"p-q"_s, u"p-p"_s, u"p, then a long way to q"_s }) {
        for (qsizetype at = 0; at + needle.size() <= filler.size(); at += needle.size() > 3 ? 5 : 1) {
            const QString title = filler.left(at) + needle + filler.mid(at + needle.size());
            QTest::addRow("\"%s\" at %lld", qPrintable(needle), qlonglong(at)) << needle << title << true;
        }
        QString decoy = needle;
        decoy[1] = u'~';
        QTest::addRow("\"%s\": first and last byte only", qPrintable(needle))
            << needle << filler.left(17) + decoy + filler.left(20) << false;
    }
}

void tst_SectionSearchIndex::findsATextWhereverItStands()
{
    QFETCH(QString, needle);
    QFETCH(QString, title);
    QFETCH(bool, found);

    // The row stands after others, so that the whole index is searched from its start.
    AppSnapshot snapshot = AppSnapshot::empty();
    for (int i = 0; i < 3; ++i)
        snapshot.items << FeedItem {
            QString::number(i), u"Files"_s, u"nothing to see here at all"_s, u"s"_s, {}, {}, {}
        };
    snapshot.items << FeedItem { u"3"_s, u"Files"_s, title, u"s"_s, {}, {}, {} };
    const SectionSearchIndex index(snapshot, allRows(snapshot));
    const QList<qint32> expected = found ? QList<qint32> { 3 } : QList<qint32>();
    QCOMPARE(*index.match(SearchKey::fold(needle)), expected);
    // And the row searched on its own.
    const QList<qint32> onlyThatRow { 3 };
    QCOMPARE(*index.match(SearchKey::fold(needle), &onlyThatRow), expected);
}

QTEST_GUILESS_MAIN(tst_SectionSearchIndex)
#include "tst_sectionsearchindex.moc"
