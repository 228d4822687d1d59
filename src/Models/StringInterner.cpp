#include "StringInterner.h"

#include <cstring>

namespace {

// A slot for a short text from its length and its first and last eight bytes (overlapping
// when shorter), mixed by one multiplication: texts that differ in a digit anywhere in the
// first or last eight bytes land apart, and a long repeated prefix costs nothing. A byte by
// byte hash was a tenth of decoding a large document.
quint64 slotHash(std::string_view utf8)
{
    quint64 head = 0;
    quint64 tail = 0;
    const size_t size = utf8.size();
    if (size >= 8) {
        std::memcpy(&head, utf8.data(), 8);
        std::memcpy(&tail, utf8.data() + size - 8, 8);
    } else if (size >= 4) {
        quint32 first = 0;
        quint32 last = 0;
        std::memcpy(&first, utf8.data(), 4);
        std::memcpy(&last, utf8.data() + size - 4, 4);
        head = first;
        tail = last;
    } else {
        for (const char c : utf8)
            head = (head << 8) | quint8(c);
    }
    const quint64 mixed = (head ^ (tail * 0x9e3779b97f4a7c15ull) ^ size) * 0xff51afd7ed558ccdull;
    return mixed ^ (mixed >> 29);
}

} // namespace

QString StringInterner::get(std::string_view utf8)
{
    if (utf8.size() > maxLength)
        return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    Entry &entry = m_entries[slotHash(utf8) % capacity];
    if (entry.utf8 != utf8 || entry.text.isNull()) {
        entry.utf8.assign(utf8);
        entry.text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    }
    return entry.text;
}
