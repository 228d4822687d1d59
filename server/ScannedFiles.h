#pragma once

#include "ScannedFile.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

#include <iterator>
#include <memory>
#include <vector>

// A list of scanned files, held as raw names in one shared buffer rather than as strings
// per file, so that a walk of a million files allocates a few large blocks. Reading an
// element gives a ScannedFile with the names as the app shows them.
class ScannedFiles
{
public:
    // One file; its name lies in the shared buffer, its folder in the folder table.
    struct Record
    {
        qint64 size = 0;
        qint64 modifiedMs = 0;
        qint64 nameOffset = 0;
        quint32 folder = 0;
        quint32 nameLength = 0;
    };

    // What the lists of one walk share: the names and the folders' raw paths (relative to
    // the walked folder, '/'-separated, empty for the folder itself).
    struct Store
    {
        QByteArray names;
        std::vector<QByteArray> folders;
    };

    class const_iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = ScannedFile;
        using difference_type = qsizetype;
        using pointer = void;
        using reference = ScannedFile;

        const_iterator() = default;
        const_iterator(const ScannedFiles *files, qsizetype index)
            : m_files(files)
            , m_index(index)
        { }
        ScannedFile operator*() const { return (*m_files)[m_index]; }
        const_iterator &operator++()
        {
            ++m_index;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator before = *this;
            ++m_index;
            return before;
        }
        friend bool operator==(const const_iterator &, const const_iterator &) = default;

    private:
        const ScannedFiles *m_files = nullptr;
        qsizetype m_index = 0;
    };

    ScannedFiles() = default;
    ScannedFiles(std::shared_ptr<const Store> store, std::vector<Record> records);

    qsizetype size() const { return qsizetype(m_records.size()); }
    bool isEmpty() const { return m_records.empty(); }
    ScannedFile operator[](qsizetype index) const;
    ScannedFile first() const { return (*this)[0]; }
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size()); }

    // The raw parts, for writing the list out without a string per file.
    const Record &record(qsizetype index) const { return m_records[std::size_t(index)]; }
    QByteArrayView rawName(qsizetype index) const;
    QByteArrayView rawFolder(qsizetype index) const;
    // Folders are numbered within the store, so that a writer can keep what it made of each.
    qsizetype folderCount() const;

private:
    std::shared_ptr<const Store> m_store;
    std::vector<Record> m_records;
};
