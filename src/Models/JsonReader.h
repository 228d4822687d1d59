#pragma once

#include "JsonValue.h"

#include <QByteArray>
#include <QByteArrayView>

#include <functional>

// Reads one JSON document whose top level must be an object, for the strict decoders.
//
// The whole text must be valid JSON (UTF-8, nothing after the top-level value, valid even
// inside values no one asked for) and no deeper than JsonValue::maxDepth. Failures are
// thrown as DecodingError:
// - "the document is empty", "the document is not valid UTF-8",
//   "the document is not valid JSON (<reason>)";
// - a shape error from the decoder, reported only when the text itself is valid.
namespace JsonReader {

void read(QByteArrayView json, const std::function<void(JsonValue &topLevel)> &readTopLevel);
// The same, reading `json` in its own buffer: for a document no one else holds, the parser's
// padding is added without a copy of it.
void readInPlace(QByteArray json, const std::function<void(JsonValue &topLevel)> &readTopLevel);

} // namespace JsonReader
