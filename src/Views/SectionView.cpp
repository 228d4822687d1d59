#include "SectionView.h"

#include "Components/FeedRow.h"
#include "Components/OfflineBanner.h"
#include "FeedRowDelegate.h"
#include "SectionFilter.h"
#include "SectionListModel.h"
#include "ViewModels/AppViewModel.h"
#include "Views/ScreenReload.h"
#include "Views/Toolkit/StyledLabel.h"
#include "Views/Toolkit/SymbolView.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QMenu>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
constexpr int emptySymbolSize = 48;
// Rows measured per turn of the event loop while a long list is laid out: measuring is
// quick, so a batch is a few milliseconds and the window stays responsive meanwhile.
constexpr int layoutBatchSize = 8192;
// Rows measured per turn before new rows are first painted: more than any screen shows.
constexpr int firstBatchSize = 256;
} // namespace

SectionView::SectionView(AppViewModel *model, AppSection section, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_section(section)
    , m_offlineNotice(buildOfflineNotice())
    , m_cutNote(buildCutNote())
    , m_findBar(buildFindBar())
    , m_pages(new QStackedWidget(this))
    , m_emptyState(buildEmptyState())
    , m_noResults(buildNoResults())
    , m_list(new QListView(this))
    , m_listModel(new SectionListModel(section, this))
    , m_delegate(new FeedRowDelegate(this))
    , m_filter(new SectionFilter(this))
{
    setObjectName(QStringLiteral("sectionView"));
    setWindowTitle(title());

    // Rows differ in height (wrapping titles, one or two subtitle lines), so every
    // row must be measured; the batched mode measures the first rows at once and
    // the rest in the following turns of the event loop, so even a very long list
    // opens without waiting.
    m_list->setObjectName(QStringLiteral("sectionList"));
    m_list->setAccessibleName(title());
    m_list->setLayoutMode(QListView::Batched);
    m_list->setBatchSize(firstBatchSize);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setUniformItemSizes(false);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSpacing(0);
    m_list->setFocusPolicy(Qt::StrongFocus);
    m_list->setItemDelegate(m_delegate);
    m_list->setModel(m_listModel);
    m_list->viewport()->installEventFilter(this);
    // Rows do nothing when activated, so the list has no hover highlight; Copy (Ctrl+C or
    // the context menu) takes the row's text, as on the dashboard.
    m_copyRow = FeedRow::createCopyAction(m_list);
    connect(m_copyRow, &QAction::triggered, this, [this] {
        if (const QModelIndex current = m_list->currentIndex(); current.isValid())
            QGuiApplication::clipboard()->setText(FeedRowPainter::copyText(m_listModel->item(current.row())));
    });
    m_list->addAction(m_copyRow);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        // The menu is about the row under the pointer, which becomes the current one.
        const QModelIndex index = m_list->indexAt(at);
        if (!index.isValid())
            return;
        m_list->setCurrentIndex(index);
        // Shown without waiting in a loop of its own; it goes when it closes.
        auto *menu = new QMenu(m_list);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->addAction(m_copyRow);
        menu->popup(m_list->viewport()->mapToGlobal(at));
    });
    // A scroll position kept across a reload waits for the rows above it to be laid out;
    // the user scrolling first wins.
    connect(m_list->verticalScrollBar(), &QScrollBar::rangeChanged, this, &SectionView::restoreScroll);
    connect(m_list->verticalScrollBar(), &QScrollBar::actionTriggered, this,
            [this] { m_pendingScroll.reset(); });

    m_pages->addWidget(m_emptyState);
    m_pages->addWidget(m_list);
    m_pages->addWidget(m_noResults);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_offlineNotice);
    column->addWidget(m_cutNote);
    column->addWidget(m_findBar);
    column->addWidget(m_pages, 1);
    setFocusProxy(m_pages);

    connect(m_filter, &SectionFilter::matchesFound, this, &SectionView::showMatches);
    if (m_model) {
        connect(m_model, &AppViewModel::snapshotChanged, this, &SectionView::snapshotChanged);
        connect(m_model, &AppViewModel::isOfflineChanged, this, &SectionView::updateSample);
    }
    updateSample();
    rebuild(m_model ? m_model->snapshot() : AppSnapshot::empty());
}

SectionView::~SectionView() = default;

void SectionView::snapshotChanged()
{
    // Picking a section's items out of a very large snapshot takes a while; screens
    // that are not on view catch up when they are shown.
    if (!isVisible()) {
        m_stale = true;
        return;
    }
    if (m_model)
        rebuild(m_model->snapshot());
}

void SectionView::showEvent(QShowEvent *event)
{
    if (m_stale && m_model)
        rebuild(m_model->snapshot());
    QWidget::showEvent(event);
}

void SectionView::updateSample()
{
    const bool sample = m_model && m_model->isOffline();
    m_offlineNotice->setVisible(sample);
    if (sample == m_listModel->isSample())
        return;
    m_delegate->setSample(sample);
    m_listModel->setSample(sample);
    // The badge may change a row's height.
    m_list->doItemsLayout();
}

AppSection SectionView::section() const
{
    return m_section;
}

QString SectionView::title() const
{
    return m_section.localizedTitle();
}

QListView *SectionView::listView() const
{
    return m_list;
}

SectionListModel *SectionView::listModel() const
{
    return m_listModel;
}

QWidget *SectionView::currentWidget() const
{
    return m_pages->currentWidget();
}

QLineEdit *SectionView::findField() const
{
    return m_findField;
}

QWidget *SectionView::offlineNotice() const
{
    return m_offlineNotice;
}

QWidget *SectionView::cutNote() const
{
    return m_cutNote;
}

bool SectionView::isFiltering() const
{
    return m_filter->isBusy();
}

QCoro::Task<> SectionView::refresh()
{
    return ScreenReload::loadModel(m_model);
}

void SectionView::rebuild(const AppSnapshot &snapshot)
{
    m_stale = false;
    QList<qint32> rows = m_listModel->rowsOf(snapshot);
    updateCutNote(snapshot, rows.size());
    // While a find text is set, the previous rows stay on display until the new ones are
    // filtered.
    m_filter->setRows(snapshot, std::move(rows));
    if (m_filter->hasText())
        return;
    replaceContent(snapshot, m_filter->rows());
    updatePage();
    // Find is open: its search keys are prepared again, for this snapshot.
    if (m_findBar->isVisible())
        m_filter->prepare();
}

void SectionView::replaceContent(const AppSnapshot &snapshot, QList<qint32> rows)
{
    QString currentId;
    int currentRow = -1;
    if (const QModelIndex current = m_list->currentIndex(); current.isValid()) {
        currentRow = current.row();
        currentId = m_listModel->item(currentRow).id;
    }
    // The row at the top of the view: when the same item is in the same row afterwards,
    // the content around it did not move and the scroll position is kept.
    const int scroll = m_list->verticalScrollBar()->value();
    QString topId;
    int topRow = -1;
    if (const QModelIndex top = m_list->indexAt(QPoint(1, 1)); top.isValid()) {
        topRow = top.row();
        topId = m_listModel->item(topRow).id;
    }

    m_pendingScroll.reset();
    m_awaitingPaint = true;
    m_list->setBatchSize(firstBatchSize);
    m_listModel->setContent(snapshot, std::move(rows));

    if (currentRow >= 0) {
        const int row = m_listModel->rowOfId(currentId, currentRow);
        if (row >= 0)
            m_list->selectionModel()->setCurrentIndex(m_listModel->index(row), QItemSelectionModel::NoUpdate);
    }
    if (topRow >= 0 && topRow < m_listModel->rowCount() && m_listModel->item(topRow).id == topId
        && scroll > 0) {
        m_pendingScroll = scroll;
        restoreScroll();
    }
}

void SectionView::restoreScroll()
{
    if (!m_pendingScroll)
        return;
    QScrollBar *bar = m_list->verticalScrollBar();
    if (bar->maximum() < *m_pendingScroll)
        return;
    bar->setValue(*m_pendingScroll);
    m_pendingScroll.reset();
}

void SectionView::updatePage()
{
    QWidget *page = m_list;
    if (m_filter->rows().isEmpty())
        page = m_emptyState;
    // "No results" only once every row was searched; until then more may come.
    else if (m_listModel->rowCount() == 0 && m_filter->isComplete())
        page = m_noResults;
    if (page == m_noResults) {
        m_noResultsLabel->setText(noResultsText(m_findField->text()));
        m_noResults->setAccessibleName(m_noResultsLabel->text());
    }
    const bool hadFocus = m_pages->currentWidget() && m_pages->currentWidget()->hasFocus();
    m_pages->setCurrentWidget(page);
    if (hadFocus)
        page->setFocus();
}

// One whole sentence per noun (Storage lists buckets, the others files): the English plural
// is the noun plus "s", which no other language can build from the noun alone.
QString SectionView::emptyTitle(AppSection section)
{
    if (section == AppSection::storage)
        //: An empty Storage section. English: "No " + the item noun + "s yet".
        return tr("No Buckets yet");
    //: An empty Files, Shared or Recent section. English: "No " + the item noun + "s yet".
    return tr("No Files yet");
}

QString SectionView::emptyDescription(AppSection section)
{
    if (section == AppSection::storage)
        //: Below "No Buckets yet". English: "New " + the noun in lower case + "s will appear here."
        return tr("New buckets will appear here.");
    //: Below "No Files yet". English: "New " + the noun in lower case + "s will appear here."
    return tr("New files will appear here.");
}

QString SectionView::noResultsText(const QString &findText)
{
    return tr("No results for “%1”").arg(findText);
}

QString SectionView::cutNoteText(AppSection section, qint64 listed, qint64 total)
{
    // The plural follows the total; the count listed is always more than one where a
    // backend cuts lists at a bound.
    const QString shown = QLocale().toString(listed);
    if (section == AppSection::storage)
        //: Under the Storage title when the backend sent only some buckets. %1: how many are
        //: listed, %Ln: how many there are.
        return tr("%1 of %Ln buckets are listed.", nullptr, int(qMin<qint64>(total, INT_MAX))).arg(shown);
    //: Under a section's title when the backend sent only its newest files. %1: how many are
    //: listed, %Ln: how many there are.
    return tr("The newest %1 of %Ln files are listed.", nullptr, int(qMin<qint64>(total, INT_MAX)))
        .arg(shown);
}

void SectionView::updateCutNote(const AppSnapshot &snapshot, qint64 listed)
{
    // A total no larger than what arrived says nothing was left out.
    const qint64 total = snapshot.sectionTotals.value(m_section.rawValue(), -1);
    const bool cut = total > listed;
    if (cut) {
        const QString text = cutNoteText(m_section, listed, total);
        m_cutNoteLabel->setText(text);
        m_cutNoteLabel->setAccessibleName(text);
    }
    m_cutNote->setVisible(cut);
}

void SectionView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ApplicationFontChange) {
        m_delegate->resetFonts();
        m_list->doItemsLayout();
    }
}

void SectionView::startFind()
{
    m_findBar->show();
    m_findField->setFocus(Qt::ShortcutFocusReason);
    m_findField->selectAll();
    // The search keys are prepared while the person starts to type, slice by slice.
    m_filter->prepare();
}

void SectionView::endFind()
{
    const bool hadFocus = m_findBar->isAncestorOf(QApplication::focusWidget());
    m_findField->clear(); // shows every row again
    m_findBar->hide();
    // The keys are built again when the user searches again; until then they are only
    // memory. A slice still being built is dropped when done.
    m_filter->drop();
    if (hadFocus)
        m_pages->currentWidget()->setFocus(Qt::OtherFocusReason);
}

bool SectionView::eventFilter(QObject *watched, QEvent *event)
{
    if (m_awaitingPaint && watched == m_list->viewport() && event->type() == QEvent::Paint) {
        // From the next turn on: a batch already due in this one stays small.
        m_awaitingPaint = false;
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!m_awaitingPaint)
                    m_list->setBatchSize(layoutBatchSize);
            },
            Qt::QueuedConnection);
    }
    if (watched == m_findField && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        endFind();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void SectionView::findTextChanged()
{
    m_filter->setText(m_findField->text());
    if (m_filter->hasText())
        return; // showMatches() follows
    m_findField->setAccessibleDescription(QString());
    replaceContent(m_filter->snapshot(), m_filter->rows());
    updatePage();
    Q_EMIT filterApplied(m_listModel->rowCount());
}

void SectionView::showMatches(const QList<qint32> &rows)
{
    replaceContent(m_filter->snapshot(), rows);
    updatePage();
    announceMatches(m_listModel->rowCount());
    Q_EMIT filterApplied(m_listModel->rowCount());
}

void SectionView::announceMatches(int matches)
{
    // Read with the field by screen readers, and announced as it changes.
    const QString count = matches == 1 ? tr("1 match") : tr("%n matches", nullptr, matches);
    m_findField->setAccessibleDescription(count);
    m_list->setAccessibleDescription(count);
    if (QAccessible::isActive()) {
        QAccessibleEvent event(m_findField, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&event);
    }
}

QWidget *SectionView::buildFindBar()
{
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("findBar"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);

    m_findField = new QLineEdit(bar);
    m_findField->setObjectName(QStringLiteral("findField"));
    m_findField->setPlaceholderText(tr("Find in %1").arg(title()));
    m_findField->setAccessibleName(tr("Find in %1").arg(title()));
    m_findField->setClearButtonEnabled(true);
    m_findField->installEventFilter(this);
    connect(m_findField, &QLineEdit::textChanged, this, &SectionView::findTextChanged);
    row->addWidget(m_findField, 1);

    m_findDone = new QToolButton(bar);
    m_findDone->setObjectName(QStringLiteral("findDoneButton"));
    m_findDone->setText(tr("Done"));
    m_findDone->setAccessibleName(tr("Close find"));
    connect(m_findDone, &QToolButton::clicked, this, &SectionView::endFind);
    row->addWidget(m_findDone);

    bar->hide();
    return bar;
}

QWidget *SectionView::buildOfflineNotice()
{
    // The dashboard's notice, at the top of the screen, so that sample rows are never
    // taken for the person's own.
    auto *notice = new QWidget(this);
    notice->setObjectName(QStringLiteral("offlineNotice"));
    auto *row = new QVBoxLayout(notice);
    row->setContentsMargins(12, 8, 12, 0);
    row->addWidget(new OfflineBanner(notice));
    notice->hide();
    return notice;
}

QWidget *SectionView::buildCutNote()
{
    auto *note = new QWidget(this);
    note->setObjectName(QStringLiteral("cutNote"));
    auto *row = new QVBoxLayout(note);
    row->setContentsMargins(12, 8, 12, 0);
    m_cutNoteLabel = new StyledLabel(QString(), TextStyle::subheadline, std::nullopt,
                                     StyledLabel::Foreground::secondary, note);
    m_cutNoteLabel->setObjectName(QStringLiteral("cutNoteText"));
    m_cutNoteLabel->setWordWrap(true);
    row->addWidget(m_cutNoteLabel);
    note->hide();
    return note;
}

QWidget *SectionView::buildNoResults()
{
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("noResults"));
    page->setFocusPolicy(Qt::StrongFocus);
    auto *column = new QVBoxLayout(page);
    column->addStretch(1);
    m_noResultsLabel = new StyledLabel(QString(), TextStyle::title3, std::nullopt,
                                       StyledLabel::Foreground::secondary, page);
    m_noResultsLabel->setObjectName(QStringLiteral("noResultsText"));
    m_noResultsLabel->setAlignment(Qt::AlignHCenter);
    m_noResultsLabel->setWordWrap(true);
    column->addWidget(m_noResultsLabel);
    column->addStretch(1);
    return page;
}

QWidget *SectionView::buildEmptyState()
{
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("emptyState"));
    page->setFocusPolicy(Qt::StrongFocus);
    auto *column = new QVBoxLayout(page);
    column->setSpacing(8);
    column->addStretch(1);

    auto *symbol = new SymbolView(m_section.icon(), emptySymbolSize, page);
    symbol->setObjectName(QStringLiteral("emptySymbol"));
    symbol->setSecondary(true);
    column->addWidget(symbol, 0, Qt::AlignHCenter);
    column->addSpacing(4);

    auto *titleLabel = new StyledLabel(emptyTitle(m_section), TextStyle::title2, QFont::Bold,
                                       StyledLabel::Foreground::primary, page);
    titleLabel->setObjectName(QStringLiteral("emptyTitle"));
    auto *description = new StyledLabel(emptyDescription(m_section), TextStyle::body, std::nullopt,
                                        StyledLabel::Foreground::secondary, page);
    description->setObjectName(QStringLiteral("emptyDescription"));
    for (StyledLabel *label : { titleLabel, description }) {
        label->setAlignment(Qt::AlignHCenter);
        label->setWordWrap(true);
        column->addWidget(label);
    }
    column->addStretch(1);
    page->setAccessibleName(emptyTitle(m_section));
    page->setAccessibleDescription(emptyDescription(m_section));
    return page;
}
