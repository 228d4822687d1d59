#pragma once

#include "AppSnapshot.h"
#include "JsonReader.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QStringList>

// The snapshot's wire format.
namespace SnapshotJson {

// Strict decoding with the snake-case key conversion ("owner_name" and "ownerName" both
// fill ownerName). Required keys must be present and not null, every value must have its
// JSON type (no coercion), optional keys may be missing or null, unknown keys are ignored at
// every level, and one bad element rejects the whole document. A key given more than once
// is read each time and the last one wins.
//
// Failures throw DecodingError; the first problem in document order is reported, and a
// text that is not valid JSON anywhere is reported as such before any shape problem:
//   "the document is empty"
//   "the document is not valid UTF-8"
//   "the document is not valid JSON (<reason>)"       e.g. truncated, trailing content
//   "expected an object at the top level, found an array"
//   "<path>: expected <type>, found <type>"           "items[3].unread: expected a boolean, found a string"
//   "<path> is missing"                               "metrics[0].value is missing"
// Paths use field names ("ownerName" even when the key was "owner_name"), ".name" for keys
// and "[n]" for array elements; a required key holding null reads "expected a string, found null".
//
// sectionTotalsKey is the one lenient key: an object of section names and whole numbers
// (not negative) that fills sectionTotals. Older servers never send it and a client that
// does not know it skips it, so a malformed one must not cost the person the whole
// snapshot: it is left out, and decodeInPlace() adds why to `ignored` (when given), one
// line each.
AppSnapshot decode(QByteArrayView json);

// decode(), for a text followed by `readablePadding` bytes of the same allocation that
// may be read (their contents do not matter). The decoder reads a little past the end of
// its input: with at least inputPadding the text is read where it lies instead of being
// copied first, which for a large document saves a copy of its size.
AppSnapshot decodeInPlace(QByteArrayView json, qsizetype readablePadding, QStringList *ignored = nullptr);

inline constexpr qsizetype inputPadding = JsonReader::inputPadding;

// The top-level key of AppSnapshot::sectionTotals, as encode() writes it; "section_totals"
// is read as well, as every key is.
inline constexpr char sectionTotalsKey[] = "sectionTotals";

// Field names as keys ("ownerName", ...), in field order, compact; absent optionals are left
// out, never written as null, and so are empty sectionTotals.
QByteArray encode(const AppSnapshot &snapshot);

} // namespace SnapshotJson
