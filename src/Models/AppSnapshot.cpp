/*
 * Builds one shared snapshot on the first call and returns that same object afterwards.
 */
#include "AppSnapshot.h"

using namespace Qt::StringLiterals;

const AppSnapshot &AppSnapshot::empty()
{
    static const AppSnapshot snapshot {
        .ownerName = QString(),
        .headline = u"Secure cloud storage for everything."_s,
        .metrics = {},
        .items = {},
    };
    return snapshot;
}
