/*
 * Checks the fixed set of app sections: their order, the exact texts they are looked up by, what
 * they show, and which items each one picks out of a snapshot. A test with a _data partner is
 * table-driven: QtTest calls the partner to fill the table, then runs the test once per row, and
 * the columns are fetched by name. Small helpers build the items and reduce a result to its ids,
 * so a failed comparison prints short strings. The tests share no state, so each can be run alone.
 */
#include "Models/AppSection.h"

#include <QSet>
#include <QTest>

using namespace Qt::StringLiterals;

// A test table stores its cells by meta type, which is what lets AppSection be a column type
// below.
Q_DECLARE_METATYPE(AppSection)

namespace {

// The title is built from the id ("1" gives "Title 1"), so itemsFrom can tell that a whole item
// came back and not just its id. The three optional fields stay absent.
FeedItem item(const QString &id, const QString &section)
{
    return FeedItem { id, section, u"Title "_s + id, u"Subtitle"_s, {}, {}, {} };
}

// Keeps the order of the list, so comparing ids checks the order as well as the choice of items.
QStringList ids(const QList<FeedItem> &items)
{
    QStringList result;
    for (const FeedItem &item : items)
        result.append(item.id);
    return result;
}

} // namespace

// QtTest joins a test to its table by name alone, so a slot and its _data slot must be renamed
// together.
class tst_AppSection : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void allCasesInSidebarOrder();
    void fromRawValue_data();
    void fromRawValue();
    void displayValues_data();
    void displayValues();
    void itemsFrom_data();
    void itemsFrom();
    void emptySnapshot();
};

void tst_AppSection::allCasesInSidebarOrder()
{
    QStringList rawValues;
    for (const AppSection section : AppSection::allCases())
        rawValues.append(section.rawValue());
    QCOMPARE(rawValues, (QStringList { u"Files"_s, u"Shared"_s, u"Recent"_s, u"Storage"_s }));

    // The two iterators come from separate calls, so allCases() has to hand out the same container
    // each time. Four elements in the set mean that no two sections compare equal.
    const QSet<AppSection> distinct(AppSection::allCases().begin(), AppSection::allCases().end());
    QCOMPARE(distinct.size(), 4);
}

void tst_AppSection::fromRawValue_data()
{
    QTest::addColumn<QString>("rawValue");
    QTest::addColumn<std::optional<AppSection>>("expected");

    QTest::newRow("Files") << u"Files"_s << std::optional<AppSection>(AppSection::files);
    QTest::newRow("Shared") << u"Shared"_s << std::optional<AppSection>(AppSection::shared);
    QTest::newRow("Recent") << u"Recent"_s << std::optional<AppSection>(AppSection::recent);
    QTest::newRow("Storage") << u"Storage"_s << std::optional<AppSection>(AppSection::storage);
    // Lookup is exact: neither case nor padding is evened out, so these texts give an empty
    // optional.
    QTest::newRow("lower case") << u"storage"_s << std::optional<AppSection>();
    QTest::newRow("upper case") << u"FILES"_s << std::optional<AppSection>();
    QTest::newRow("empty") << u""_s << std::optional<AppSection>();
    QTest::newRow("leading space") << u" Files"_s << std::optional<AppSection>();
    QTest::newRow("trailing space") << u"Files "_s << std::optional<AppSection>();
    QTest::newRow("icon name is not a raw value") << u"doc"_s << std::optional<AppSection>();
}

void tst_AppSection::fromRawValue()
{
    QFETCH(QString, rawValue);
    QFETCH(std::optional<AppSection>, expected);

    const std::optional<AppSection> section = AppSection::fromRawValue(rawValue);
    // QCOMPARE returns from the test on a mismatch, so the dereference below is reached only when
    // both optionals hold a value.
    QCOMPARE(section.has_value(), expected.has_value());
    if (expected)
        QCOMPARE(section->value(), expected->value());
}

void tst_AppSection::displayValues_data()
{
    QTest::addColumn<AppSection>("section");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QString>("itemNoun");

    // The enumerator is wrapped because a cell must have exactly the type its column was declared
    // with.
    QTest::newRow("files") << AppSection(AppSection::files) << u"Files"_s << u"doc"_s << u"File"_s;
    QTest::newRow("shared") << AppSection(AppSection::shared) << u"Shared"_s
                            << u"person.crop.circle.badge.checkmark"_s << u"File"_s;
    QTest::newRow("recent") << AppSection(AppSection::recent) << u"Recent"_s << u"clock"_s << u"File"_s;
    QTest::newRow("storage") << AppSection(AppSection::storage) << u"Storage"_s << u"internaldrive"_s
                             << u"Bucket"_s;
}

void tst_AppSection::displayValues()
{
    QFETCH(AppSection, section);
    QFETCH(QString, title);
    QFETCH(QString, icon);
    QFETCH(QString, itemNoun);

    // The raw value is the title and the identity, and is what hashing sees.
    QCOMPARE(section.title(), title);
    QCOMPARE(section.rawValue(), title);
    QCOMPARE(section.id(), title);
    QCOMPARE(section.icon(), icon);
    QCOMPARE(section.itemNoun(), itemNoun);
    // Hashes can be compared only under the same seed, hence 42 on both sides.
    QCOMPARE(qHash(section, 42), qHash(title, 42));
}

void tst_AppSection::itemsFrom_data()
{
    QTest::addColumn<AppSection>("section");
    QTest::addColumn<QStringList>("expectedIds");

    QTest::newRow("files: both Files items in snapshot order")
        << AppSection(AppSection::files) << QStringList { u"1"_s, u"3"_s };
    QTest::newRow("storage") << AppSection(AppSection::storage) << QStringList { u"2"_s };
    QTest::newRow("recent: canonical text only") << AppSection(AppSection::recent) << QStringList { u"7"_s };
    // Item 6 has "Sharing", which is not "Shared", so the result is an empty list.
    QTest::newRow("shared: none") << AppSection(AppSection::shared) << QStringList();
}

void tst_AppSection::itemsFrom()
{
    QFETCH(AppSection, section);
    QFETCH(QStringList, expectedIds);

    // Items 4 to 6 name no section: other case, padding, another word.
    const AppSnapshot snapshot { u"Ada"_s,
                                 u"Hello"_s,
                                 {},
                                 { item(u"1"_s, u"Files"_s), item(u"2"_s, u"Storage"_s),
                                   item(u"3"_s, u"Files"_s), item(u"4"_s, u"files"_s),
                                   item(u"5"_s, u" Files"_s), item(u"6"_s, u"Sharing"_s),
                                   item(u"7"_s, u"Recent"_s) } };

    const QList<FeedItem> items = section.items(snapshot);
    QCOMPARE(ids(items), expectedIds);
    for (const FeedItem &found : items)
        QCOMPARE(found.title, u"Title "_s + found.id);
}

void tst_AppSection::emptySnapshot()
{
    const AppSnapshot &empty = AppSnapshot::empty();
    QCOMPARE(empty.ownerName, QString());
    QCOMPARE(empty.headline, u"Secure cloud storage for everything."_s);
    QVERIFY(empty.metrics.isEmpty());
    QVERIFY(empty.items.isEmpty());
    for (const AppSection section : AppSection::allCases())
        QVERIFY(section.items(empty).isEmpty());
}

QTEST_APPLESS_MAIN(tst_AppSection)
#include "tst_appsection.moc"
