#pragma once

#include "Models/AppSnapshot.h"

#include <QByteArray>
#include <QList>
#include <QObject>

#include <atomic>
#include <memory>
#include <optional>

class SectionSearchIndex;

// Which rows of a section contain a find text. The search keys are built off this thread
// in slices, and each slice is searched as it arrives, so a first keystroke on a long list
// is answered from the rows that are ready and completed as the rest come. The screen only
// sets the rows and the text and shows what comes back, as a find bar that emits and a
// model that filters.
class SectionFilter : public QObject
{
    Q_OBJECT

public:
    explicit SectionFilter(QObject *parent = nullptr);
    ~SectionFilter() override;

    // Every row of the section: places of its items in `snapshot`, in list order. While a
    // text is set they are filtered again, and matchesFound() follows.
    void setRows(const AppSnapshot &snapshot, QList<qint32> rows);
    const AppSnapshot &snapshot() const;
    const QList<qint32> &rows() const;

    // An empty text filters nothing and is answered at once: every row, with no signal.
    void setText(const QString &text);
    bool hasText() const;

    // Builds the search keys ahead of the first keystroke; drop() gives them back when
    // Find closes. A slice still being built is dropped when done.
    void prepare();
    void drop();

    // A filter is being computed, or a text is set and not every row was searched yet.
    bool isBusy() const;
    // Every row was searched for the text whose matches were last found.
    bool isComplete() const;

Q_SIGNALS:
    // The rows (places in the snapshot) that contain the text, of those searched so far.
    void matchesFound(const QList<qint32> &rows);

private:
    struct Matches;
    // The keys of a slice of the rows, and where in m_rows it starts.
    struct Segment
    {
        std::shared_ptr<const SectionSearchIndex> index;
        qint32 start = 0;
    };

    void run();
    void buildNextSlice();
    void sliceBuilt(std::shared_ptr<const SectionSearchIndex> slice);
    void abandonSlice();
    // Rows (from the first) whose search keys are built.
    qint32 indexedRows() const;
    void apply(const Matches &matches);

    AppSnapshot m_snapshot;
    QList<qint32> m_rows;
    // The folded text; empty when nothing is filtered.
    QByteArray m_needle;
    QList<Segment> m_segments;
    bool m_building = false;
    // The text and matches (places in m_rows) last answered, for narrowing as the user
    // types on, and how many rows from the first they cover.
    QByteArray m_shownNeedle;
    QList<qint32> m_shownMatches;
    qint32 m_shownCovered = 0;
    // The latest filter has not answered yet; slices that arrive meanwhile are searched
    // after it.
    bool m_pending = false;
    bool m_searchNewSlices = false;
    // Incremented for every filter or slice started: work that sees another number gives
    // up, and its result is dropped.
    std::shared_ptr<std::atomic<quint64>> m_filterGeneration;
    std::shared_ptr<std::atomic<quint64>> m_indexGeneration;
    int m_running = 0;
};
