/*
 * Feeds JSON documents to UpdateFeed::decode and compares each outcome as one line of text. The
 * table in decode_data() pairs raw bytes with the expected line, and decode() runs once per row.
 * decoded() turns both a parsed feed and a DecodingError into a string, so accepted and rejected
 * documents share one table and one comparison. Rows therefore pin the exact wording of error
 * messages as well as the parsed values.
 */
#include "Models/DecodingError.h"
#include "Models/UpdateFeed.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The quotes keep the two cases apart even for odd values: an empty string shows as "" and a
// literal <absent> in the feed would still carry quotes.
QString describe(const std::optional<QString> &value)
{
    return value ? u'"' + *value + u'"' : u"<absent>"_s;
}

// Absent and empty told apart; an error shows as its message.
QString decoded(const QByteArray &json)
{
    try {
        const UpdateFeed feed = UpdateFeed::decode(json);
        // One arg() call with four values fills the places in a single pass. With chained calls, a
        // "%2" inside the version would itself be replaced by the notes.
        return u"version=\"%1\" notes=%2 downloadUrl=%3 appStoreUrl=%4"_s.arg(
            feed.version, describe(feed.notes), describe(feed.downloadUrl), describe(feed.appStoreUrl));
    } catch (const DecodingError &error) {
        // Only DecodingError becomes text; another exception type would leave this function and
        // not match a row by accident.
        return u"error: "_s + error.localizedDescription();
    }
}

} // namespace

class tst_UpdateFeed : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void decode_data();
    void decode();
};

void tst_UpdateFeed::decode_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("expected");

    QTest::newRow("only version")
        << QByteArray(R"({"version":"1.2.0"})")
        << u"version=\"1.2.0\" notes=<absent> downloadUrl=<absent> appStoreUrl=<absent>"_s;
    QTest::newRow("every key, camel case")
        << QByteArray(
               R"({"version":"2.0","notes":"Faster.","downloadUrl":"https://d/x.deb","appStoreUrl":"https://s/a"})")
        << u"version=\"2.0\" notes=\"Faster.\" downloadUrl=\"https://d/x.deb\" appStoreUrl=\"https://s/a\""_s;
    QTest::newRow("every key, snake case")
        << QByteArray(
               R"({"version":"2.0","notes":"Faster.","download_url":"https://d/x.deb","app_store_url":"https://s/a"})")
        << u"version=\"2.0\" notes=\"Faster.\" downloadUrl=\"https://d/x.deb\" appStoreUrl=\"https://s/a\""_s;
    // Keys are matched by exact case. The document still decodes, because unmatched keys are
    // ignored like the extra ones below.
    QTest::newRow("capitalised URL keys match nothing")
        << QByteArray(R"({"version":"2.0","downloadURL":"https://d","appStoreURL":"https://s"})")
        << u"version=\"2.0\" notes=<absent> downloadUrl=<absent> appStoreUrl=<absent>"_s;
    QTest::newRow("version kept as given")
        << QByteArray(R"({"version":" v2.0-beta "})")
        << u"version=\" v2.0-beta \" notes=<absent> downloadUrl=<absent> appStoreUrl=<absent>"_s;
    QTest::newRow("empty store address is present")
        << QByteArray(R"({"version":"2.0","appStoreUrl":""})")
        << u"version=\"2.0\" notes=<absent> downloadUrl=<absent> appStoreUrl=\"\""_s;
    // For an optional key null means the same as leaving it out; for version it is an error, as
    // the "version null" row shows.
    QTest::newRow("null optionals are absent")
        << QByteArray(R"({"version":"2.0","notes":null,"downloadUrl":null,"appStoreUrl":null})")
        << u"version=\"2.0\" notes=<absent> downloadUrl=<absent> appStoreUrl=<absent>"_s;
    QTest::newRow("extra keys of every type ignored")
        << QByteArray(
               R"({"channel":"stable","build":42,"beta":false,"sizes":[1,2],"signature":{"ed":"x"},"version":"2.0","x":null})")
        << u"version=\"2.0\" notes=<absent> downloadUrl=<absent> appStoreUrl=<absent>"_s;

    // Unquoted 2.0 is a JSON number and is refused, not converted to text.
    QTest::newRow("version a number")
        << QByteArray(R"({"version":2.0})") << u"error: version: expected a string, found a number"_s;
    QTest::newRow("version missing") << QByteArray(R"({"notes":"x"})") << u"error: version is missing"_s;
    QTest::newRow("version null") << QByteArray(R"({"version":null})")
                                  << u"error: version: expected a string, found null"_s;
    QTest::newRow("notes a number") << QByteArray(R"({"version":"2.0","notes":3})")
                                    << u"error: notes: expected a string, found a number"_s;
    // The key is given in snake case, yet the message names it downloadUrl: errors use one
    // spelling whichever the document used.
    QTest::newRow("download address a boolean")
        << QByteArray(R"({"version":"2.0","download_url":true})")
        << u"error: downloadUrl: expected a string, found a boolean"_s;
    QTest::newRow("store address an object") << QByteArray(R"({"version":"2.0","appStoreUrl":{}})")
                                             << u"error: appStoreUrl: expected a string, found an object"_s;
    QTest::newRow("not an object") << QByteArray(R"(["2.0"])")
                                   << u"error: expected an object at the top level, found an array"_s;
    QTest::newRow("empty body") << QByteArray() << u"error: the document is empty"_s;
    // The raw string ends at )", so the bytes are {"version":"2.0" without the closing brace. A
    // complete version is not enough when the object stays open.
    QTest::newRow("truncated")
        << QByteArray(R"({"version":"2.0")")
        << u"error: the document is not valid JSON (it ends before every array and object is closed)"_s;
}

void tst_UpdateFeed::decode()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, expected);

    QCOMPARE(decoded(json), expected);
}

QTEST_APPLESS_MAIN(tst_UpdateFeed)
#include "tst_updatefeed.moc"
