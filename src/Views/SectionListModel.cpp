#include "SectionListModel.h"

#include "Components/FeedRowPainter.h"

#include <cstring>

SectionListModel::SectionListModel(AppSection section, QObject *parent)
    : QAbstractListModel(parent)
    , m_section(section)
{ }

AppSection SectionListModel::section() const
{
    return m_section;
}

QList<qint32> SectionListModel::rowsOf(const AppSnapshot &snapshot) const
{
    if (std::optional<QList<qint32>> rows
        = snapshot.sectionIndex.rowsOf(snapshot.items, m_section.rawValue()))
        return *std::move(rows);
    // Not decoded, or edited since: the same filter as AppSection::items(), keeping positions
    // instead of copies.
    // Decoded items share one string per section name, so after the first match most are
    // told by their text's address, and the rest by their length before their text.
    const QString rawValue = m_section.rawValue();
    const QChar *matched = rawValue.constData();
    const qsizetype length = rawValue.size();
    const qsizetype count = snapshot.items.size();
    const FeedItem *items = snapshot.items.constData();
    // Reading one field of every item of a large list waits on memory, item after item;
    // asking for the items a little ahead lets those reads overlap.
    constexpr qsizetype readAhead = 16;
    QList<qint32> rows;
    rows.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        if (i + readAhead < count)
            __builtin_prefetch(&items[i + readAhead].section);
        const QString &section = items[i].section;
        if (section.size() != length)
            continue;
        if (section.constData() != matched) {
            if (std::memcmp(section.constData(), matched, size_t(length) * sizeof(QChar)) != 0)
                continue;
            matched = section.constData();
        }
        rows.append(qint32(i));
    }
    rows.squeeze();
    return rows;
}

void SectionListModel::setSnapshot(const AppSnapshot &snapshot)
{
    setContent(snapshot, rowsOf(snapshot));
}

void SectionListModel::setContent(const AppSnapshot &snapshot, QList<qint32> rows)
{
    beginResetModel();
    m_snapshot = snapshot;
    m_rows = std::move(rows);
    endResetModel();
}

const AppSnapshot &SectionListModel::snapshot() const
{
    return m_snapshot;
}

const QList<qint32> &SectionListModel::rows() const
{
    return m_rows;
}

int SectionListModel::rowOfId(const QString &id, int hint) const
{
    if (hint >= 0 && hint < m_rows.size() && item(hint).id == id)
        return hint;
    for (qsizetype row = 0; row < m_rows.size(); ++row)
        if (item(int(row)).id == id)
            return int(row);
    return -1;
}

const FeedItem &SectionListModel::item(int row) const
{
    return m_snapshot.items[m_rows[row]];
}

void SectionListModel::setSample(bool sample)
{
    if (sample == m_sample)
        return;
    m_sample = sample;
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1), { Qt::AccessibleDescriptionRole });
}

bool SectionListModel::isSample() const
{
    return m_sample;
}

qsizetype SectionListModel::ownBytes() const
{
    // Rows taken from the snapshot's index are the snapshot's.
    if (const auto indexed = m_snapshot.sectionIndex.rowsOf(m_snapshot.items, m_section.rawValue());
        indexed && indexed->isSharedWith(m_rows))
        return 0;
    return m_rows.capacity() * qsizetype(sizeof(qint32));
}

int SectionListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant SectionListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const FeedItem &row = item(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return FeedRowPainter::accessibleName(row);
    case Qt::AccessibleDescriptionRole:
        return FeedRowPainter::accessibleDescription(row, m_sample);
    default:
        return {};
    }
}

Qt::ItemFlags SectionListModel::flags(const QModelIndex &index) const
{
    // Rows can be focused with the keyboard but not selected or edited.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemNeverHasChildren : Qt::NoItemFlags;
}
