#include "DashboardView.h"

#include "Components/FeedRow.h"
#include "Components/MetricGrid.h"
#include "Components/OfflineBanner.h"
#include "Components/SectionLink.h"
#include "Models/AppSection.h"
#include "Services/AppIdentity.h"
#include "UpdateBanner.h"
#include "ViewModels/AppViewModel.h"
#include "Views/ScreenReload.h"
#include "Views/Toolkit/StyledLabel.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

using Previews = std::array<QList<FeedItem>, DashboardView::sectionCount>;

// The first `limit` items of every section, in one pass over the snapshot.
Previews previews(const AppSnapshot &snapshot, qsizetype limit)
{
    Previews result;
    const auto &sections = AppSection::allCases();
    std::array<QString, DashboardView::sectionCount> rawValues;
    for (size_t i = 0; i < sections.size(); ++i)
        rawValues[i] = sections[i].rawValue();
    size_t full = 0;
    for (const FeedItem &item : snapshot.items) {
        for (size_t i = 0; i < rawValues.size(); ++i) {
            if (item.section == rawValues[i]) {
                if (result[i].size() < limit && (result[i].append(item), result[i].size() == limit))
                    ++full;
                break;
            }
        }
        if (full == rawValues.size())
            break;
    }
    return result;
}

QWidget *sectionPreview(AppSection section, const QList<FeedItem> &items, bool sample, QWidget *parent,
                        DashboardView *dashboard)
{
    auto *preview = new QWidget(parent);
    preview->setObjectName(QStringLiteral("sectionPreview"));
    preview->setProperty("section", section.rawValue());
    auto *stack = new QVBoxLayout(preview);
    stack->setContentsMargins(0, 4, 0, 0);
    stack->setSpacing(8);
    // The heading leads to the section's own screen, which lists all of its items.
    auto *heading = new SectionLink(section.icon(), section.localizedTitle(), TextStyle::headline, preview);
    heading->setObjectName(QStringLiteral("sectionHeading"));
    QObject::connect(heading, &QAbstractButton::clicked, dashboard,
                     [dashboard, section] { Q_EMIT dashboard->sectionRequested(section); });
    stack->addWidget(heading);
    for (const FeedItem &item : items) {
        auto *row = new FeedRow(item, preview);
        row->setSample(sample);
        stack->addWidget(row);
    }
    return preview;
}

} // namespace

DashboardView::DashboardView(AppViewModel *model, QWidget *parent)
    : QScrollArea(parent)
    , m_model(model)
    , m_content(new QWidget)
    , m_column(new QVBoxLayout(m_content))
{
    setObjectName(QStringLiteral("dashboardView"));
    // No title of its own: the window then shows the app's name, as the sidebar does.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Tab goes straight to the first control of the screen: the scroll area itself has no
    // focus mark to show. It still takes the focus when clicked or handed it, and scrolls
    // on Home, End, Page Up and Page Down from anywhere inside it.
    setFocusPolicy(Qt::ClickFocus);
    // Said when the screen itself has the focus, as the sidebar calls it.
    setAccessibleName(tr("Dashboard"));
    m_content->setObjectName(QStringLiteral("dashboardContent"));

    const QStyle *s = style();
    m_column->setContentsMargins(
        s->pixelMetric(QStyle::PM_LayoutLeftMargin), s->pixelMetric(QStyle::PM_LayoutTopMargin),
        s->pixelMetric(QStyle::PM_LayoutRightMargin), s->pixelMetric(QStyle::PM_LayoutBottomMargin));
    m_column->setSpacing(columnSpacing);

    auto *header = new QWidget(m_content);
    header->setObjectName(QStringLiteral("dashboardHeader"));
    auto *headerStack = new QVBoxLayout(header);
    headerStack->setContentsMargins(0, 0, 0, 0);
    headerStack->setSpacing(4);
    auto *title = new StyledLabel(AppIdentity::name(), TextStyle::largeTitle, QFont::Bold,
                                  StyledLabel::Foreground::primary, header);
    title->setObjectName(QStringLiteral("dashboardTitle"));
    m_headline = new StyledLabel(QString(), TextStyle::subheadline, std::nullopt,
                                 StyledLabel::Foreground::secondary, header);
    m_headline->setObjectName(QStringLiteral("dashboardHeadline"));
    m_headline->setWordWrap(true);
    headerStack->addWidget(title);
    headerStack->addWidget(m_headline);
    m_column->addWidget(header);
    m_column->addStretch(1);
    setWidget(m_content);

    if (m_model) {
        connect(m_model, &AppViewModel::snapshotChanged, this, &DashboardView::scheduleRebuild);
        connect(m_model, &AppViewModel::updateChanged, this, &DashboardView::scheduleRebuild);
        connect(m_model, &AppViewModel::isOfflineChanged, this, &DashboardView::scheduleRebuild);
    }
    rebuildFromModel();
}

QCoro::Task<> DashboardView::refresh()
{
    return ScreenReload::loadModel(m_model);
}

void DashboardView::scheduleRebuild()
{
    // A load publishes several properties in a row; build once for all of them.
    if (m_rebuildScheduled)
        return;
    m_rebuildScheduled = true;
    QTimer::singleShot(0, this, &DashboardView::rebuildFromModel);
}

void DashboardView::rebuildFromModel()
{
    m_rebuildScheduled = false;
    if (m_model)
        rebuild(m_model->snapshot(), m_model->update(), m_model->isOffline());
    else
        rebuild(AppSnapshot::empty(), std::nullopt, false);
}

void DashboardView::rebuild(const AppSnapshot &snapshot, const std::optional<AppUpdate> &update,
                            bool isOffline)
{
    m_content->setUpdatesEnabled(false);

    if (m_headline->text() != snapshot.headline)
        m_headline->setText(snapshot.headline);
    if (update != m_shownUpdate || bool(update) != bool(m_updateBanner)) {
        replacePart(m_updateBanner, update ? new UpdateBanner(*update, m_content) : nullptr);
        m_shownUpdate = update;
    }
    if (isOffline != bool(m_offlineBanner))
        replacePart(m_offlineBanner, isOffline ? new OfflineBanner(m_content) : nullptr);
    if (!m_metricGrid) {
        m_metricGrid = new MetricGrid(m_content);
        m_metricGrid->setMetrics(snapshot.metrics);
        m_shownMetrics = snapshot.metrics;
    } else if (snapshot.metrics != m_shownMetrics) {
        // One grid for the life of the screen: the card the keyboard is on stays.
        m_metricGrid->setMetrics(snapshot.metrics);
        m_shownMetrics = snapshot.metrics;
    }
    const Previews sections = previews(snapshot, previewLength);
    for (size_t i = 0; i < sectionCount; ++i) {
        if (sections[i] == m_shownPreviews[i] && sections[i].isEmpty() != bool(m_previews[i])) {
            // The same rows: only whether they are sample may have changed.
            if (m_previews[i])
                for (FeedRow *row : m_previews[i]->findChildren<FeedRow *>())
                    row->setSample(isOffline);
            continue;
        }
        replacePart(m_previews[i],
                    sections[i].isEmpty()
                        ? nullptr
                        : sectionPreview(AppSection::allCases()[i], sections[i], isOffline, m_content, this));
        m_shownPreviews[i] = sections[i];
    }

    placeParts();
    m_column->activate();
    m_content->setUpdatesEnabled(true);

    // A part that held the focus was replaced: its counterpart takes it (the banner's
    // new "Download" button for the old one), else the screen itself, so a keyboard
    // user is never thrown back to the sidebar by a reload.
    if (m_focusPart || !m_focusName.isNull()) {
        QWidget *target = m_focusPart && !m_focusName.isEmpty()
            ? m_focusPart->findChild<QWidget *>(m_focusName)
            : nullptr;
        if (!target && m_focusPart && m_focusPart->focusPolicy() != Qt::NoFocus)
            target = m_focusPart;
        (target ? target : static_cast<QWidget *>(this))->setFocus(Qt::OtherFocusReason);
        m_focusPart = nullptr;
        m_focusName = QString();
    }
}

void DashboardView::replacePart(QPointer<QWidget> &slot, QWidget *replacement)
{
    if (QWidget *old = slot) {
        const QWidget *focus = QApplication::focusWidget();
        if (focus && (focus == old || old->isAncestorOf(focus))) {
            m_focusPart = replacement;
            // Not null even when the focused widget has no name: focus is still owed.
            m_focusName = focus->objectName().isNull() ? u""_s : focus->objectName();
        }
        m_column->removeWidget(old);
        delete old;
    }
    slot = replacement;
}

void DashboardView::placeParts()
{
    // Between the header and the closing stretch, in reading order; shown and placed
    // now, so whoever looks next sees the finished screen.
    QList<QWidget *> parts { m_updateBanner, m_offlineBanner, m_metricGrid.data() };
    for (const auto &preview : m_previews)
        parts.append(preview);
    int index = 1;
    for (QWidget *part : std::as_const(parts)) {
        if (!part)
            continue;
        if (m_column->indexOf(part) != index) {
            m_column->removeWidget(part);
            m_column->insertWidget(index, part);
        }
        part->show();
        ++index;
    }
    // No metrics: no cells and no gap of the column's spacing either.
    m_metricGrid->setVisible(!m_shownMetrics.isEmpty());
    orderFocusChain(parts);
}

void DashboardView::orderFocusChain(const QList<QWidget *> &parts)
{
    // Qt chains the focus in the order widgets were made, and parts are made at different
    // times (a banner comes with a later load, above the previews made before it): Tab
    // must follow the screen from top to bottom instead. Within a part, children are made
    // in reading order.
    QWidget *previous = this;
    for (QWidget *part : parts) {
        if (!part || part->isHidden())
            continue;
        QList<QWidget *> stops { part };
        stops += part->findChildren<QWidget *>();
        for (QWidget *stop : std::as_const(stops)) {
            if (!(stop->focusPolicy() & Qt::TabFocus) || stop->isHidden())
                continue;
            QWidget::setTabOrder(previous, stop);
            previous = stop;
        }
    }
}

void DashboardView::keyPressEvent(QKeyEvent *event)
{
    // Keys the focused row, heading or button leave alone arrive here.
    QAbstractSlider::SliderAction action = QAbstractSlider::SliderNoAction;
    switch (event->key()) {
    case Qt::Key_Home:
        action = QAbstractSlider::SliderToMinimum;
        break;
    case Qt::Key_End:
        action = QAbstractSlider::SliderToMaximum;
        break;
    case Qt::Key_PageUp:
        action = QAbstractSlider::SliderPageStepSub;
        break;
    case Qt::Key_PageDown:
        action = QAbstractSlider::SliderPageStepAdd;
        break;
    default:
        QScrollArea::keyPressEvent(event);
        return;
    }
    verticalScrollBar()->triggerAction(action);
    event->accept();
}
