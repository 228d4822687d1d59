#pragma once

#include <QColor>
#include <QString>
#include <QVariantMap>

// The app's name, accent colour and running version, the same everywhere.
namespace Theme {

// Components of the accent colour as fractions, exactly as designed.
inline constexpr double accentRed = 0.0;
inline constexpr double accentGreen = 0.6588;
inline constexpr double accentBlue = 0.4196;

QString appName();
// sRGB (0.0, 0.6588, 0.4196), opaque; created once, safe from any thread.
const QColor &accent();
// The running version from the build's application information, or "1.0.0".
QString currentVersion();
// The same rule over any information map: a missing or non-string value gives "1.0.0".
QString currentVersion(const QVariantMap &info);

} // namespace Theme
