/*
 * Builds each ScannedFile on demand from a compact record, whose offset and length select the name
 * in the shared buffer and whose number selects the folder; indexes are not range-checked.
 */
#include "ScannedFiles.h"

#include "DisplayText.h"

#include <utility>

ScannedFiles::ScannedFiles(std::shared_ptr<const Store> store, std::vector<Record> records)
    : m_store(std::move(store))
    , m_records(std::move(records))
{ }

ScannedFile ScannedFiles::operator[](qsizetype index) const
{
    const Record &raw = record(index);
    ScannedFile file;
    file.folder = DisplayText::fileName(rawFolder(index));
    file.name = DisplayText::fileName(rawName(index));
    file.path = file.folder.isEmpty() ? file.name : file.folder + u'/' + file.name;
    file.size = raw.size;
    file.modifiedMs = raw.modifiedMs;
    return file;
}

QByteArrayView ScannedFiles::rawName(qsizetype index) const
{
    const Record &raw = record(index);
    // The view borrows from the store and must not outlive it.
    return QByteArrayView(m_store->names.constData() + raw.nameOffset, raw.nameLength);
}

QByteArrayView ScannedFiles::rawFolder(qsizetype index) const
{
    return m_store->folders[record(index).folder];
}

qsizetype ScannedFiles::folderCount() const
{
    // A default-constructed list has no store, hence the test.
    return m_store ? qsizetype(m_store->folders.size()) : 0;
}
