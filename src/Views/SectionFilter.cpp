#include "SectionFilter.h"

#include "SearchKey.h"
#include "SectionSearchIndex.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

namespace {
// Rows of the first slice of search keys, and the most of any slice: a small first slice
// answers a first keystroke soon; larger ones after it cost fewer rounds.
constexpr qint32 firstSliceRows = 16384;
constexpr qint32 largestSliceRows = 131072;
} // namespace

struct SectionFilter::Matches
{
    // Places in m_rows, in order; absent when the filter was superseded.
    std::optional<QList<qint32>> rows;
    // Rows from the first that were searched.
    qint32 covered = 0;
};

SectionFilter::SectionFilter(QObject *parent)
    : QObject(parent)
    , m_filterGeneration(std::make_shared<std::atomic<quint64>>(0))
    , m_indexGeneration(std::make_shared<std::atomic<quint64>>(0))
{ }

SectionFilter::~SectionFilter()
{
    // Work still running gives up at its next check.
    ++*m_filterGeneration;
    ++*m_indexGeneration;
}

void SectionFilter::setRows(const AppSnapshot &snapshot, QList<qint32> rows)
{
    m_snapshot = snapshot;
    m_rows = std::move(rows);
    // Keys of another snapshot are of no more use, and hold that snapshot's items; a slice
    // still being built is of the snapshot before, and is dropped when done.
    if (!m_segments.isEmpty() && m_segments.first().index->source() != m_snapshot.items.constData())
        m_segments.clear();
    abandonSlice();
    m_shownNeedle.clear();
    m_shownMatches.clear();
    m_shownCovered = 0;
    if (m_needle.isEmpty()) {
        ++*m_filterGeneration;
        m_pending = false;
        return;
    }
    run();
}

const AppSnapshot &SectionFilter::snapshot() const
{
    return m_snapshot;
}

const QList<qint32> &SectionFilter::rows() const
{
    return m_rows;
}

void SectionFilter::setText(const QString &text)
{
    m_needle = SearchKey::fold(text);
    if (!m_needle.isEmpty()) {
        run();
        return;
    }
    ++*m_filterGeneration;
    m_pending = false;
    m_shownNeedle.clear();
    m_shownMatches.clear();
    m_shownCovered = 0;
}

bool SectionFilter::hasText() const
{
    return !m_needle.isEmpty();
}

void SectionFilter::prepare()
{
    buildNextSlice();
}

void SectionFilter::drop()
{
    m_segments.clear();
    abandonSlice();
}

bool SectionFilter::isBusy() const
{
    // Building keys while nothing is being searched is preparing, not filtering, but a
    // search that has not covered every row yet is still under way.
    return m_running > 0 || m_building || (!m_needle.isEmpty() && m_shownCovered < m_rows.size());
}

bool SectionFilter::isComplete() const
{
    return m_shownCovered >= m_rows.size();
}

qint32 SectionFilter::indexedRows() const
{
    if (m_segments.isEmpty())
        return 0;
    const Segment &last = m_segments.last();
    return last.start + qint32(last.index->rows().size());
}

void SectionFilter::run()
{
    if (m_rows.isEmpty()) {
        // Nothing to search: the answer is known.
        ++*m_filterGeneration;
        m_pending = false;
        m_shownNeedle = m_needle;
        m_shownCovered = 0;
        apply(Matches { QList<qint32>(), 0 });
        return;
    }
    if (!m_building && indexedRows() < m_rows.size())
        buildNextSlice();
    if (m_segments.isEmpty())
        return; // the first slice runs the filter when it is ready
    const quint64 generation = ++*m_filterGeneration;
    m_pending = true;
    m_searchNewSlices = false;
    // Rows already searched for this very text keep their matches; typing on only
    // narrows the rows on display, so just those are searched again. Rows past what was
    // searched before are searched in full.
    QList<qint32> kept;
    qint32 keptEnd = 0;
    std::optional<QList<qint32>> candidates;
    qint32 candidatesEnd = 0;
    if (!m_shownNeedle.isEmpty() && m_needle == m_shownNeedle) {
        kept = m_shownMatches;
        keptEnd = m_shownCovered;
    } else if (!m_shownNeedle.isEmpty() && m_needle.contains(m_shownNeedle)) {
        candidates = m_shownMatches;
        candidatesEnd = m_shownCovered;
    }
    auto cancelled = [latest = m_filterGeneration, generation] { return latest->load() != generation; };
    auto work = [segments = m_segments, needle = m_needle, kept = std::move(kept), keptEnd,
                 candidates = std::move(candidates), candidatesEnd, cancelled] {
        Matches result;
        QList<qint32> found = kept;
        QList<qint32> local;
        auto candidate = candidates ? candidates->cbegin() : QList<qint32>::const_iterator();
        for (const Segment &segment : segments) {
            const qint32 start = segment.start;
            const auto end = qint32(start + segment.index->rows().size());
            result.covered = end;
            if (end <= keptEnd)
                continue;
            std::optional<QList<qint32>> matches;
            if (candidates && end <= candidatesEnd) {
                local.clear();
                for (; candidate != candidates->cend() && *candidate < end; ++candidate)
                    local.append(*candidate - start);
                matches = segment.index->match(needle, &local, cancelled);
            } else {
                matches = segment.index->match(needle, nullptr, cancelled);
            }
            if (!matches)
                return Matches {};
            for (const qint32 match : std::as_const(*matches))
                found.append(start + match);
        }
        result.rows = std::move(found);
        return result;
    };
    auto *watcher = new QFutureWatcher<Matches>(this);
    ++m_running;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation, needle = m_needle] {
        watcher->deleteLater();
        --m_running;
        const Matches matches = watcher->result();
        if (generation != m_filterGeneration->load() || !matches.rows)
            return; // a newer filter has started
        m_pending = false;
        m_shownNeedle = needle;
        m_shownCovered = matches.covered;
        apply(matches);
        if (m_searchNewSlices)
            run();
    });
    watcher->setFuture(QtConcurrent::run(std::move(work)));
}

void SectionFilter::buildNextSlice()
{
    if (m_building)
        return; // its end builds the next slice and runs the filter for the text then set
    const qint32 start = indexedRows();
    const auto total = qint32(m_rows.size());
    if (start >= total)
        return;
    m_building = true;
    const quint64 generation = ++*m_indexGeneration;
    // Each slice twice the one before, from a small first one.
    const qint32 previous = m_segments.isEmpty() ? 0 : qint32(m_segments.last().index->rows().size());
    const qint32 length = qMin(total - start, qBound(firstSliceRows, 2 * previous, largestSliceRows));
    auto cancelled = [latest = m_indexGeneration, generation] { return latest->load() != generation; };
    auto work = [snapshot = m_snapshot, rows = m_rows.mid(start, length), cancelled] {
        auto index = std::make_shared<const SectionSearchIndex>(snapshot, rows, cancelled);
        return index->isComplete() ? index : nullptr;
    };
    using Built = std::shared_ptr<const SectionSearchIndex>;
    auto *watcher = new QFutureWatcher<Built>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation != m_indexGeneration->load())
            return;
        m_building = false;
        if (Built slice = watcher->result())
            sliceBuilt(std::move(slice));
    });
    watcher->setFuture(QtConcurrent::run(std::move(work)));
}

void SectionFilter::sliceBuilt(std::shared_ptr<const SectionSearchIndex> slice)
{
    m_segments.append(Segment { std::move(slice), indexedRows() });
    buildNextSlice();
    if (m_needle.isEmpty())
        return;
    // The slice is searched once the filter under way has answered, so that slices
    // arriving in quick succession never keep a first answer from coming.
    if (m_pending)
        m_searchNewSlices = true;
    else
        run();
}

void SectionFilter::abandonSlice()
{
    ++*m_indexGeneration;
    m_building = false;
}

void SectionFilter::apply(const Matches &matches)
{
    m_shownMatches = *matches.rows;
    QList<qint32> rows;
    rows.reserve(m_shownMatches.size());
    for (const qint32 match : std::as_const(m_shownMatches))
        rows.append(m_rows.at(match));
    Q_EMIT matchesFound(rows);
}
