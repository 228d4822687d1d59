#pragma once

#include <QString>
#include <QVariantMap>

// Application information generated at build time from the project's settings;
// the desktop counterpart of a bundle's information dictionary.
namespace AppInfo {

// Key of the running version's short string in values().
inline constexpr auto shortVersionKey = "ShortVersionString";

const QVariantMap &values();

} // namespace AppInfo
