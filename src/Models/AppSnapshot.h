#pragma once

#include "FeedItem.h"
#include "Metric.h"
#include "SectionIndex.h"

#include <QList>
#include <QMap>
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
    // For a section whose list the backend cut short: how many items it has at the source,
    // by the section's raw value ("Files": 357). A section listed whole is not in it.
    QMap<QString, qint64> sectionTotals = {};
    // Where each section's items are, when the snapshot was decoded; not part of its value.
    SectionIndex sectionIndex = {};

    // The snapshot shown before anything has been loaded.
    static const AppSnapshot &empty();

    friend bool operator==(const AppSnapshot &, const AppSnapshot &) = default;
};

Q_DECLARE_METATYPE(AppSnapshot)
