/*
 * Holds the build's version string in a map made on first use.
 */
#include "AppInfo.h"

#include "BuildConfig.h"

const QVariantMap &AppInfo::values()
{
    static const QVariantMap info {
        { QString::fromLatin1(shortVersionKey), QString::fromUtf8(OSTREL_VERSION) },
    };
    return info;
}
