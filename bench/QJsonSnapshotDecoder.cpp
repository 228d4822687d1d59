/*
 * Parses the whole text into a QJsonDocument, then copies its values into snapshot records. decode
 * checks the top level and hands each array element to readMetric or readItem; these walk the
 * object's keys, normalise each with convertKey and read the value through the typed helpers.
 * Unknown keys are skipped, while a wrong type or a missing required key ends in fail, whose
 * exception leaves decode, so a caller gets a complete snapshot or none.
 */
#include "QJsonSnapshotDecoder.h"

#include "Models/DecodingError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Joins snake case into camel case but keeps leading and trailing underscores: owner_name becomes
// ownerName and _owner_name_ becomes _ownerName_. Each piece is lowercased apart from its initial,
// so OWNER_NAME gives ownerName too.
QString convertKey(const QString &key)
{
    if (!key.contains(u'_'))
        return key;
    qsizetype first = 0;
    while (first < key.size() && key.at(first) == u'_')
        ++first;
    // A key made only of underscores has to stop here, or the backward scan below would run past
    // its start.
    if (first == key.size())
        return key;
    qsizetype last = key.size() - 1;
    while (key.at(last) == u'_')
        --last;
    const QStringList pieces = key.mid(first, last - first + 1).split(u'_', Qt::SkipEmptyParts);
    // A single word keeps its case and its underscores, so _id does not match id.
    if (pieces.size() == 1)
        return key;
    QString result = key.left(first) + pieces.first().toLower();
    for (qsizetype i = 1; i < pieces.size(); ++i)
        result += pieces.at(i).left(1).toUpper() + pieces.at(i).mid(1).toLower();
    return result + key.mid(last + 1);
}

[[noreturn]] void fail(const QString &what)
{
    throw DecodingError(what);
}

QString string(const QJsonValue &value, const QString &name)
{
    // Checked first because toString() gives an empty string for other types, which would hide the
    // mistake.
    if (!value.isString())
        fail(name + u": expected a string"_s);
    return value.toString();
}

std::optional<QString> optionalString(const QJsonValue &value, const QString &name)
{
    // Only null counts as unset; an empty string is kept as a value.
    if (value.isNull())
        return std::nullopt;
    return string(value, name);
}

std::optional<bool> optionalBool(const QJsonValue &value, const QString &name)
{
    if (value.isNull())
        return std::nullopt;
    if (!value.isBool())
        fail(name + u": expected a boolean"_s);
    return value.toBool();
}

QJsonObject object(const QJsonValue &value, const QString &name)
{
    if (!value.isObject())
        fail(name + u": expected an object"_s);
    return value.toObject();
}

Metric readMetric(const QJsonObject &object)
{
    Metric metric;
    bool hasId = false;
    bool hasLabel = false;
    bool hasValue = false;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString key = convertKey(it.key());
        if (key == "id"_L1) {
            metric.id = string(it.value(), key);
            hasId = true;
        } else if (key == "label"_L1) {
            metric.label = string(it.value(), key);
            hasLabel = true;
        } else if (key == "value"_L1) {
            metric.value = string(it.value(), key);
            hasValue = true;
        } else if (key == "detail"_L1) {
            metric.detail = optionalString(it.value(), key);
        }
    }
    // The flags record that a key was seen, so an empty string still satisfies a required key.
    if (!hasId || !hasLabel || !hasValue)
        fail(u"a metric key is missing"_s);
    return metric;
}

FeedItem readItem(const QJsonObject &object)
{
    FeedItem item;
    // One bit per required key: without title the mask ends at 1 + 2 + 8 = 11 instead of 15. The
    // optional meta, badge and unread set no bit.
    int required = 0;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString key = convertKey(it.key());
        if (key == "id"_L1) {
            item.id = string(it.value(), key);
            required |= 1;
        } else if (key == "section"_L1) {
            item.section = string(it.value(), key);
            required |= 2;
        } else if (key == "title"_L1) {
            item.title = string(it.value(), key);
            required |= 4;
        } else if (key == "subtitle"_L1) {
            item.subtitle = string(it.value(), key);
            required |= 8;
        } else if (key == "meta"_L1) {
            item.meta = optionalString(it.value(), key);
        } else if (key == "badge"_L1) {
            item.badge = optionalString(it.value(), key);
        } else if (key == "unread"_L1) {
            item.unread = optionalBool(it.value(), key);
        }
    }
    if (required != 15)
        fail(u"an item key is missing"_s);
    return item;
}

} // namespace

AppSnapshot QJsonSnapshotDecoder::decode(QByteArrayView json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError)
        fail(u"the document is not valid JSON (%1)"_s.arg(error.errorString()));
    if (!document.isObject())
        fail(u"expected an object at the top level"_s);

    AppSnapshot snapshot;
    int required = 0;
    const QJsonObject top = document.object();
    for (auto it = top.begin(); it != top.end(); ++it) {
        const QString key = convertKey(it.key());
        // If the text holds both ownerName and owner_name, the latter is kept: N sorts before the
        // underscore, so owner_name is visited second and overwrites the field.
        if (key == "ownerName"_L1) {
            snapshot.ownerName = string(it.value(), key);
            required |= 1;
        } else if (key == "headline"_L1) {
            snapshot.headline = string(it.value(), key);
            required |= 2;
        } else if (key == "metrics"_L1 || key == "items"_L1) {
            // toArray() would turn any other type into an empty array, and null would then pass as
            // an empty list.
            if (!it.value().isArray())
                fail(key + u": expected an array"_s);
            const QJsonArray array = it.value().toArray();
            if (key == "metrics"_L1) {
                snapshot.metrics.clear();
                snapshot.metrics.reserve(array.size());
                for (const auto &element : array)
                    snapshot.metrics.append(readMetric(object(element, key)));
                // Set after the loop even when the array is empty: an empty list is valid, an
                // absent key is not.
                required |= 4;
            } else {
                snapshot.items.clear();
                snapshot.items.reserve(array.size());
                for (const auto &element : array)
                    snapshot.items.append(readItem(object(element, key)));
                required |= 8;
            }
        }
    }
    if (required != 15)
        fail(u"a required key is missing"_s);
    return snapshot;
}
