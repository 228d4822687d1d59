#include "RecentStrings.h"

QString RecentStrings::get(std::string_view utf8)
{
    if (utf8.size() > maxLength)
        return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    for (size_t i = 0; i < m_size; ++i) {
        if (m_entries[i].utf8 == utf8)
            return m_entries[i].text;
    }
    Entry &entry = m_entries[m_next];
    m_next = (m_next + 1) % capacity;
    if (m_size < capacity)
        ++m_size;
    entry.utf8.assign(utf8);
    entry.text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    return entry.text;
}
