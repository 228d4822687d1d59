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
    void setSnapshot(const AppSnapshot &snapshot);
    const FeedItem &item(int row) const;
    // Bytes this model holds beyond the shared snapshot.
    qsizetype ownBytes() const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    AppSection m_section;
    AppSnapshot m_snapshot;
    QList<qint32> m_rows;
};
