#include "RootView.h"

#include "Models/AppSection.h"
#include "Services/AppIdentity.h"
#include "Views/DashboardView.h"
#include "Views/SectionView.h"
#include "Views/SettingsView.h"
#include "Views/Toolkit/Colors.h"
#include "Views/Toolkit/Symbols.h"
#include "Views/Toolkit/TextStyle.h"

#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QResizeEvent>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int sidebarWidth = 210;
// The room the detail area is given before the sidebar, and the least the sidebar keeps
// (its symbols and the start of their titles), in average characters of the font.
constexpr int detailRoomInCharacters = 60;
constexpr int sidebarLeastCharacters = 5;
constexpr int rowHeight = 32;
constexpr int symbolSide = 18;
constexpr int sidebarInset = 6;
constexpr qreal selectionOpacity = 0.22;
constexpr float sidebarShade = 0.045f;

} // namespace

RootView::RootView(AppViewModel *model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(u"rootView"_s);

    m_title = new QLabel(AppIdentity::name());
    m_title->setObjectName(u"sidebarTitle"_s);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(TextStyles::font(TextStyle::title3, QFont::Bold));
    m_title->setAccessibleName(AppIdentity::name());
    m_title->setContentsMargins(sidebarInset, 12, sidebarInset, 4);

    m_sidebar = new QListWidget;
    m_sidebar->setObjectName(u"sidebar"_s);
    m_sidebar->setAccessibleName(tr("Sidebar"));
    m_sidebar->setFrameShape(QFrame::NoFrame);
    m_sidebar->setSelectionMode(QAbstractItemView::SingleSelection);
    m_sidebar->setIconSize(QSize(symbolSide, symbolSide));
    m_sidebar->setUniformItemSizes(true);
    m_sidebar->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The pane behind it paints the sidebar's shade.
    m_sidebar->setAutoFillBackground(false);
    m_sidebar->viewport()->setAutoFillBackground(false);

    addPlace(tr("Dashboard"), u"square.grid.2x2"_s, { Place::Kind::dashboard, std::nullopt });
    // Section rows come from the section list itself, so the sidebar always matches it.
    for (const AppSection &section : AppSection::allCases())
        addPlace(section.localizedTitle(), section.icon(), { Place::Kind::section, section });
    addPlace(tr("Settings"), u"gearshape"_s, { Place::Kind::settings, std::nullopt });

    // Nothing is picked until the person picks: no selection, and no current row, so
    // that focusing the list does not make one current either.
    m_sidebar->setCurrentIndex(QModelIndex());
    m_sidebar->clearSelection();
    connect(m_sidebar, &QListWidget::itemSelectionChanged, this, &RootView::showPickedRow);

    m_sidebarPane = new QWidget;
    auto *sidebarPane = m_sidebarPane;
    sidebarPane->setObjectName(u"sidebarPane"_s);
    sidebarPane->setAutoFillBackground(true);
    auto *sidebarLayout = new QVBoxLayout(sidebarPane);
    sidebarLayout->setContentsMargins(sidebarInset, 0, sidebarInset, 0);
    sidebarLayout->setSpacing(0);
    sidebarLayout->addWidget(m_title);
    sidebarLayout->addWidget(m_sidebar, 1);

    m_detail = new QStackedWidget;
    m_detail->setObjectName(u"detail"_s);

    m_splitter = new QSplitter(Qt::Horizontal);
    auto *splitter = m_splitter;
    splitter->setObjectName(u"rootSplitter"_s);
    splitter->setChildrenCollapsible(false);
    // A hairline between the panes; it can still be dragged.
    splitter->setHandleWidth(1);
    splitter->addWidget(sidebarPane);
    splitter->addWidget(m_detail);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({ sidebarWidth, 1000 - sidebarWidth });
    connect(splitter, &QSplitter::splitterMoved, this, [this] { m_sidebarSizedByUser = true; });
    m_sidebar->setTextElideMode(Qt::ElideRight);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);

    updateSidebarColours();

    showScreenOf(0);
}

QListWidget *RootView::sidebar() const
{
    return m_sidebar;
}

int RootView::placeCount() const
{
    return m_sidebar->count();
}

QString RootView::placeTitle(int place) const
{
    const QListWidgetItem *item = m_sidebar->item(place);
    return item ? item->text() : QString();
}

void RootView::showPlace(int place)
{
    if (QListWidgetItem *item = m_sidebar->item(place)) {
        m_sidebar->setCurrentItem(item);
        item->setSelected(true);
    }
}

int RootView::settingsPlace() const
{
    for (int place = 0; place < m_places.size(); ++place)
        if (m_places.at(place).kind == Place::Kind::settings)
            return place;
    Q_UNREACHABLE();
    return -1;
}

void RootView::showSettings()
{
    showPlace(settingsPlace());
}

QWidget *RootView::currentDetail() const
{
    return m_detail->currentWidget();
}

void RootView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        updateSidebarColours();
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ApplicationFontChange)
        placeSplitter();
}

void RootView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeSplitter();
}

void RootView::placeSplitter()
{
    const QFontMetrics metrics = m_sidebar->fontMetrics();
    const int character = metrics.averageCharWidth();
    const int frame
        = symbolSide + 4 * sidebarInset + m_sidebar->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) * 2;
    const int least = frame + sidebarLeastCharacters * character;
    m_sidebarPane->setMinimumWidth(least);
    if (m_sidebarSizedByUser)
        return;
    // The rows' titles are fixed; measured once per font, not at every resize.
    if (m_widestTitle < 0 || m_widestTitleFont != m_sidebar->font()) {
        m_widestTitleFont = m_sidebar->font();
        m_widestTitle = 0;
        for (int row = 0; row < m_sidebar->count(); ++row)
            m_widestTitle = qMax(m_widestTitle, metrics.horizontalAdvance(m_sidebar->item(row)->text()));
    }
    const int widest = m_widestTitle;
    const int preferred = qMax(sidebarWidth, frame + widest + 2 * character);
    const int total = m_splitter->width() - m_splitter->handleWidth();
    const int sidebar = qBound(least, total - detailRoomInCharacters * character, preferred);
    if (m_splitter->sizes().value(0) != sidebar)
        m_splitter->setSizes({ sidebar, qMax(0, total - sidebar) });
}

void RootView::addPlace(const QString &title, const QString &symbol, Place place)
{
    m_places.append(place);
    m_screens.append(nullptr);
    auto *item = new QListWidgetItem(Symbols::icon(symbol, Colors::accent()), title, m_sidebar);
    item->setData(Qt::AccessibleTextRole, title);
    item->setSizeHint(QSize(0, rowHeight));
}

void RootView::updateSidebarColours()
{
    const QPalette base = palette();
    // A shade set apart from the detail area, a little towards the text colour.
    QPalette pane = m_sidebarPane->palette();
    pane.setColor(
        QPalette::Window,
        Colors::blend(base.color(QPalette::Window), base.color(QPalette::WindowText), sidebarShade));
    m_sidebarPane->setPalette(pane);

    // The picked row is marked by a light wash of the accent under ordinary text, so
    // its accent-coloured symbol stays visible on it, in light and dark alike.
    QPalette list = m_sidebar->palette();
    const QColor wash = Colors::withOpacity(Colors::accent(), selectionOpacity);
    for (const auto group : { QPalette::Active, QPalette::Inactive }) {
        list.setColor(group, QPalette::Highlight, wash);
        list.setColor(group, QPalette::HighlightedText, base.color(group, QPalette::Text));
    }
    m_sidebar->setPalette(list);
}

void RootView::showPickedRow()
{
    const QList<QListWidgetItem *> picked = m_sidebar->selectedItems();
    // A row can be unselected (Ctrl+click); the detail area then keeps what it shows.
    if (picked.isEmpty())
        return;
    showScreenOf(m_sidebar->row(picked.first()));
}

void RootView::showScreenOf(int place)
{
    QWidget *screen = m_screens.at(place);
    if (!screen) {
        screen = makeScreen(m_places.at(place));
        m_screens[place] = screen;
        m_detail->addWidget(screen);
    }
    if (m_detail->currentWidget() == screen)
        return;
    m_detail->setCurrentWidget(screen);
    Q_EMIT currentDetailChanged(screen);
}

QWidget *RootView::makeScreen(const Place &place)
{
    switch (place.kind) {
    case Place::Kind::settings:
        return new SettingsView(m_model);
    case Place::Kind::section:
        return new SectionView(m_model, *place.section);
    case Place::Kind::dashboard:
        break;
    }
    auto *dashboard = new DashboardView(m_model);
    connect(dashboard, &DashboardView::sectionRequested, this, [this](AppSection section) {
        // As if its sidebar row were picked, so the sidebar shows where the person is.
        for (int place = 0; place < m_places.size(); ++place)
            if (m_places.at(place).section == section)
                showPlace(place);
        // Following a link takes the keyboard along: the heading it left is hidden now.
        if (auto *screen = qobject_cast<SectionView *>(currentDetail()); screen && screen->currentWidget())
            screen->currentWidget()->setFocus(Qt::OtherFocusReason);
    });
    return dashboard;
}
