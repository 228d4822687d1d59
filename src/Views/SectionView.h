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
    void snapshotChanged();
    void findTextChanged();
    // Filters the current snapshot by the find text, off this thread.
    void runFilter();
    void buildIndex();
    // An index still being built is dropped when done, and the next one starts afresh.
    void abandonIndexBuild();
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
    std::shared_ptr<const SectionSearchIndex> m_index;
    bool m_buildingIndex = false;
    // The needle and matches on display, for narrowing as the user types on.
    QByteArray m_shownNeedle;
    QList<qint32> m_shownMatches;
    // Incremented for every filter started: a running one that sees another number gives
    // up, and its result is dropped.
    std::shared_ptr<std::atomic<quint64>> m_filterGeneration;
    std::shared_ptr<std::atomic<quint64>> m_indexGeneration;
    int m_runningFilters = 0;
    std::optional<int> m_pendingScroll;
};
