#pragma once

#include <QString>

#include <array>
#include <string>
#include <string_view>

// Hands out one shared QString for text that repeats across a document (a feed item's section,
// a badge), so that tens of thousands of items hold a few strings instead of one each. Keeps
// the last few distinct values; anything else is simply converted.
class RecentStrings
{
public:
    QString get(std::string_view utf8);

private:
    struct Entry
    {
        std::string utf8;
        QString text;
    };

    static constexpr size_t capacity = 8;
    // Longer texts are rarely repeated; comparing them would cost more than it saves.
    static constexpr size_t maxLength = 32;

    std::array<Entry, capacity> m_entries;
    size_t m_size = 0;
    size_t m_next = 0;
};
