/*
 * Identifies an update by its version and picks its download address.
 */
#include "AppUpdate.h"

const QString &AppUpdate::id() const
{
    return version;
}

std::optional<QUrl> AppUpdate::downloadTarget() const
{
    return downloadURL ? downloadURL : appStoreURL;
}
