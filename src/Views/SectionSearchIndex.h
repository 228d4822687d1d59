#pragma once

#include "Models/AppSnapshot.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <functional>
#include <optional>
#include <vector>

// The search keys of a section's rows: title, subtitle, meta and badge of each, folded by
// SearchKey into one buffer, so that a search is one pass of a substring search over it.
// Built once per snapshot, when the user first searches; about as many bytes as the rows'
// texts have characters.
class SectionSearchIndex
{
public:
    // Answers true when the work in progress is no longer wanted.
    using Cancelled = std::function<bool()>;

    // `rows`: positions of the section's items in `snapshot`, in list order. Returns an
    // empty index if cancelled (check isComplete()).
    SectionSearchIndex(const AppSnapshot &snapshot, const QList<qint32> &rows,
                       const Cancelled &cancelled = {});

    bool isComplete() const;
    // The snapshot the index was built from: its items' storage, compared, not followed.
    const void *source() const;
    const QList<qint32> &rows() const;

    // Indices into rows() whose key contains `needle` (already folded), in order. With
    // `candidates` (indices into rows(), ascending), only those are searched: a longer text
    // containing the previous one only narrows its matches. nullopt if cancelled.
    std::optional<QList<qint32>> match(QByteArrayView needle, const QList<qint32> *candidates = nullptr,
                                       const Cancelled &cancelled = {}) const;

private:
    const void *m_source = nullptr;
    QList<qint32> m_rows;
    QByteArray m_keys;
    // Where each row's key starts in m_keys, and one past the last.
    std::vector<qsizetype> m_starts;
    bool m_complete = false;
};
