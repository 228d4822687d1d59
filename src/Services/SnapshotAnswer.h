#pragma once

#include "Models/AppSnapshot.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

// One answer of the backend to a snapshot request, with what its headers say about it.
struct SnapshotAnswer
{
    // Absent when the backend answered that the document is the one the request
    // already holds (its entity tag matched).
    std::optional<AppSnapshot> snapshot;
    // The backend's tag for this document; empty when it sends none.
    QByteArray entityTag;
    // When the backend made the document (its Last-Modified).
    std::optional<QDateTime> lastModified;
    // Why the backend's latest look at its storage failed, in its own one line; absent
    // while its data is current.
    std::optional<QString> sourceError;
};
