/*
 * Supplies the app's name and accent colour, and reads the running version from a map of build
 * information.
 */
#include "Theme.h"

#include "AppInfo.h"

#include <QMetaType>

namespace {
const auto fallbackVersion = QStringLiteral("1.0.0");
}

QString Theme::appName()
{
    return QStringLiteral("Ostrel");
}

const QColor &Theme::accent()
{
    // A function-local static is initialised exactly once, even on concurrent first reads.
    static const QColor colour = QColor::fromRgbF(
        static_cast<float>(accentRed), static_cast<float>(accentGreen), static_cast<float>(accentBlue), 1.0f);
    return colour;
}

QString Theme::currentVersion()
{
    return currentVersion(AppInfo::values());
}

QString Theme::currentVersion(const QVariantMap &info)
{
    const auto value = info.value(QString::fromLatin1(AppInfo::shortVersionKey));
    // The type itself is tested, not whether it converts: the number 2 gives the fallback, while
    // an empty string is returned as it is.
    if (value.typeId() != QMetaType::QString)
        return fallbackVersion;
    return value.toString();
}
