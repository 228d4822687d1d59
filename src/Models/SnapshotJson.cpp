/*
 * Converts snapshots from and to JSON. Decoding runs through JsonReader, whose callback hands the
 * top-level object to readSnapshot(); that fills metrics and items in place, collects each item's
 * row for the section index as it goes, and checks for required keys once all fields are read.
 * Only the section totals are lenient: their problems become notes, which reach the caller after
 * the whole document has been accepted. Encoding appends straight to one byte array, with
 * appendString() doing the escaping and the UTF-8 conversion.
 */
#include "SnapshotJson.h"

#include "AppSection.h"
#include "JsonReader.h"
#include "SectionIndex.h"
#include "StringInterner.h"

#include <QChar>

#include <optional>
#include <string_view>

using namespace Qt::StringLiterals;
using namespace std::string_view_literals;

namespace {

// Fills a record already in its list, so a large list is written once rather than moved into.
void readMetric(JsonValue &object, Metric &metric)
{
    // Presence is tracked by flags because an empty text is a value too: testing metric.id for
    // emptiness would report a key that was there as missing.
    bool hasId = false;
    bool hasLabel = false;
    bool hasValue = false;
    object.forEachField([&](std::string_view key, JsonValue &value) {
        if (key == "id"sv) {
            metric.id = value.string();
            hasId = true;
        } else if (key == "label"sv) {
            metric.label = value.string();
            hasLabel = true;
        } else if (key == "value"sv) {
            metric.value = value.string();
            hasValue = true;
        } else if (key == "detail"sv) {
            metric.detail = value.optionalString();
        } else {
            // False tells the reader that the key is not one of ours; such keys are ignored, not
            // rejected.
            return false;
        }
        return true;
    });
    if (!hasId)
        object.failMissing("id");
    if (!hasLabel)
        object.failMissing("label");
    if (!hasValue)
        object.failMissing("value");
}

// The two interners belong to the caller and outlive the item, so texts are shared across the
// whole list. Ids, titles and subtitles are read without one, as they seldom repeat.
void readItem(JsonValue &object, FeedItem &item, StringInterner &sections, StringInterner &shortTexts)
{
    bool hasId = false;
    bool hasSection = false;
    bool hasTitle = false;
    bool hasSubtitle = false;
    object.forEachField([&](std::string_view key, JsonValue &value) {
        if (key == "id"sv) {
            item.id = value.string();
            hasId = true;
        } else if (key == "section"sv) {
            item.section = value.string(&sections);
            hasSection = true;
        } else if (key == "title"sv) {
            item.title = value.string();
            hasTitle = true;
        } else if (key == "subtitle"sv) {
            item.subtitle = value.string();
            hasSubtitle = true;
        } else if (key == "meta"sv) {
            item.meta = value.optionalString(&shortTexts);
        } else if (key == "badge"sv) {
            item.badge = value.optionalString(&shortTexts);
        } else if (key == "unread"sv) {
            // Stays an optional, so that a missing key and an explicit false remain different and
            // encode() can write each back as it was.
            item.unread = value.optionalBool();
        } else {
            return false;
        }
        return true;
    });
    if (!hasId)
        object.failMissing("id");
    if (!hasSection)
        object.failMissing("section");
    if (!hasTitle)
        object.failMissing("title");
    if (!hasSubtitle)
        object.failMissing("subtitle");
}

// Lenient, unlike every other key: what is wrong is said in `ignored` and nothing is kept.
void readSectionTotals(JsonValue &value, QMap<QString, qint64> &totals, QStringList *ignored)
{
    // Cleared before the type is checked, so that with a repeated key the last one decides even
    // when it is malformed: the totals of an earlier valid one do not survive it.
    totals.clear();
    const auto ignore = [&](const QString &why) {
        if (ignored)
            ignored->append(u"%1 ignored: %2"_s.arg(value.path(), why));
    };
    if (value.jsonType() != simdjson::ondemand::json_type::object) {
        ignore(u"expected an object, found %1"_s.arg(JsonValue::typeName(value.jsonType())));
        // Nothing below reads the value on this path, so it is passed over explicitly before the
        // remaining keys are read.
        value.skip();
        return;
    }
    QString problem;
    value.forEachField([&](std::string_view key, JsonValue &count) {
        const std::optional<qint64> number = count.wholeNumber();
        // Only the first bad count is described. Good counts after it are still inserted, but the
        // check after the loop drops them all, so the totals are kept whole or not at all.
        if (!number && problem.isEmpty())
            problem = u"%1: expected a whole number of items"_s.arg(count.path());
        else if (number)
            totals.insert(QString::fromUtf8(key.data(), qsizetype(key.size())), *number);
        return true;
    });
    if (!problem.isEmpty()) {
        totals.clear();
        ignore(problem);
    }
}

// The sections the index covers. A listed section without items gets an empty row list, while one
// that is not listed makes SectionIndex::rowsOf() return nothing, so callers can tell the two
// apart.
QList<QString> sectionNames()
{
    QList<QString> names;
    for (const AppSection section : AppSection::allCases())
        names.append(section.rawValue());
    return names;
}

AppSnapshot readSnapshot(JsonValue &object, QStringList *ignored)
{
    AppSnapshot snapshot;
    // Sections have an interner of their own because a slot keeps just its last text: a badge
    // landing in the same slot would push a section name out, and SectionIndex::Builder::add()
    // recognises a repeated section quickly by its string's address.
    StringInterner sections;
    // Badges and meta texts (a date, "Yesterday") repeat across items.
    StringInterner shortTexts;
    std::optional<SectionIndex::Builder> sectionRows;
    bool hasOwnerName = false;
    bool hasHeadline = false;
    bool hasMetrics = false;
    bool hasItems = false;
    // A key given twice is read both times and the last one is kept; each occurrence must
    // still have the right type.
    object.forEachField([&](std::string_view key, JsonValue &value) {
        if (key == "ownerName"sv) {
            snapshot.ownerName = value.string();
            hasOwnerName = true;
        } else if (key == "headline"sv) {
            snapshot.headline = value.string();
            hasHeadline = true;
        } else if (key == "metrics"sv) {
            // A repeated key replaces the earlier list instead of adding to it.
            snapshot.metrics.clear();
            value.forEachElement(
                [&](qsizetype count) { snapshot.metrics.reserve(count); },
                [&](JsonValue &element) { readMetric(element, snapshot.metrics.emplaceBack()); });
            hasMetrics = true;
        } else if (key == "items"sv) {
            snapshot.items.clear();
            // A new builder for each occurrence of the key: rows collected for an earlier list
            // would point into items that have just been cleared.
            sectionRows.emplace(sectionNames());
            value.forEachElement([&](qsizetype count) { snapshot.items.reserve(count); },
                                 [&](JsonValue &element) {
                                     // The reference holds only until the list next grows, so the
                                     // item is finished with before the next element is added. It
                                     // already counts in size(), hence the minus one: the third
                                     // item gets row 2.
                                     FeedItem &item = snapshot.items.emplaceBack();
                                     readItem(element, item, sections, shortTexts);
                                     sectionRows->add(item.section, qint32(snapshot.items.size() - 1));
                                 });
            hasItems = true;
        } else if (key == std::string_view(SnapshotJson::sectionTotalsKey)) {
            readSectionTotals(value, snapshot.sectionTotals, ignored);
        } else {
            return false;
        }
        return true;
    });
    if (!hasOwnerName)
        object.failMissing("ownerName");
    if (!hasHeadline)
        object.failMissing("headline");
    if (!hasMetrics)
        object.failMissing("metrics");
    if (!hasItems)
        object.failMissing("items");
    // Must stay after the hasItems check, since without an items key there is no builder. It must
    // also come after the last change to the items: the index keeps a share of the list, and a
    // later edit would detach from it and make the index unusable.
    snapshot.sectionIndex = sectionRows->build(snapshot.items);
    return snapshot;
}

// Appends `text` as a JSON string: UTF-8, with quotes, backslashes and control characters
// escaped. A lone surrogate, which UTF-8 cannot carry, becomes U+FFFD.
void appendString(QByteArray &json, const QString &text)
{
    static constexpr char hex[] = "0123456789abcdef";
    const QChar *chars = text.constData();
    const qsizetype size = text.size();
    // Room for the worst case (six bytes for an escaped control character), written through a
    // pointer and trimmed at the end: appending byte by byte costs more than the encoding.
    const qsizetype start = json.size();
    // Two bytes for the quotes and six for each UTF-16 unit, so five units reserve 32 bytes.
    // Unescaped text needs less: at most three bytes for a single unit and four for a surrogate
    // pair. The array must not be resized again while `out` points into it.
    json.resize(start + 2 + size * 6);
    char *out = json.data() + start;
    *out++ = '"';
    for (qsizetype i = 0; i < size; ++i) {
        char32_t code = chars[i].unicode();
        if (code < 0x80) {
            if (code >= 0x20 && code != '"' && code != '\\') {
                *out++ = char(code);
                continue;
            }
            *out++ = '\\';
            switch (code) {
            case '"':
            case '\\':
                *out++ = char(code);
                break;
            case '\n':
                *out++ = 'n';
                break;
            case '\r':
                *out++ = 'r';
                break;
            case '\t':
                *out++ = 't';
                break;
            case '\b':
                *out++ = 'b';
                break;
            case '\f':
                *out++ = 'f';
                break;
            default:
                *out++ = 'u';
                *out++ = '0';
                *out++ = '0';
                *out++ = hex[code >> 4];
                *out++ = hex[code & 0xf];
                break;
            }
            continue;
        }
        // A valid pair becomes one code point and uses up both units: D83D DE00 gives U+1F600,
        // written as F0 9F 98 80.
        if (QChar::isHighSurrogate(code) && i + 1 < size && chars[i + 1].isLowSurrogate()) {
            code = QChar::surrogateToUcs4(char16_t(code), chars[i + 1].unicode());
            ++i;
        } else if (QChar::isSurrogate(code)) {
            code = 0xfffd;
        }
        // Each branch writes all bytes but the last, which has the same form in every case and
        // follows the chain. U+20AC takes the middle branch: E2 82, then AC.
        if (code < 0x800) {
            *out++ = char(0xc0 | (code >> 6));
        } else if (code < 0x10000) {
            *out++ = char(0xe0 | (code >> 12));
            *out++ = char(0x80 | ((code >> 6) & 0x3f));
        } else {
            *out++ = char(0xf0 | (code >> 18));
            *out++ = char(0x80 | ((code >> 12) & 0x3f));
            *out++ = char(0x80 | ((code >> 6) & 0x3f));
        }
        *out++ = char(0x80 | (code & 0x3f));
    }
    *out++ = '"';
    json.resize(out - json.constData());
}

void appendField(QByteArray &json, const char *keyAndColon, const QString &value)
{
    json += keyAndColon;
    appendString(json, value);
}

// An absent optional is left out rather than written as null.
void appendField(QByteArray &json, const char *keyAndColon, const std::optional<QString> &value)
{
    // Later keys carry their own leading comma in the constant, so leaving a field out leaves no
    // stray comma behind. This relies on the first field of each object being a required one.
    if (value)
        appendField(json, keyAndColon, *value);
}

} // namespace

AppSnapshot SnapshotJson::decode(QByteArrayView json)
{
    // Zero padding promises nothing about the bytes after the text, which holds for any view.
    return decodeInPlace(json, 0);
}

AppSnapshot SnapshotJson::decodeInPlace(QByteArrayView json, qsizetype readablePadding, QStringList *ignored)
{
    AppSnapshot snapshot;
    // Notes of a document that turns out invalid say nothing: it is rejected whole.
    QStringList notes;
    JsonReader::read(
        json, [&](JsonValue &topLevel) { snapshot = readSnapshot(topLevel, &notes); }, readablePadding);
    // Reached only when read() did not throw. The notes are appended, so lines the caller already
    // had stay.
    if (ignored)
        *ignored += notes;
    return snapshot;
}

QByteArray SnapshotJson::encode(const AppSnapshot &snapshot)
{
    // Written by hand: keys in field order, no white space, no detour through a DOM.
    QByteArray json;
    // An estimate that saves regrowing, not a limit: 4 metrics and 100 items reserve 256 + 384 +
    // 19200 = 19840 bytes, and longer texts simply make the array grow.
    json.reserve(256 + snapshot.metrics.size() * 96 + snapshot.items.size() * 192);
    json += "{\"ownerName\":";
    appendString(json, snapshot.ownerName);
    json += ",\"headline\":";
    appendString(json, snapshot.headline);
    json += ",\"metrics\":[";
    for (qsizetype i = 0; i < snapshot.metrics.size(); ++i) {
        const Metric &metric = snapshot.metrics.at(i);
        json += i == 0 ? "{" : ",{";
        appendField(json, "\"id\":", metric.id);
        appendField(json, ",\"label\":", metric.label);
        appendField(json, ",\"value\":", metric.value);
        appendField(json, ",\"detail\":", metric.detail);
        json += '}';
    }
    json += "],\"items\":[";
    for (qsizetype i = 0; i < snapshot.items.size(); ++i) {
        const FeedItem &item = snapshot.items.at(i);
        json += i == 0 ? "{" : ",{";
        appendField(json, "\"id\":", item.id);
        appendField(json, ",\"section\":", item.section);
        appendField(json, ",\"title\":", item.title);
        appendField(json, ",\"subtitle\":", item.subtitle);
        appendField(json, ",\"meta\":", item.meta);
        appendField(json, ",\"badge\":", item.badge);
        if (item.unread)
            json += *item.unread ? ",\"unread\":true" : ",\"unread\":false";
        json += '}';
    }
    json += ']';
    // The map is walked in key order, so equal totals give equal bytes. Section names are data
    // here, not constants, so they go through appendString() and the comma needs a flag.
    if (!snapshot.sectionTotals.isEmpty()) {
        json += ",\"";
        json += sectionTotalsKey;
        json += "\":{";
        bool first = true;
        for (auto total = snapshot.sectionTotals.cbegin(); total != snapshot.sectionTotals.cend(); ++total) {
            if (!first)
                json += ',';
            first = false;
            appendString(json, total.key());
            json += ':';
            json += QByteArray::number(total.value());
        }
        json += '}';
    }
    json += '}';
    return json;
}
