#pragma once

#include <QKeySequence>
#include <QList>

namespace StandardShortcuts {

// The platform's own keys for `key`, followed by `documented` when the platform does not
// bind it already: a desktop whose scheme has no Quit key, or whose Refresh is F5 only,
// still gets the keys the README promises.
QList<QKeySequence> keys(QKeySequence::StandardKey key, const QKeySequence &documented);

} // namespace StandardShortcuts
