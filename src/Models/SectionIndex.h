#pragma once

#include "FeedItem.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <memory>
#include <optional>

// Where the items of each section lie in a snapshot's item list. The decoder builds it as it
// reads the items, on the thread that decodes, so that a section screen starts from its rows
// instead of reading every item of a long list on the window's thread.
//
// It is derived from the items and keeps a share of the list it describes: an edit of that
// list must detach from the share, so an index that no longer describes the items is seen and
// not used. Two snapshots with the same items are equal whatever their indexes.
class SectionIndex
{
public:
    // Collects the rows of the sections named in `sections` (raw values); items of any other
    // section are not indexed.
    class Builder
    {
    public:
        explicit Builder(const QList<QString> &sections);
        void add(const QString &section, qint32 row);
        SectionIndex build(const QList<FeedItem> &items);

    private:
        QList<QString> m_sections;
        QList<QList<qint32>> m_rows;
        // Decoded items share one string per section name: most are told by its address.
        const QChar *m_lastText = nullptr;
        qsizetype m_lastSlot = -1;
    };

    SectionIndex() = default;

    // The positions of `section`'s items in `items`, in order; nothing when this index was not
    // built for exactly these items or does not cover that section.
    std::optional<QList<qint32>> rowsOf(const QList<FeedItem> &items, QStringView section) const;

    friend bool operator==(const SectionIndex &, const SectionIndex &) { return true; }

private:
    struct Data
    {
        QList<FeedItem> items;
        QList<QString> sections;
        QList<QList<qint32>> rows;
    };
    std::shared_ptr<const Data> d;
};
