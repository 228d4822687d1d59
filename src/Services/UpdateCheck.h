#pragma once

#include "AppUpdate.h"

#include <QString>

#include <optional>

// The outcome of one update check: a newer version or none, and whether the feed
// could be read at all. A failed check has no update, like an up-to-date one, but
// the two must not read alike on screen.
struct UpdateCheck
{
    std::optional<AppUpdate> update;
    // Why the feed could not be read (transport, status or decoding); absent when the
    // check got its answer.
    std::optional<QString> failure;
};
