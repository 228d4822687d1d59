#pragma once

#include "Models/AppSnapshot.h"

#include <QByteArrayView>

// The yardstick for the snapshot decoder: the same records and the same strict rules, written
// the obvious way with QJsonDocument. Differences that do not matter for timing: QJsonObject
// visits keys in sorted order, so of two keys that convert to the same field the sorted last
// wins, and error messages are shorter. Throws DecodingError.
namespace QJsonSnapshotDecoder {

AppSnapshot decode(QByteArrayView json);

} // namespace QJsonSnapshotDecoder
