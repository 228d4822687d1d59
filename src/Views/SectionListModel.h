#pragma once

#include "Models/AppSection.h"
#include "Models/AppSnapshot.h"

#include <QAbstractListModel>
#include <QList>

// The items of one section as list rows. Holds the snapshot (shared, not copied)
// and the positions of the section's items in it: four bytes per row.
class SectionListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    SectionListModel(AppSection section, QObject *parent = nullptr);

    AppSection section() const;
    // Shows every item of the section.
    void setSnapshot(const AppSnapshot &snapshot);
    // Shows the items at `rows` (positions in `snapshot`, in order): a part of the section.
    void setContent(const AppSnapshot &snapshot, QList<qint32> rows);
    // Positions of this section's items in `snapshot`, in order.
    QList<qint32> rowsOf(const AppSnapshot &snapshot) const;
    const AppSnapshot &snapshot() const;
    const QList<qint32> &rows() const;
    const FeedItem &item(int row) const;
    // The row showing the item with this id, or -1; `hint` is tried first.
    int rowOfId(const QString &id, int hint = -1) const;
    // The rows are sample data: their descriptions say so.
    void setSample(bool sample);
    bool isSample() const;
    // Bytes this model holds beyond the shared snapshot.
    qsizetype ownBytes() const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    AppSection m_section;
    AppSnapshot m_snapshot;
    QList<qint32> m_rows;
    bool m_sample = false;
};
