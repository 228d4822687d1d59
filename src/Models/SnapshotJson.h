#pragma once

#include "AppSnapshot.h"

#include <QByteArray>
#include <QByteArrayView>

// The snapshot's wire format.
namespace SnapshotJson {

// Strict decoding with the snake-case key conversion ("owner_name" and "ownerName"
// both fill ownerName). Throws DecodingError naming where and what went wrong.
AppSnapshot decode(QByteArrayView json);

// Field names as keys, absent optionals left out.
QByteArray encode(const AppSnapshot &snapshot);

} // namespace SnapshotJson
