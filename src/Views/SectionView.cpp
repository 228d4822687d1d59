#include "SectionView.h"

#include "FeedRowDelegate.h"
#include "SectionListModel.h"
#include "ViewModels/AppViewModel.h"
#include "Views/Toolkit/StyledLabel.h"
#include "Views/Toolkit/SymbolView.h"

#include <QEvent>
#include <QListView>
#include <QVBoxLayout>

namespace {
constexpr int emptySymbolSize = 48;
// Rows measured per turn of the event loop while a long list is laid out.
constexpr int layoutBatchSize = 200;
} // namespace

SectionView::SectionView(AppViewModel *model, AppSection section, QWidget *parent)
    : QStackedWidget(parent)
    , m_model(model)
    , m_section(section)
    , m_emptyState(buildEmptyState())
    , m_list(new QListView(this))
    , m_listModel(new SectionListModel(section, this))
    , m_delegate(new FeedRowDelegate(this))
{
    setObjectName(QStringLiteral("sectionView"));
    setWindowTitle(title());

    // Rows differ in height (wrapping titles, one or two subtitle lines), so every
    // row must be measured; the batched mode measures the first rows at once and
    // the rest in the background, so even a very long list opens without waiting.
    m_list->setObjectName(QStringLiteral("sectionList"));
    m_list->setAccessibleName(title());
    m_list->setLayoutMode(QListView::Batched);
    m_list->setBatchSize(layoutBatchSize);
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

    addWidget(m_emptyState);
    addWidget(m_list);

    if (m_model)
        connect(m_model, &AppViewModel::snapshotChanged, this, &SectionView::snapshotChanged);
    rebuild(m_model ? m_model->snapshot() : AppSnapshot::empty());
}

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
    QStackedWidget::showEvent(event);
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

QCoro::Task<> SectionView::refresh()
{
    // Nothing of this screen is touched after the wait: it may be gone by then.
    if (AppViewModel *model = m_model)
        co_await model->load();
}

void SectionView::rebuild(const AppSnapshot &snapshot)
{
    m_stale = false;
    m_listModel->setSnapshot(snapshot);
    const bool hadFocus = m_list->hasFocus() || m_emptyState->hasFocus();
    setCurrentWidget(m_listModel->rowCount() == 0 ? m_emptyState : static_cast<QWidget *>(m_list));
    if (hadFocus)
        currentWidget()->setFocus();
}

// One whole sentence per noun: the English plural is the noun plus "s", which no other
// language can build from the noun alone.
QString SectionView::emptyTitle(AppSection section)
{
    if (section.itemNoun() == u"Bucket")
        //: An empty Storage section. English: "No " + the item noun + "s yet".
        return tr("No Buckets yet");
    //: An empty Files, Shared or Recent section. English: "No " + the item noun + "s yet".
    return tr("No Files yet");
}

QString SectionView::emptyDescription(AppSection section)
{
    if (section.itemNoun() == u"Bucket")
        //: Below "No Buckets yet". English: "New " + the noun in lower case + "s will appear here."
        return tr("New buckets will appear here.");
    //: Below "No Files yet". English: "New " + the noun in lower case + "s will appear here."
    return tr("New files will appear here.");
}

void SectionView::changeEvent(QEvent *event)
{
    QStackedWidget::changeEvent(event);
    if (event->type() == QEvent::ApplicationFontChange) {
        m_delegate->resetFonts();
        m_list->doItemsLayout();
    }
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
