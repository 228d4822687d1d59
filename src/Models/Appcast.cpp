/*
 * Decodes a JSON document into an Appcast by letting JsonReader walk the top-level object and fill
 * a local value key by key. An error leaves as an exception, so no half-filled result is returned.
 */
#include "Appcast.h"

#include "JsonReader.h"

#include <string_view>

using namespace std::string_view_literals;

Appcast Appcast::decode(QByteArrayView json)
{
    Appcast appcast;
    JsonReader::read(json, [&appcast](JsonValue &topLevel) {
        bool hasVersion = false;
        // A key given twice is read both times and the last one is kept.
        topLevel.forEachField([&](std::string_view key, JsonValue &value) {
            if (key == "version"sv) {
                appcast.version = value.string();
                hasVersion = true;
            } else if (key == "notes"sv) {
                appcast.notes = value.optionalString();
            } else if (key == "downloadUrl"sv) {
                appcast.downloadUrl = value.optionalString();
            } else if (key == "appStoreUrl"sv) {
                appcast.appStoreUrl = value.optionalString();
            } else {
                // False makes forEachField skip the value, so unknown keys are tolerated but must
                // still be valid JSON.
                return false;
            }
            return true;
        });
        if (!hasVersion)
            topLevel.failMissing("version");
    });
    return appcast;
}
