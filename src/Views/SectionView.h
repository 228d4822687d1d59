#pragma once

#include "Models/AppSection.h"
#include "Models/AppSnapshot.h"
#include "Views/Toolkit/Refreshable.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <atomic>
#include <memory>
#include <optional>

class AppViewModel;
class QAction;
class FeedRowDelegate;
class QLineEdit;
class QListView;
class QStackedWidget;
class QToolButton;
class SectionListModel;
class SectionSearchIndex;
class StyledLabel;

// One section's screen: every item of the section as a list, or an empty state
// naming what will appear there. A find field above the list, shown on request,
// narrows the list to the rows containing a text.
class SectionView : public QWidget, public Refreshable
{
    Q_OBJECT

public:
    SectionView(AppViewModel *model, AppSection section, QWidget *parent = nullptr);
    ~SectionView() override;

    AppSection section() const;
    // The navigation title: the section's title.
    QString title() const;
    QListView *listView() const;
    SectionListModel *listModel() const;
    // The page on display: the empty state, the list or the "no results" message.
    QWidget *currentWidget() const;
    QLineEdit *findField() const;
    // The offline notice above the list; shown while the model shows sample data.
    QWidget *offlineNotice() const;

    QCoro::Task<> refresh() override;

    // Shows this snapshot's items of the section. The screen calls it when the
    // model's snapshot changes, or, while hidden, when it is shown again. While a
    // find text is set, the new items are shown once they are filtered by it.
    void rebuild(const AppSnapshot &snapshot);

    // Shows the find field and puts the keyboard focus in it.
    void startFind();
    // Hides the find field and shows every row again.
    void endFind();
    // A filter of the rows is being computed; the list shows the previous rows meanwhile.
    bool isFiltering() const;

    static QString emptyTitle(AppSection section);
    static QString emptyDescription(AppSection section);
    static QString noResultsText(const QString &findText);

Q_SIGNALS:
    // The rows on display now match the find text (all rows when it is empty).
    void filterApplied(int matches);

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Matches;

    QWidget *buildEmptyState();
    QWidget *buildFindBar();
    QWidget *buildNoResults();
    QWidget *buildOfflineNotice();
    void snapshotChanged();
    // Shows the offline notice and marks the rows as sample while the model is offline.
    void updateSample();
    void findTextChanged();
    // Filters the current snapshot by the find text, off this thread.
    void runFilter();
    // Builds the search keys of the next slice of rows not yet indexed.
    void buildIndex();
    // A slice still being built is dropped when done; the next build starts after the
    // slices already built.
    void abandonIndexBuild();
    void dropIndex();
    void segmentBuilt(std::shared_ptr<const SectionSearchIndex> segment);
    // Rows (from the first) whose search keys are built.
    qint32 indexedRows() const;
    void applyMatches(const Matches &matches);
    // Shows `rows` of `snapshot`, keeping the current row when its item is still listed
    // and the scroll position when the rows around the top did not move.
    void replaceContent(const AppSnapshot &snapshot, QList<qint32> rows);
    void restoreScroll();
    void updatePage();
    void announceMatches(int matches);

    QPointer<AppViewModel> m_model;
    AppSection m_section;
    // Set while the find bar and the "no results" page below are built.
    QLineEdit *m_findField = nullptr;
    QToolButton *m_findDone = nullptr;
    StyledLabel *m_noResultsLabel = nullptr;
    QWidget *m_offlineNotice;
    QWidget *m_findBar;
    QStackedWidget *m_pages;
    QWidget *m_emptyState;
    QWidget *m_noResults;
    QListView *m_list;
    SectionListModel *m_listModel;
    FeedRowDelegate *m_delegate;
    QAction *m_copyRow;
    // The model's snapshot changed while the screen was hidden.
    bool m_stale = false;

    // The snapshot last given and every row of the section in it; the list model may show
    // fewer rows of it (filtered) or, while a filter runs, still the previous one.
    AppSnapshot m_snapshot;
    QList<qint32> m_allRows;
    // The folded find text; empty when nothing is filtered.
    QByteArray m_needle;
    // The search keys, in slices of the rows in list order: Find searches the slices that
    // are ready and goes on as the others arrive, so a first keystroke on a long list is
    // answered at once.
    struct Segment
    {
        std::shared_ptr<const SectionSearchIndex> index;
        qint32 start = 0; // its first row's place in m_allRows
    };
    QList<Segment> m_segments;
    bool m_buildingIndex = false;
    // The needle and matches (places in m_allRows) on display, for narrowing as the user
    // types on, and how many rows from the first they cover.
    QByteArray m_shownNeedle;
    QList<qint32> m_shownMatches;
    qint32 m_shownCovered = 0;
    // The latest filter has not answered yet; slices that arrive meanwhile are searched
    // after it.
    bool m_filterPending = false;
    bool m_searchNewSegments = false;
    // Incremented for every filter started: a running one that sees another number gives
    // up, and its result is dropped.
    std::shared_ptr<std::atomic<quint64>> m_filterGeneration;
    std::shared_ptr<std::atomic<quint64>> m_indexGeneration;
    int m_runningFilters = 0;
    std::optional<int> m_pendingScroll;
};
