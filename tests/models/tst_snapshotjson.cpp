/*
 * Checks the JSON reader and writer of the app snapshot: what valid documents decode to, the exact
 * message for each broken one, what is written back, and whether the section index agrees with the
 * items. Small builders wrap a JSON fragment in an otherwise valid document, and others build the
 * records it should decode to. Results and errors are turned into text before most comparisons, so
 * a failing row shows what was really decoded. The decoder keeps buffers per thread between calls,
 * which is why one test decodes shorter input after longer and another decodes on several threads.
 */
#include "Models/AppSection.h"
#include "Models/DecodingError.h"
#include "Models/SnapshotJson.h"

#include <QTest>

#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// A present value is printed in quotes, so even a string that reads <absent> cannot be taken for a
// missing one.
QString describe(const std::optional<QString> &value)
{
    return value ? u'"' + *value + u'"' : u"<absent>"_s;
}

QString describe(std::optional<bool> value)
{
    return value ? (*value ? u"true"_s : u"false"_s) : u"<absent>"_s;
}

// The records have no equality of their own; comparing a full description shows every field
// (absent and empty told apart) when a row fails.
QString describe(const AppSnapshot &snapshot)
{
    // One arg() call with all the values fills the placeholders in a single pass, so a "%1" inside
    // a decoded text is left alone. The section index is not part of the description; it has tests
    // of its own.
    QString text = u"ownerName=\"%1\" headline=\"%2\"\n"_s.arg(snapshot.ownerName, snapshot.headline);
    for (const Metric &metric : snapshot.metrics) {
        text += u"metric id=\"%1\" label=\"%2\" value=\"%3\" detail=%4\n"_s.arg(
            metric.id, metric.label, metric.value, describe(metric.detail));
    }
    for (const FeedItem &item : snapshot.items) {
        text += u"item id=\"%1\" section=\"%2\" title=\"%3\" subtitle=\"%4\" meta=%5 badge=%6 unread=%7\n"_s
                    .arg(item.id, item.section, item.title, item.subtitle, describe(item.meta),
                         describe(item.badge), describe(item.unread));
    }
    for (auto total = snapshot.sectionTotals.cbegin(); total != snapshot.sectionTotals.cend(); ++total)
        text += u"total \"%1\"=%2\n"_s.arg(total.key()).arg(total.value());
    return text;
}

// Both arguments are inserted as raw text and never checked, so a row can pass "{}", "null" or
// "[]," to break the document at that place. Owner and headline are the ones snapshot() uses.
QByteArray document(const QByteArray &metrics, const QByteArray &items)
{
    return R"({"owner_name":"Ada","headline":"Hello","metrics":)" + metrics + R"(,"items":)" + items + "}";
}

// The extra fields must bring their own leading comma, or be empty. The fixed fields are those of
// item(), so withItem("") should decode to snapshot({}, { item() }).
QByteArray withItem(const QByteArray &extraFields)
{
    return document("[]", R"([{"id":"i1","section":"Files","title":"T","subtitle":"S")" + extraFields + "}]");
}

// Leaves out the required "value" on purpose: a row adds it, gives it a wrong type, or passes
// nothing to see it reported as missing.
QByteArray withMetric(const QByteArray &extraFields)
{
    return document(R"([{"id":"m1","label":"L")" + extraFields + "}]", "[]");
}

// The expected counterpart of document(). Totals and index keep their defaults, as a document
// built there has no totals and the index is not compared.
AppSnapshot snapshot(QList<Metric> metrics, QList<FeedItem> items)
{
    return AppSnapshot { u"Ada"_s, u"Hello"_s, std::move(metrics), std::move(items) };
}

FeedItem item(std::optional<QString> meta = {}, std::optional<QString> badge = {},
              std::optional<bool> unread = {})
{
    return FeedItem { u"i1"_s, u"Files"_s, u"T"_s, u"S"_s, std::move(meta), std::move(badge), unread };
}

// The decoded snapshot's description, or the error, so that a failing row shows either.
QString decoded(const QByteArray &json)
{
    // Only DecodingError becomes text. Anything else that is thrown passes through to the caller.
    try {
        return describe(SnapshotJson::decode(json));
    } catch (const DecodingError &error) {
        return u"error: "_s + error.localizedDescription();
    }
}

QString decodingError(const QByteArray &json)
{
    try {
        SnapshotJson::decode(json);
    } catch (const DecodingError &error) {
        return error.localizedDescription();
    }
    // No expected message reads like this, so a broken document that is accepted fails its row
    // with a readable difference.
    return u"<decoded without error>"_s;
}

} // namespace

class tst_SnapshotJson : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void decodesValidDocuments_data();
    void decodesValidDocuments();
    void rejectsInvalidDocuments_data();
    void rejectsInvalidDocuments();
    void survivesHostileInput_data();
    void survivesHostileInput();
    void reusesNothingFromAnEarlierDocument();
    void decodesOnSeveralThreadsAtOnce();
    void encodesFieldNamesAndLeavesOutAbsentOptionals();
    void roundTrips_data();
    void roundTrips();
    void sectionTotalsAreReadLeniently_data();
    void sectionTotalsAreReadLeniently();
    void indexesEachSectionsItems_data();
    void indexesEachSectionsItems();
    void indexIsNotUsedOnceTheItemsChange();
};

void tst_SnapshotJson::decodesValidDocuments_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<AppSnapshot>("expected");

    // Shows the ways an optional can be given: a missing key and an explicit null both decode to
    // absent, while an unread of false stays a present false.
    QTest::newRow("full document, snake-case owner")
        << QByteArray(R"({
            "owner_name": "Ada Lovelace",
            "headline": "All your files",
            "metrics": [
                {"id": "files", "label": "Files", "value": "248"},
                {"id": "storage", "label": "Storage", "value": "42 GB", "detail": "of 100 GB"},
                {"id": "shared", "label": "Shared", "value": "3", "detail": null}
            ],
            "items": [
                {"id": "a", "section": "Files", "title": "Report.pdf", "subtitle": "2 MB",
                 "meta": "Today", "badge": "New", "unread": true},
                {"id": "b", "section": "Recent", "title": "Notes", "subtitle": "", "unread": false,
                 "meta": null, "badge": null},
                {"id": "c", "section": "Storage", "title": "Bucket", "subtitle": "x", "unread": null}
            ]
        })")
        << AppSnapshot { u"Ada Lovelace"_s,
                         u"All your files"_s,
                         { { u"files"_s, u"Files"_s, u"248"_s, {} },
                           { u"storage"_s, u"Storage"_s, u"42 GB"_s, u"of 100 GB"_s },
                           { u"shared"_s, u"Shared"_s, u"3"_s, {} } },
                         { { u"a"_s, u"Files"_s, u"Report.pdf"_s, u"2 MB"_s, u"Today"_s, u"New"_s, true },
                           { u"b"_s, u"Recent"_s, u"Notes"_s, u""_s, {}, {}, false },
                           { u"c"_s, u"Storage"_s, u"Bucket"_s, u"x"_s, {}, {}, {} } } };

    QTest::newRow("camel-case owner key")
        << QByteArray(R"({"ownerName":"Ada","headline":"Hello","metrics":[],"items":[]})")
        << snapshot({}, {});
    // Conversion folds the capitals and takes the doubled underscore as one word break, which
    // gives ownerName.
    QTest::newRow("owner key in capitals and with doubled underscore")
        << QByteArray(R"({"OWNER__NAME":"Ada","headline":"Hello","metrics":[],"items":[]})")
        << snapshot({}, {});
    // The raw literal leaves the six characters of the escape in the JSON, so the key has to be
    // unescaped before it is converted and matched.
    QTest::newRow("owner key with an escaped underscore")
        << QByteArray(R"({"owner\u005fname":"Ada","headline":"Hello","metrics":[],"items":[]})")
        << snapshot({}, {});
    QTest::newRow("keys in any order, white space around")
        << QByteArray(" \n\t{\"items\":[],\"metrics\":[],\"headline\":\"Hello\",\"owner_name\":\"Ada\"}\r\n ")
        << snapshot({}, {});

    // Unknown keys are skipped whatever they hold. The 23-digit size fits no 64-bit integer, so a
    // skipped number must not be required to fit one.
    QTest::newRow("extra keys at every level, with values of every type")
        << QByteArray(
               R"({"owner_name":"Ada","version":2,"headline":"Hello","server":{"a":[1,{"b":null}],"c":true},
                         "metrics":[{"id":"m1","label":"L","value":"V","color":"red","trend":[1.5e3,-0.25,false]}],
                         "items":[{"id":"i1","section":"Files","title":"T","subtitle":"S","size":12345678901234567890123,
                                   "tags":["x","y"],"created_at":"2024","nested":{"deep":{"deeper":[[[]]]}}}],
                         "trailer":"\u00e9\n"})")
        << snapshot({ { u"m1"_s, u"L"_s, u"V"_s, {} } }, { item() });

    QTest::newRow("empty strings stay present")
        << document(R"([{"id":"","label":"","value":"","detail":""}])",
                    R"([{"id":"","section":"","title":"","subtitle":"","meta":"","badge":""}])")
        << AppSnapshot { u"Ada"_s,
                         u"Hello"_s,
                         { { u""_s, u""_s, u""_s, u""_s } },
                         { { u""_s, u""_s, u""_s, u""_s, u""_s, u""_s, {} } } };

    // The decoder neither merges equal ids nor checks section names: all three items stay, in
    // document order, with their texts untouched.
    QTest::newRow("duplicate ids and unknown sections kept in order")
        << document("[]", R"([{"id":"x","section":"files","title":"1","subtitle":""},
                             {"id":"x","section":"Nowhere","title":"2","subtitle":""},
                             {"id":"x","section":" Files","title":"3","subtitle":""}])")
        << snapshot({},
                    { { u"x"_s, u"files"_s, u"1"_s, u""_s, {}, {}, {} },
                      { u"x"_s, u"Nowhere"_s, u"2"_s, u""_s, {}, {}, {} },
                      { u"x"_s, u" Files"_s, u"3"_s, u""_s, {}, {}, {} } });

    QTest::newRow("non-ASCII text, raw and escaped")
        << QByteArray(R"({"owner_name":"Zoë · 日本","headline":"Zo\u00eb \ud83d\ude00 \"q\" \\ \/ \n\t",)"
                      R"("metrics":[],"items":[]})")
        << AppSnapshot { u"Zoë · 日本"_s, u"Zoë 😀 \"q\" \\ / \n\t"_s, {}, {} };

    {
        // More distinct repeated values than any small cache of recent strings holds, and
        // values too long for one.
        const QString longSection = u"A section name that is far too long to be shared"_s;
        QByteArray items = "[";
        QList<FeedItem> expected;
        for (int i = 0; i < 24; ++i) {
            // Items 5, 11, 17 and 23 get the long name. The others cycle through S0 to S10, and
            // every third item has no badge while the rest use B0 to B9. Item 13, for example, has
            // section S2 and badge B3.
            const QString section = i % 6 == 5 ? longSection : u"S%1"_s.arg(i % 11);
            const std::optional<QString> badge = i % 3 == 0 ? std::optional<QString>() : u"B%1"_s.arg(i % 10);
            items += (i ? "," : "")
                + u"{\"id\":\"%1\",\"section\":\"%2\",\"title\":\"T\",\"subtitle\":\"S\""_s.arg(i)
                      .arg(section)
                      .toUtf8();
            // The key is written only for a present badge, so the JSON and the expected optional
            // agree on what is absent.
            if (badge)
                items += ",\"badge\":\"" + badge->toUtf8() + '"';
            items += '}';
            expected.append(FeedItem { QString::number(i), section, u"T"_s, u"S"_s, {}, badge, {} });
        }
        QTest::newRow("many repeated sections and badges")
            << document("[]", items + "]") << snapshot({}, expected);
    }

    {
        // An escape is found wherever it sits in a string, inside or after its first words.
        QByteArray items = "[";
        QList<FeedItem> expected;
        // The number of letters before the escape runs from 0 to 17, which passes the 8-byte and
        // the 16-byte mark. With 3 letters the JSON holds aaa\"end and the title must be aaa"end.
        for (int at = 0; at <= 17; ++at) {
            const QByteArray before(at, 'a');
            items += QByteArray(at ? "," : "") + R"({"id":"e","section":"Files","title":")" + before
                + R"(\"end","subtitle":"S"})";
            expected.append(FeedItem {
                u"e"_s, u"Files"_s, QString::fromLatin1(before) + u"\"end"_s, u"S"_s, {}, {}, {} });
        }
        QTest::newRow("an escape at every position of a string")
            << document("[]", items + "]") << snapshot({}, expected);
    }

    // Two spellings of the owner key fill the same field. The second metrics array replaces the
    // first one instead of adding to it, so the metric "gone" must not appear.
    QTest::newRow("a key given twice: the last one wins")
        << QByteArray(R"({"owner_name":"First","headline":"Hello","ownerName":"Ada",)"
                      R"("metrics":[{"id":"gone","label":"L","value":"V"}],"items":[],"metrics":[]})")
        << snapshot({}, {});
    // A null is not just skipped: it resets the field, so "New" from the earlier key must not
    // remain.
    QTest::newRow("optional key given twice: a later null clears it")
        << withItem(R"(,"badge":"New","badge":null)") << snapshot({}, { item() });
}

void tst_SnapshotJson::decodesValidDocuments()
{
    QFETCH(QByteArray, json);
    QFETCH(AppSnapshot, expected);

    // Both sides are text, so an unexpected decoding error is printed here as the actual value.
    QCOMPARE(decoded(json), describe(expected));
}

void tst_SnapshotJson::rejectsInvalidDocuments_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("message");

    // Required keys at the top level.
    QTest::newRow("owner missing") << QByteArray(R"({"headline":"Hello","metrics":[],"items":[]})")
                                   << u"ownerName is missing"_s;
    // Without an inner underscore a key is compared as it stands, so the capital O keeps it from
    // matching. It counts as an unknown key, and the owner is then reported as missing.
    QTest::newRow("owner key in another case matches nothing")
        << QByteArray(R"({"OwnerName":"Ada","headline":"Hello","metrics":[],"items":[]})")
        << u"ownerName is missing"_s;
    // Underscores at the edges survive the conversion, so the key becomes ownerName_ and matches
    // no field.
    QTest::newRow("owner key with a trailing underscore matches nothing")
        << QByteArray(R"({"owner_name_":"Ada","headline":"Hello","metrics":[],"items":[]})")
        << u"ownerName is missing"_s;
    // For a required field null is a value of the wrong type, not a missing key, so the message
    // differs from "is missing". For an optional field null means absent.
    QTest::newRow("headline null") << QByteArray(
        R"({"owner_name":"Ada","headline":null,"metrics":[],"items":[]})")
                                   << u"headline: expected a string, found null"_s;
    QTest::newRow("headline a number")
        << QByteArray(R"({"owner_name":"Ada","headline":7,"metrics":[],"items":[]})")
        << u"headline: expected a string, found a number"_s;
    QTest::newRow("metrics missing") << QByteArray(R"({"owner_name":"Ada","headline":"Hello","items":[]})")
                                     << u"metrics is missing"_s;
    QTest::newRow("items missing") << QByteArray(R"({"owner_name":"Ada","headline":"Hello","metrics":[]})")
                                   << u"items is missing"_s;
    QTest::newRow("metrics an object")
        << document("{}", "[]") << u"metrics: expected an array, found an object"_s;
    QTest::newRow("items null") << document("[]", "null") << u"items: expected an array, found null"_s;

    // Metrics.
    QTest::newRow("metric value a number")
        << withMetric(R"(,"value":248)") << u"metrics[0].value: expected a string, found a number"_s;
    QTest::newRow("metric value missing") << withMetric("") << u"metrics[0].value is missing"_s;
    QTest::newRow("metric detail a boolean") << withMetric(R"(,"value":"V","detail":false)")
                                             << u"metrics[0].detail: expected a string, found a boolean"_s;
    QTest::newRow("metric not an object")
        << document(R"(["m1"])", "[]") << u"metrics[0]: expected an object, found a string"_s;

    // Items.
    QTest::newRow("unread a string") << withItem(R"(,"unread":"true")")
                                     << u"items[0].unread: expected a boolean, found a string"_s;
    // There is no conversion between types: 1 is not read as true, just as the text "true" is not.
    QTest::newRow("unread a number") << withItem(R"(,"unread":1)")
                                     << u"items[0].unread: expected a boolean, found a number"_s;
    QTest::newRow("meta a number") << withItem(R"(,"meta":3)")
                                   << u"items[0].meta: expected a string, found a number"_s;
    QTest::newRow("badge an array") << withItem(R"(,"badge":["New"])")
                                    << u"items[0].badge: expected a string, found an array"_s;
    QTest::newRow("section null") << document("[]",
                                              R"([{"id":"i1","section":null,"title":"T","subtitle":"S"}])")
                                  << u"items[0].section: expected a string, found null"_s;
    QTest::newRow("subtitle missing") << document("[]", R"([{"id":"i1","section":"Files","title":"T"}])")
                                      << u"items[0].subtitle is missing"_s;
    // Positions in a path count from 0. Three good items come first, one of them with a valid
    // unread, so the bad one is items[3].
    QTest::newRow("one bad element among good ones")
        << document("[]", R"([{"id":"a","section":"Files","title":"T","subtitle":"S"},
                             {"id":"b","section":"Files","title":"T","subtitle":"S","unread":true},
                             {"id":"c","section":"Files","title":"T","subtitle":"S"},
                             {"id":"d","section":"Files","title":"T","subtitle":"S","unread":"no"}])")
        << u"items[3].unread: expected a boolean, found a string"_s;
    // The last value wins only among values of the right type. The first one is checked when it is
    // read, so the valid true after it does not rescue the document.
    QTest::newRow("a duplicate key is checked too")
        << withItem(R"(,"unread":"x","unread":true)")
        << u"items[0].unread: expected a boolean, found a string"_s;

    // Not an object at the top level.
    QTest::newRow("top-level array") << QByteArray("[1,2]")
                                     << u"expected an object at the top level, found an array"_s;
    QTest::newRow("top-level string")
        << QByteArray(R"("snapshot")") << u"expected an object at the top level, found a string"_s;
    QTest::newRow("top-level null") << QByteArray("null")
                                    << u"expected an object at the top level, found null"_s;

    // Not JSON at all.
    QTest::newRow("empty body") << QByteArray() << u"the document is empty"_s;
    QTest::newRow("only white space") << QByteArray(" \n ") << u"the document is empty"_s;
    QTest::newRow("an HTML page")
        << QByteArray("<html><body>Hi</body></html>")
        << u"the document is not valid JSON (it does not begin with a JSON value)"_s;
    // Chopping one byte removes the closing brace of the top-level object and nothing else.
    QTest::newRow("truncated")
        << document("[]", "[]").chopped(1)
        << u"the document is not valid JSON (it ends before every array and object is closed)"_s;
    // The 17 bytes kept are {"owner_name":"Ad, so the text ends inside the owner's value. The open
    // string is reported, not the open object.
    QTest::newRow("truncated inside a string")
        << document("[]", "[]").left(17) << u"the document is not valid JSON (a string is not closed)"_s;
    QTest::newRow("trailing garbage") << document("[]", "[]")
            + " x" << u"the document is not valid JSON (something follows the top-level value)"_s;
    QTest::newRow("a second document")
        << document("[]", "[]") + document("[]", "[]")
        << u"the document is not valid JSON (something follows the top-level value)"_s;
    QTest::newRow("missing comma")
        << QByteArray(R"({"owner_name":"Ada" "headline":"Hello","metrics":[],"items":[]})")
        << u"the document is not valid JSON (a comma, colon, key, bracket or brace is missing or misplaced)"_s;
    // The comma lands after the items array, so the document ends in [],} with no key following
    // the comma.
    QTest::newRow("trailing comma in an object")
        << document("[]", "[],")
        << u"the document is not valid JSON (a comma, colon, key, bracket or brace is missing or misplaced)"_s;
    // The byte 0xFF occurs nowhere in valid UTF-8.
    QTest::newRow("invalid UTF-8 in a value")
        << QByteArray("{\"owner_name\":\"Ad\xff\",\"headline\":\"Hello\",\"metrics\":[],\"items\":[]}")
        << u"the document is not valid UTF-8"_s;
    // C0 AF spells a slash in two bytes where UTF-8 allows only one. The key matches no field, yet
    // its bytes are checked all the same.
    QTest::newRow("overlong UTF-8 in an unknown key")
        << QByteArray("{\"\xc0\xaf\":1}") << u"the document is not valid UTF-8"_s;
    QTest::newRow("lone high surrogate escape")
        << withItem(R"(,"meta":"\ud800")")
        << u"the document is not valid JSON (a string has an invalid escape sequence)"_s;
    // An escape takes exactly four hex digits, dc00 here; the b after it is an ordinary letter. A
    // low half without a high half before it stands for no character.
    QTest::newRow("lone low surrogate escape")
        << withItem(R"(,"meta":"a\udc00b")")
        << u"the document is not valid JSON (a string has an invalid escape sequence)"_s;
    QTest::newRow("high surrogate followed by a plain escape")
        << withItem(R"(,"meta":"\ud800\u0041")")
        << u"the document is not valid JSON (a string has an invalid escape sequence)"_s;
    QTest::newRow("raw control character in a string")
        << QByteArray("{\"owner_name\":\"A\nda\",\"headline\":\"Hello\",\"metrics\":[],\"items\":[]}")
        << u"the document is not valid JSON (a string contains an unescaped control character)"_s;
    // The NUL is appended as a single char because a QByteArray made from a literal ends at the
    // first NUL.
    QTest::newRow("NUL byte in a string")
        << QByteArray(R"({"owner_name":"A)") + '\0'
            + QByteArray(R"(da","headline":"Hello","metrics":[],"items":[]})")
        << u"the document is not valid JSON (a string contains an unescaped control character)"_s;

    // Unknown values are skipped, but they must be valid JSON all the same.
    QTest::newRow("malformed literal in an unknown value")
        << withItem(R"(,"extra":[1,{"a":nul}])")
        << u"the document is not valid JSON (a value is not a string, number, object, array, true, false or null)"_s;
    QTest::newRow("trailing comma in an unknown array")
        << withItem(R"(,"extra":[1,])")
        << u"the document is not valid JSON (a comma, colon, key, bracket or brace is missing or misplaced)"_s;
    // JSON allows no leading zero, with or without a minus sign, and a skipped number is held to
    // that too.
    QTest::newRow("malformed number in an unknown value")
        << withItem(R"(,"extra":-01)") << u"the document is not valid JSON (a number is malformed)"_s;
    QTest::newRow("bad escape in an unknown key")
        << withItem(R"(,"ex\qtra":1)")
        << u"the document is not valid JSON (a string has an invalid escape sequence)"_s;
    // The number given for the owner would be a shape error, but a text that is not JSON comes
    // first: the message is about the unclosed array and object, not about owner_name.
    QTest::newRow("broken JSON after a shape error")
        << QByteArray(R"({"owner_name":5,"headline":"Hello","metrics":[],"items":[)")
        << u"the document is not valid JSON (it ends before every array and object is closed)"_s;
    // Lenient about its shape, but the text must still be JSON.
    QTest::newRow("section total that is not a JSON number")
        << QByteArray(
               R"({"owner_name":"Ada","headline":"Hello","metrics":[],"items":[],"sectionTotals":{"Files":01}})")
        << u"the document is not valid JSON (a number is malformed)"_s;
    // The same precedence at the top level: closed, [1,2] is refused for being an array, but
    // unclosed it is refused for its syntax.
    QTest::newRow("top-level array that is not closed")
        << QByteArray("[1,2")
        << u"the document is not valid JSON (it ends before every array and object is closed)"_s;
}

void tst_SnapshotJson::rejectsInvalidDocuments()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, message);

    QCOMPARE(decodingError(json), message);
}

void tst_SnapshotJson::survivesHostileInput_data()
{
    // An empty message marks a row that must decode, to the single plain item; any other text is
    // the error expected.
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("message");

    constexpr qsizetype tenMegabytes = 10 * 1024 * 1024;
    const QString tooDeep = u"the document is not valid JSON (it is nested too deeply)"_s;
    // No bracket is closed, yet the message is about depth. The limit therefore has to be reported
    // ahead of the unclosed arrays.
    QTest::newRow("10 MB of opening brackets") << QByteArray(tenMegabytes, '[') << tooDeep;
    QTest::newRow("10 MB of opening brackets in an unknown value")
        << QByteArray(R"({"x":)") + QByteArray(tenMegabytes, '[') << tooDeep;
    // These brackets balance and the syntax is correct, so nothing but the depth limit can refuse
    // them. The limit holds inside skipped values as well.
    QTest::newRow("closed nesting beyond the limit in an unknown value")
        << withItem(",\"x\":" + QByteArray(100000, '[') + QByteArray(100000, ']')) << tooDeep;
    QTest::newRow("10 MB of NUL bytes")
        << QByteArray(tenMegabytes, '\0')
        << u"the document is not valid JSON (it does not begin with a JSON value)"_s;
    // Skipped numbers have to be well formed but need not fit a type, so neither the huge exponent
    // nor the 100000 digits may cause an error.
    QTest::newRow("a number far beyond double range in an unknown value")
        << withItem(",\"x\":1e999999999," + QByteArray("\"y\":-") + QByteArray(100000, '9')) << QString();
}

void tst_SnapshotJson::survivesHostileInput()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, message);

    if (message.isEmpty())
        QCOMPARE(decoded(json), describe(snapshot({}, { item() })));
    else
        QCOMPARE(decodingError(json), message);
}

void tst_SnapshotJson::reusesNothingFromAnEarlierDocument()
{
    // Buffers are kept between decodes on a thread; a shorter document must not be read
    // together with what is left of a longer one.
    QList<FeedItem> items(5000, item(u"Today"_s, u"New"_s, true));
    // The large document comes first so that the thread's buffers have held far more than each
    // later input fills.
    const QByteArray large = SnapshotJson::encode(snapshot({}, items));
    QCOMPARE(decoded(large), describe(snapshot({}, items)));

    // Which error the cut causes depends on where the middle falls, so only the first 33
    // characters are compared, up to and including the space after "valid".
    QCOMPARE(decoded(large.left(large.size() / 2)).left(33), u"error: the document is not valid "_s);
    // One byte leaves just the opening brace. Were the old text still read behind it, the message
    // would be a different one.
    QCOMPARE(decoded(large.left(1)),
             u"error: the document is not valid JSON (it ends before every array and object is closed)"_s);
    QCOMPARE(decoded(QByteArray()), u"error: the document is empty"_s);
    QCOMPARE(decoded(document("[]", "[]")), describe(snapshot({}, {})));
}

void tst_SnapshotJson::decodesOnSeveralThreadsAtOnce()
{
    QList<QByteArray> inputs;
    QList<QString> expected;
    for (int t = 0; t < 4; ++t) {
        // Each input has its own size, from 2000 to 8000 items, and the thread's number as every
        // item's meta, so data mixed up between threads would show in the description.
        const AppSnapshot value = snapshot({}, QList<FeedItem>(2000 * (t + 1), item(QString::number(t))));
        inputs.append(SnapshotJson::encode(value));
        expected.append(describe(value));
    }
    // Given its full size before a thread starts, so each thread writes only its own element and
    // the list never grows under the others.
    QList<QString> results(inputs.size());
    {
        // A std::jthread joins when it is destroyed. Closing this block therefore waits for all
        // the threads, and the comparison after it sees finished results.
        std::vector<std::jthread> threads;
        for (qsizetype t = 0; t < inputs.size(); ++t) {
            // t is captured by value because the loop goes on changing it while the threads run.
            threads.emplace_back([&inputs, &results, t] {
                // A stored result ends the loop, so the first error is kept and not overwritten by
                // a later round. Without an error the outcome of round 4, the fifth, is stored.
                for (int round = 0; round < 5 && results[t].isEmpty(); ++round) {
                    const QString outcome = decoded(inputs.at(t));
                    // A successful description begins with "ownerName=", so this prefix can only
                    // come from a decoding error.
                    if (round == 4 || outcome.startsWith(u"error"_s))
                        results[t] = outcome;
                }
            });
        }
    }
    QCOMPARE(results, expected);
}

void tst_SnapshotJson::encodesFieldNamesAndLeavesOutAbsentOptionals()
{
    // Metric n and item b carry empty but present strings, and b has an unread of false. All of
    // these must be written; only what is absent is left out.
    const AppSnapshot value { u"Ada"_s,
                              u"Hi"_s,
                              { { u"m"_s, u"L"_s, u"1"_s, {} }, { u"n"_s, u"L"_s, u"2"_s, u""_s } },
                              { { u"a"_s, u"Files"_s, u"T"_s, u"S"_s, {}, {}, {} },
                                { u"b"_s, u"Files"_s, u"T"_s, u"S"_s, u""_s, u"B"_s, false } } };

    // Compared byte for byte, so the order of the keys counts too. The owner is written as
    // ownerName, although the reader also takes owner_name.
    QCOMPARE(
        SnapshotJson::encode(value),
        QByteArray(
            R"({"ownerName":"Ada","headline":"Hi",)"
            R"("metrics":[{"id":"m","label":"L","value":"1"},{"id":"n","label":"L","value":"2","detail":""}],)"
            R"("items":[{"id":"a","section":"Files","title":"T","subtitle":"S"},)"
            R"({"id":"b","section":"Files","title":"T","subtitle":"S","meta":"","badge":"B","unread":false}]})"));

    // The output above ends right after the items, since empty totals write no key at all. With
    // totals set, the key comes last in the object.
    AppSnapshot cut = value;
    cut.sectionTotals = { { u"Files"_s, 357 }, { u"Recent"_s, 12 } };
    QVERIFY2(SnapshotJson::encode(cut).endsWith(R"(,"sectionTotals":{"Files":357,"Recent":12}})"),
             SnapshotJson::encode(cut).constData());
}

void tst_SnapshotJson::roundTrips_data()
{
    QTest::addColumn<AppSnapshot>("value");

    QTest::newRow("empty") << AppSnapshot::empty();
    QTest::newRow("every optional present")
        << AppSnapshot { u"Ada"_s,
                         u"Hello"_s,
                         { { u"m"_s, u"Storage"_s, u"42 GB"_s, u"of 100 GB"_s } },
                         { { u"a"_s, u"Files"_s, u"Report.pdf"_s, u"2 MB"_s, u"Today"_s, u"New"_s, true } } };
    // Covers the characters JSON must escape, and the edges of the UTF-8 lengths: U+007F is the
    // last one-byte character, U+0080 and U+07FF bound the two-byte ones, U+0800 and U+FFFF the
    // three-byte ones, and the emoji takes four.
    QTest::newRow("characters that need escaping") << AppSnapshot {
        u"quote \" backslash \\ slash /"_s,
        u"controls \n\r\t\b\f \u0001 \u001f end"_s,
        {},
        { { u"Zoë · 日本 😀"_s, u"Files"_s, u"\u007f\u0080\u07ff\u0800\uffff"_s, u""_s, {}, {}, false } }
    };
}

void tst_SnapshotJson::roundTrips()
{
    QFETCH(AppSnapshot, value);

    QCOMPARE(decoded(SnapshotJson::encode(value)), describe(value));
}

void tst_SnapshotJson::sectionTotalsAreReadLeniently_data()
{
    // totals is raw text placed after the items array, with its own comma. expected holds the
    // lines that describe() must add for it, and ignored the note that the decoder must leave.
    QTest::addColumn<QByteArray>("totals");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("ignored");

    // Older servers send none.
    QTest::newRow("absent") << QByteArray() << QString() << QString();
    QTest::newRow("one cut section") << QByteArray(R"(,"sectionTotals":{"Files":357})")
                                     << u"total \"Files\"=357\n"_s << QString();
    // The totals are listed in key order, not in document order, so Files comes before Shared.
    QTest::newRow("snake-case key, several sections")
        << QByteArray(R"(,"section_totals":{"Shared":12,"Files":250})")
        << u"total \"Files\"=250\ntotal \"Shared\"=12\n"_s << QString();
    QTest::newRow("nothing was cut") << QByteArray(R"(,"sectionTotals":{})") << QString() << QString();
    // A null gives no totals, like a missing key, but it leaves a note, which a missing key does
    // not.
    QTest::newRow("null") << QByteArray(R"(,"sectionTotals":null)") << QString()
                          << u"sectionTotals ignored: expected an object, found null"_s;
    // This is 2^63 - 1, the largest signed 64-bit number. The row "past the largest count" is one
    // higher and must be refused, not wrapped or rounded.
    QTest::newRow("the largest count") << QByteArray(R"(,"sectionTotals":{"Files":9223372036854775807})")
                                       << u"total \"Files\"=9223372036854775807\n"_s << QString();

    // What a server of another make might send: the snapshot stands, the totals are dropped.
    QTest::newRow("an array") << QByteArray(R"(,"sectionTotals":[["Files",250]])") << QString()
                              << u"sectionTotals ignored: expected an object, found an array"_s;
    const QString notWhole
        = u"sectionTotals ignored: sectionTotals.Files: expected a whole number of items"_s;
    QTest::newRow("a count as text") << QByteArray(R"(,"sectionTotals":{"Files":"250"})") << QString()
                                     << notWhole;
    QTest::newRow("a negative count")
        << QByteArray(R"(,"sectionTotals":{"Files":-1})") << QString() << notWhole;
    QTest::newRow("a fraction") << QByteArray(R"(,"sectionTotals":{"Files":2.5})") << QString() << notWhole;
    // 1e3 equals 1000, but a count must be written as plain digits.
    QTest::newRow("an exponent") << QByteArray(R"(,"sectionTotals":{"Files":1e3})") << QString() << notWhole;
    QTest::newRow("past the largest count")
        << QByteArray(R"(,"sectionTotals":{"Files":9223372036854775808})") << QString() << notWhole;
    // Shared and Recent are fine by themselves, yet they are dropped with Files: the totals are
    // taken whole or not at all.
    QTest::newRow("one bad count drops them all")
        << QByteArray(R"(,"sectionTotals":{"Shared":3,"Files":{"n":250},"Recent":7})") << QString()
        << notWhole;
}

void tst_SnapshotJson::sectionTotalsAreReadLeniently()
{
    QFETCH(QByteArray, totals);
    QFETCH(QString, expected);
    QFETCH(QString, ignored);

    const QByteArray json = R"({"owner_name":"Ada","headline":"Hello","metrics":[],"items":[)"
                            R"({"id":"i1","section":"Files","title":"T","subtitle":"S"}])"
        + totals + "}";
    QStringList notes;
    // Declared outside the try block so that it can be compared after it. QFAIL returns from the
    // test, so nothing below runs after an error.
    AppSnapshot snapshot;
    try {
        snapshot = SnapshotJson::decodeInPlace(json, 0, &notes);
    } catch (const DecodingError &error) {
        QFAIL(qPrintable(error.localizedDescription()));
    }
    // describe() prints the totals last, so the expected lines can simply be added to the
    // description of the same snapshot without totals.
    QCOMPARE(describe(snapshot), describe(AppSnapshot { u"Ada"_s, u"Hello"_s, {}, { item() } }) + expected);
    QCOMPARE(notes.join(u'\n'), ignored);

    // The app's own encoding reads back the same.
    QCOMPARE(describe(SnapshotJson::decode(SnapshotJson::encode(snapshot))), describe(snapshot));
}

namespace {

// Gives the items the ids i0, i1 and so on. The section texts are inserted unescaped, so they must
// be valid inside a JSON string.
QByteArray itemsIn(const QList<QByteArray> &sections)
{
    QByteArray items = "[";
    for (qsizetype i = 0; i < sections.size(); ++i) {
        if (i > 0)
            items += ',';
        items += R"({"id":"i)" + QByteArray::number(i) + R"(","section":")" + sections[i]
            + R"(","title":"T","subtitle":"S"})";
    }
    return items + "]";
}

// What a reader of every item finds: the positions of `section`'s items.
QList<qint32> scannedRows(const AppSnapshot &snapshot, AppSection section)
{
    // Positions are narrowed to qint32 to match what rowsOf() returns, so the two lists can be
    // compared directly.
    QList<qint32> rows;
    for (qsizetype i = 0; i < snapshot.items.size(); ++i)
        if (snapshot.items[i].section == section.rawValue())
            rows.append(qint32(i));
    return rows;
}

} // namespace

void tst_SnapshotJson::indexesEachSectionsItems_data()
{
    QTest::addColumn<QByteArray>("json");

    // Files should be found at rows 0, 2 and 5, and each of the other sections at a single row.
    QTest::newRow("mixed") << document("[]",
                                       itemsIn({ "Files", "Shared", "Files", "Recent", "Storage", "Files" }));
    // With no items, each section must still get an answer, namely an empty list.
    QTest::newRow("no items") << document("[]", "[]");
    QTest::newRow("one section only") << document("[]", itemsIn({ "Shared", "Shared", "Shared" }));
    // Near misses are no section (a case differs, a space); an escape that spells the name is it.
    QTest::newRow("near misses") << document("[]",
                                             itemsIn({ "files", "Files ", "Fil\u0065s", "Other", "Files" }));
    // The last of a repeated key is kept, and the index describes that one.
    QTest::newRow("items given twice") << QByteArray(
        R"({"owner_name":"Ada","headline":"Hello","metrics":[],"items":)"
        + itemsIn({ "Files", "Files", "Files" }) + R"(,"items":)" + itemsIn({ "Recent", "Files" }) + "}");
}

void tst_SnapshotJson::indexesEachSectionsItems()
{
    QFETCH(QByteArray, json);
    const AppSnapshot snapshot = SnapshotJson::decode(json);
    for (const AppSection section : AppSection::allCases()) {
        const std::optional<QList<qint32>> rows
            = snapshot.sectionIndex.rowsOf(snapshot.items, section.rawValue());
        // An empty optional means that the index cannot answer, which is not the same as a section
        // without items. After decoding, it must answer for every section.
        QVERIFY2(rows, qPrintable(section.rawValue()));
        QCOMPARE(*rows, scannedRows(snapshot, section));
    }
    // Only the sections of AppSection are indexed. In the "near misses" row an item does carry
    // "Other", and still there is no answer for it.
    QVERIFY(!snapshot.sectionIndex.rowsOf(snapshot.items, u"Other"));
}

void tst_SnapshotJson::indexIsNotUsedOnceTheItemsChange()
{
    // rowsOf() is given the item list along with the section name and answers only if that list is
    // the one the index was built for. The steps below change, extend or replace the list and
    // expect no answer.
    const AppSnapshot decoded = SnapshotJson::decode(document("[]", itemsIn({ "Files", "Shared", "Files" })));
    const QList<qint32> files { 0, 2 };
    QCOMPARE(decoded.sectionIndex.rowsOf(decoded.items, u"Files"), files);

    // A copy shares the items, and the index still describes them.
    AppSnapshot edited = decoded;
    // Copying a snapshot copies no items: QList shares its storage until one side writes, so the
    // index still fits the copy.
    QCOMPARE(edited.sectionIndex.rowsOf(edited.items, u"Files"), files);
    // An item moved to another section: the index would show it in the wrong one.
    edited.items[2].section = u"Shared"_s;
    // The write above gave the edited copy a list of its own. Rows 0 and 2 would now be wrong, as
    // row 2 belongs to Shared.
    QVERIFY(!edited.sectionIndex.rowsOf(edited.items, u"Files"));
    // The original kept its storage, so editing the copy must not have disabled its index.
    QCOMPARE(decoded.sectionIndex.rowsOf(decoded.items, u"Files"), files);

    AppSnapshot appended = decoded;
    appended.items.append(appended.items.first());
    // Rows 0 and 2 are still right here, but the new row 3 is a Files item too, so the old answer
    // would be incomplete.
    QVERIFY(!appended.sectionIndex.rowsOf(appended.items, u"Files"));

    // Items of another snapshot are never described by this one's index.
    const AppSnapshot other = SnapshotJson::decode(document("[]", itemsIn({ "Files", "Shared", "Files" })));
    // The contents are equal down to the ids, so comparing values would accept this list. The
    // index goes by which list it was built for.
    QVERIFY(!decoded.sectionIndex.rowsOf(other.items, u"Files"));

    // The index is derived: a snapshot built by hand with the same values is equal.
    AppSnapshot byHand { decoded.ownerName, decoded.headline, decoded.metrics, {} };
    // Copies the items one by one so that the new list does not share storage with the decoded
    // one. The optionals can stay empty because itemsIn() writes none.
    for (const FeedItem &item : decoded.items)
        byHand.items.append(FeedItem { item.id, item.section, item.title, item.subtitle, {}, {}, {} });
    QVERIFY(!byHand.sectionIndex.rowsOf(byHand.items, u"Files"));
    // Equality has to leave the index out: this snapshot has none that answers, and it must still
    // equal the decoded one.
    QVERIFY(byHand == decoded);
}

QTEST_APPLESS_MAIN(tst_SnapshotJson)
#include "tst_snapshotjson.moc"
