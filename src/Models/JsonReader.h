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

// simdjson reads up to this many bytes past the end of its input (SIMDJSON_PADDING).
inline constexpr qsizetype inputPadding = 64;

// `readablePadding`: bytes of the same allocation that follow `json` and may be read. With
// inputPadding or more the text is read in place; otherwise a padded copy is read.
void read(QByteArrayView json, const std::function<void(JsonValue &topLevel)> &readTopLevel,
          qsizetype readablePadding = 0);

} // namespace JsonReader
