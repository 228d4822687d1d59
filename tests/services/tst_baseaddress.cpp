/*
 * Runs typed server addresses through three BaseAddress functions: parse() gives the URL to use,
 * withScheme() an optional correction, and baseOfSnapshotAddress() the base left once a snapshot
 * path is cut off. A single data table drives a single test, so each row shows how the three
 * answers combine for the same input.
 */
#include "Services/BaseAddress.h"

#include <QTest>

using namespace Qt::StringLiterals;

class tst_BaseAddress : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void typedAddresses_data();
    void typedAddresses();
};

void tst_BaseAddress::typedAddresses_data()
{
    QTest::addColumn<QString>("typed");
    // What requests go to; empty: no address at all.
    QTest::addColumn<QString>("used");
    // The one-click fix offered; empty: none.
    QTest::addColumn<QString>("fix");
    // The base said to be used for a pasted snapshot address; empty: not one.
    QTest::addColumn<QString>("snapshotBase");

    QTest::newRow("the default") << u"http://127.0.0.1:8084"_s << u"http://127.0.0.1:8084"_s << QString()
                                 << QString();
    // By URL syntax the text before the colon is a scheme, so this parses with scheme localhost
    // and path 8084 and prints unchanged.
    QTest::newRow("host name and port without a scheme")
        << u"localhost:8084"_s << u"localhost:8084"_s << u"http://localhost:8084"_s << QString();
    // A scheme cannot start with a digit, so this is read as host and port without one, hence the
    // leading //. The outer spaces are dropped from both results.
    QTest::newRow("IPv4 and port without a scheme")
        << u" 192.168.1.5:8084 "_s << u"//192.168.1.5:8084"_s << u"http://192.168.1.5:8084"_s << QString();
    QTest::newRow("IPv6 and port without a scheme")
        << u"[::1]:8084"_s << u"//[::1]:8084"_s << u"http://[::1]:8084"_s << QString();
    QTest::newRow("a host without a port is not offered a guess")
        << u"nas.local"_s << u"nas.local"_s << QString() << QString();
    QTest::newRow("pasted snapshot address")
        << u"http://127.0.0.1:8084/api/v1/snapshot"_s << u"http://127.0.0.1:8084"_s << QString()
        << u"http://127.0.0.1:8084"_s;
    // The query, the trailing slash and /api/v1/snapshot go, while /ostrel stays as part of the
    // base.
    QTest::newRow("pasted with a slash and a query, below a base path")
        << u"https://nas.example/ostrel/api/v1/snapshot/?x=1"_s << u"https://nas.example/ostrel"_s
        << QString() << u"https://nas.example/ostrel"_s;
    // Neither myapi nor snapshots equals the expected path segment, so a plain substring match
    // would cut this address wrongly.
    QTest::newRow("a path that only ends alike stays")
        << u"http://h:1/myapi/v1/snapshots"_s << u"http://h:1/myapi/v1/snapshots"_s << QString() << QString();
    QTest::newRow("empty") << u"  "_s << QString() << QString() << QString();
    // Spaces are forgiven only at the ends; one inside the host leaves no address.
    QTest::newRow("space inside") << u"http://exa mple.com"_s << QString() << QString() << QString();
}

void tst_BaseAddress::typedAddresses()
{
    QFETCH(QString, typed);
    QFETCH(QString, used);
    QFETCH(QString, fix);
    QFETCH(QString, snapshotBase);

    const auto parsed = BaseAddress::parse(typed);
    QCOMPARE(parsed ? parsed->toString() : QString(), used);
    QCOMPARE(BaseAddress::withScheme(typed).value_or(QString()), fix);
    QCOMPARE(BaseAddress::baseOfSnapshotAddress(typed).value_or(QString()), snapshotBase);
    // The fix, once taken, is an address that needs no fix.
    if (!fix.isEmpty()) {
        QCOMPARE(BaseAddress::withScheme(fix), std::nullopt);
        QVERIFY(BaseAddress::parse(fix));
        // Parsing alone proves little, since localhost:8084 parses too, with localhost as its
        // scheme.
        QCOMPARE(BaseAddress::parse(fix)->scheme(), u"http"_s);
    }
}

QTEST_GUILESS_MAIN(tst_BaseAddress)
#include "tst_baseaddress.moc"
