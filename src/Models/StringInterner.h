#pragma once

#include <QString>

#include <array>
#include <string>
#include <string_view>

// Hands out one shared QString for text that repeats across a document (a feed item's section,
// a badge, a date), so that tens of thousands of items hold a few strings instead of one each.
// A small table keyed by a hash of the text keeps the last text seen in each slot; anything
// else is simply converted.
class StringInterner
{
public:
    QString get(std::string_view utf8);

private:
    struct Entry
    {
        std::string utf8;
        QString text;
    };

    static constexpr size_t capacity = 256;
    // Longer texts are rarely repeated; comparing them would cost more than it saves.
    static constexpr size_t maxLength = 32;

    std::array<Entry, capacity> m_entries;
};
