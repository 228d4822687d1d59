#pragma once

#include "FeedItem.h"
#include "Metric.h"

#include <QList>
#include <QMetaType>
#include <QString>

// The whole document the backend serves. Lists are implicitly shared, so copying
// a snapshot of any size is cheap.
struct AppSnapshot
{
    QString ownerName;
    QString headline;
    QList<Metric> metrics;
    QList<FeedItem> items;

    // The snapshot shown before anything has been loaded.
    static const AppSnapshot &empty();

    friend bool operator==(const AppSnapshot &, const AppSnapshot &) = default;
};

Q_DECLARE_METATYPE(AppSnapshot)
