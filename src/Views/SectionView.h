#pragma once

#include "Models/AppSection.h"
#include "Models/AppSnapshot.h"
#include "Views/Toolkit/Refreshable.h"

#include <QPointer>
#include <QStackedWidget>

class AppViewModel;
class FeedRowDelegate;
class QListView;
class SectionListModel;

// One section's screen: every item of the section as a list, or an empty state
// naming what will appear there.
class SectionView : public QStackedWidget, public Refreshable
{
    Q_OBJECT

public:
    SectionView(AppViewModel *model, AppSection section, QWidget *parent = nullptr);

    AppSection section() const;
    // The navigation title: the section's title.
    QString title() const;
    QListView *listView() const;
    SectionListModel *listModel() const;

    QCoro::Task<> refresh() override;

    // Shows this snapshot's items of the section. The screen calls it when the
    // model's snapshot changes, or, while hidden, when it is shown again.
    void rebuild(const AppSnapshot &snapshot);

    static QString emptyTitle(AppSection section);
    static QString emptyDescription(AppSection section);

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildEmptyState();
    void snapshotChanged();

    QPointer<AppViewModel> m_model;
    AppSection m_section;
    QWidget *m_emptyState;
    QListView *m_list;
    SectionListModel *m_listModel;
    FeedRowDelegate *m_delegate;
    // The model's snapshot changed while the screen was hidden.
    bool m_stale = false;
};
