#include "RecentStrings.h"

QString RecentStrings::get(std::string_view utf8)
{
    if (utf8.size() > maxLength)
        return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    // FNV-1a: quick on short texts, and spreads texts that differ in one digit.
    quint32 hash = 2166136261u;
    for (const char c : utf8)
        hash = (hash ^ quint8(c)) * 16777619u;
    Entry &entry = m_entries[hash % capacity];
    if (entry.utf8 != utf8 || entry.text.isNull()) {
        entry.utf8.assign(utf8);
        entry.text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    }
    return entry.text;
}
