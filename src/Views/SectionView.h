#pragma once

#include "Models/AppSection.h"
#include "Models/AppSnapshot.h"
#include "Views/Toolkit/Refreshable.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

class AppViewModel;
class QAction;
class FeedRowDelegate;
class QLineEdit;
class QListView;
class QStackedWidget;
class QToolButton;
class SectionListModel;
class SectionFilter;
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
    // The line under the title saying how many of the section's items are listed; shown
    // while the backend says it cut the section's list.
    QWidget *cutNote() const;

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
    // "The newest 200 of 357 files are listed."
    static QString cutNoteText(AppSection section, qint64 listed, qint64 total);

Q_SIGNALS:
    // The rows on display now match the find text (all rows when it is empty).
    void filterApplied(int matches);

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildEmptyState();
    QWidget *buildFindBar();
    QWidget *buildNoResults();
    QWidget *buildOfflineNotice();
    QWidget *buildCutNote();
    void updateCutNote(const AppSnapshot &snapshot, qint64 listed);
    void snapshotChanged();
    // Shows the offline notice and marks the rows as sample while the model is offline.
    void updateSample();
    void findTextChanged();
    void showMatches(const QList<qint32> &rows);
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
    StyledLabel *m_cutNoteLabel = nullptr;
    QWidget *m_cutNote;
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

    // The section's rows and which of them match the find text.
    SectionFilter *m_filter;
    std::optional<int> m_pendingScroll;
    // New rows are on their way to the screen: until their first paint, the list measures
    // only a screenful of them per turn, so that the paint does not wait for more.
    bool m_awaitingPaint = false;
};
