#include "SectionIndex.h"

SectionIndex::Builder::Builder(const QList<QString> &sections)
    : m_sections(sections)
    , m_rows(sections.size())
{ }

void SectionIndex::Builder::add(const QString &section, qint32 row)
{
    if (section.constData() != m_lastText || m_lastText == nullptr) {
        // Plain code-unit equality, as a section's items are chosen everywhere else.
        m_lastSlot = m_sections.indexOf(section);
        m_lastText = section.constData();
    }
    if (m_lastSlot >= 0)
        m_rows[m_lastSlot].append(row);
}

SectionIndex SectionIndex::Builder::build(const QList<FeedItem> &items)
{
    for (QList<qint32> &rows : m_rows)
        rows.squeeze();
    SectionIndex index;
    index.d = std::make_shared<const Data>(Data { items, std::move(m_sections), std::move(m_rows) });
    m_sections.clear();
    m_rows.clear();
    m_lastText = nullptr;
    m_lastSlot = -1;
    return index;
}

std::optional<QList<qint32>> SectionIndex::rowsOf(const QList<FeedItem> &items, QStringView section) const
{
    // A list edited after the index was built has detached from the index's share.
    if (!d || d->items.constData() != items.constData() || d->items.size() != items.size())
        return std::nullopt;
    for (qsizetype slot = 0; slot < d->sections.size(); ++slot)
        if (d->sections[slot] == section)
            return d->rows[slot];
    return std::nullopt;
}
