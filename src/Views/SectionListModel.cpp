#include "SectionListModel.h"

#include "Components/FeedRowPainter.h"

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
    // The same filter as AppSection::items(), keeping positions instead of copies.
    const QString rawValue = m_section.rawValue();
    QList<qint32> rows;
    const qsizetype count = snapshot.items.size();
    for (qsizetype i = 0; i < count; ++i)
        if (snapshot.items[i].section == rawValue)
            rows.append(qint32(i));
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

qsizetype SectionListModel::ownBytes() const
{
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
        return FeedRowPainter::accessibleDescription(row);
    default:
        return {};
    }
}

Qt::ItemFlags SectionListModel::flags(const QModelIndex &index) const
{
    // Rows can be focused with the keyboard but not selected or edited.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemNeverHasChildren : Qt::NoItemFlags;
}
