#include "SectionSearchIndex.h"

#include "SearchKey.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// Between the texts of a row and after each row: control characters, which folded texts
// never contain, so no match spans two texts.
constexpr char fieldSeparator = '\x1f';
constexpr char rowSeparator = '\0';
// Rows handled between checks for cancellation.
constexpr qsizetype checkEvery = 4096;

const char *memmemIn(const char *from, const char *to, QByteArrayView needle)
{
    return static_cast<const char *>(memmem(from, size_t(to - from), needle.data(), size_t(needle.size())));
}

// The first occurrence of `needle` in [from, to). Sixteen places at a time are tested for
// the needle's first and last byte, and only those that have both are compared in full:
// several times quicker than memmem on the keys of a large section, and without memmem's
// set-up for every row searched.
const char *find(const char *from, const char *to, QByteArrayView needle)
{
#ifdef __SSE2__
    const auto length = qsizetype(needle.size());
    if (length < 2)
        return memmemIn(from, to, needle);
    const __m128i first = _mm_set1_epi8(needle.front());
    const __m128i last = _mm_set1_epi8(needle.back());
    const char *at = from;
    // Both loads stay inside [from, to): the second ends at at + length + 14.
    for (; to - at >= length + 15; at += 16) {
        const __m128i starts = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
        const __m128i ends = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at + length - 1));
        auto candidates = unsigned(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(first, starts), _mm_cmpeq_epi8(last, ends))));
        while (candidates != 0) {
            const int offset = __builtin_ctz(candidates);
            if (std::memcmp(at + offset + 1, needle.data() + 1, size_t(length - 2)) == 0)
                return at + offset;
            candidates &= candidates - 1;
        }
    }
    return memmemIn(at, to, needle);
#else
    return memmemIn(from, to, needle);
#endif
}

} // namespace

SectionSearchIndex::SectionSearchIndex(const AppSnapshot &snapshot, const QList<qint32> &rows,
                                       const Cancelled &cancelled)
    : m_source(snapshot.items.constData())
    , m_rows(rows)
{
    // Sized once from the texts' lengths (folding rarely makes a text longer), so the
    // buffer is not copied as it grows.
    qsizetype expected = 0;
    for (const qint32 position : rows) {
        const FeedItem &item = snapshot.items.at(position);
        expected += item.title.size() + item.subtitle.size() + (item.meta ? item.meta->size() : 0)
            + (item.badge ? item.badge->size() : 0) + 4;
    }
    m_keys.reserve(expected);
    m_starts.reserve(size_t(rows.size()) + 1);
    SearchKey folder;
    qsizetype done = 0;
    for (const qint32 position : rows) {
        if (cancelled && ++done % checkEvery == 0 && cancelled())
            return;
        const FeedItem &item = snapshot.items.at(position);
        m_starts.push_back(m_keys.size());
        folder.append(m_keys, item.title);
        m_keys += fieldSeparator;
        folder.append(m_keys, item.subtitle);
        if (item.meta) {
            m_keys += fieldSeparator;
            folder.append(m_keys, *item.meta);
        }
        if (item.badge) {
            m_keys += fieldSeparator;
            folder.append(m_keys, *item.badge);
        }
        m_keys += rowSeparator;
    }
    m_starts.push_back(m_keys.size());
    m_keys.squeeze();
    m_complete = true;
}

bool SectionSearchIndex::isComplete() const
{
    return m_complete;
}

const void *SectionSearchIndex::source() const
{
    return m_source;
}

const QList<qint32> &SectionSearchIndex::rows() const
{
    return m_rows;
}

std::optional<QList<qint32>> SectionSearchIndex::match(QByteArrayView needle, const QList<qint32> *candidates,
                                                       const Cancelled &cancelled) const
{
    QList<qint32> found;
    const qsizetype rowCount = qsizetype(m_starts.size()) - 1;
    if (!m_complete || rowCount <= 0)
        return found;
    const char *keys = m_keys.constData();
    if (needle.isEmpty()) {
        if (candidates)
            return *candidates;
        found.resize(rowCount);
        std::iota(found.begin(), found.end(), 0);
        return found;
    }
    qsizetype steps = 0;
    // A search per candidate row pays the substring search's set-up every time (for three
    // bytes or more, a table); over most of the rows one search through the whole buffer is
    // far cheaper, and its matches are then kept where they are candidates.
    if (candidates && candidates->size() * 4 < rowCount) {
        for (const qint32 row : *candidates) {
            if (cancelled && ++steps % checkEvery == 0 && cancelled())
                return std::nullopt;
            if (find(keys + m_starts[size_t(row)], keys + m_starts[size_t(row) + 1], needle))
                found.append(row);
        }
        return found;
    }
    // One search through the whole buffer; after a match the rest of its row is skipped.
    const char *end = keys + m_starts.back();
    qsizetype row = 0;
    const char *from = keys;
    auto candidate = candidates ? candidates->cbegin() : QList<qint32>::const_iterator();
    while (const char *hit = find(from, end, needle)) {
        if (cancelled && ++steps % checkEvery == 0 && cancelled())
            return std::nullopt;
        const qsizetype at = hit - keys;
        if (m_starts[size_t(row) + 1] <= at) {
            const auto next = std::upper_bound(m_starts.begin() + row + 1, m_starts.end(), at);
            row = qsizetype(next - m_starts.begin()) - 1;
        }
        if (candidates) {
            while (candidate != candidates->cend() && *candidate < row)
                ++candidate;
            if (candidate == candidates->cend())
                break;
        }
        if (!candidates || *candidate == row)
            found.append(qint32(row));
        ++row;
        if (row >= rowCount)
            break;
        from = keys + m_starts[size_t(row)];
    }
    return found;
}
