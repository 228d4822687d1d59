/*
 * Reads the update feed's JSON into an UpdateFeed. JsonReader::read() hands the top-level value to
 * a lambda that fills the fields by key, then checks that a version was given; the other fields
 * stay empty when their keys are missing.
 */
#include "UpdateFeed.h"

#include "JsonReader.h"

#include <string_view>

using namespace std::string_view_literals;

UpdateFeed UpdateFeed::decode(QByteArrayView json)
{
    UpdateFeed feed;
    JsonReader::read(json, [&feed](JsonValue &topLevel) {
        bool hasVersion = false;
        // A key given twice is read both times and the last one is kept.
        topLevel.forEachField([&](std::string_view key, JsonValue &value) {
            if (key == "version"sv) {
                feed.version = value.string();
                hasVersion = true;
            } else if (key == "notes"sv) {
                feed.notes = value.optionalString();
            } else if (key == "downloadUrl"sv) {
                feed.downloadUrl = value.optionalString();
            } else if (key == "appStoreUrl"sv) {
                feed.appStoreUrl = value.optionalString();
            } else {
                return false;
            }
            return true;
        });
        // Checked after all fields are read, as keys may come in any order.
        if (!hasVersion)
            topLevel.failMissing("version");
    });
    return feed;
}
