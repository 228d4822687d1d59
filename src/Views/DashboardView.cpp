#include "DashboardView.h"

#include "App/Theme.h"
#include "Components/FeedRow.h"
#include "Components/MetricCard.h"
#include "Components/OfflineBanner.h"
#include "Models/AppSection.h"
#include "UpdateBanner.h"
#include "ViewModels/AppViewModel.h"
#include "Views/Toolkit/AdaptiveGridLayout.h"
#include "Views/Toolkit/IconLabel.h"
#include "Views/Toolkit/StyledLabel.h"

#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace {

// The first `limit` items of every section, in one pass over the snapshot.
std::array<QList<const FeedItem *>, 4> previews(const AppSnapshot &snapshot, qsizetype limit)
{
    std::array<QList<const FeedItem *>, 4> result;
    const auto &sections = AppSection::allCases();
    std::array<QString, 4> rawValues;
    for (size_t i = 0; i < sections.size(); ++i)
        rawValues[i] = sections[i].rawValue();
    size_t full = 0;
    for (const FeedItem &item : snapshot.items) {
        for (size_t i = 0; i < rawValues.size(); ++i) {
            if (item.section == rawValues[i]) {
                if (result[i].size() < limit && (result[i].append(&item), result[i].size() == limit))
                    ++full;
                break;
            }
        }
        if (full == rawValues.size())
            break;
    }
    return result;
}

QWidget *sectionPreview(AppSection section, const QList<const FeedItem *> &items, QWidget *parent)
{
    auto *preview = new QWidget(parent);
    preview->setObjectName(QStringLiteral("sectionPreview"));
    preview->setProperty("section", section.rawValue());
    auto *stack = new QVBoxLayout(preview);
    stack->setContentsMargins(0, 4, 0, 0);
    stack->setSpacing(8);
    auto *heading
        = new IconLabel(section.icon(), section.title(), TextStyle::headline, std::nullopt, preview);
    heading->setObjectName(QStringLiteral("sectionHeading"));
    stack->addWidget(heading);
    for (const FeedItem *item : items)
        stack->addWidget(new FeedRow(*item, preview));
    return preview;
}

// Stands for the metrics past the first maxMetricCards, in the grid's last cell.
QWidget *moreMetricsCard(qsizetype hidden, QWidget *parent)
{
    const Metric more { QStringLiteral("more"), DashboardView::tr("More"),
                        DashboardView::tr("+%L1").arg(hidden), DashboardView::tr("not shown") };
    auto *card = new MetricCard(more, parent);
    card->setObjectName(QStringLiteral("moreMetricsCard"));
    card->setAccessibleName(DashboardView::tr("Metrics not shown: %L1").arg(hidden));
    return card;
}

} // namespace

DashboardView::DashboardView(AppViewModel *model, QWidget *parent)
    : QScrollArea(parent)
    , m_model(model)
    , m_content(new QWidget)
    , m_column(new QVBoxLayout(m_content))
{
    setObjectName(QStringLiteral("dashboardView"));
    setWindowTitle(tr("Dashboard"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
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
    auto *title = new StyledLabel(Theme::appName(), TextStyle::largeTitle, QFont::Bold,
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
    // Nothing of this screen is touched after the wait: it may be gone by then.
    if (AppViewModel *model = m_model)
        co_await model->load();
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
    qDeleteAll(m_parts);
    m_parts.clear();

    m_headline->setText(snapshot.headline);
    if (update)
        m_parts.append(new UpdateBanner(*update, m_content));
    if (isOffline)
        m_parts.append(new OfflineBanner(m_content));

    auto *grid = new QWidget(m_content);
    grid->setObjectName(QStringLiteral("metricGrid"));
    auto *gridLayout = new AdaptiveGridLayout(grid);
    const qsizetype shownMetrics = std::min<qsizetype>(snapshot.metrics.size(), maxMetricCards);
    for (qsizetype i = 0; i < shownMetrics; ++i)
        gridLayout->addWidget(new MetricCard(snapshot.metrics.at(i), grid));
    if (const qsizetype hidden = snapshot.metrics.size() - shownMetrics; hidden > 0)
        gridLayout->addWidget(moreMetricsCard(hidden, grid));
    m_parts.append(grid);

    const auto sections = previews(snapshot, previewLength);
    for (size_t i = 0; i < sections.size(); ++i) {
        if (!sections[i].isEmpty())
            m_parts.append(sectionPreview(AppSection::allCases()[i], sections[i], m_content));
    }

    // Everything goes between the header and the closing stretch; shown and placed
    // now, so whoever looks next sees the finished screen.
    int index = 1;
    for (QWidget *part : std::as_const(m_parts)) {
        m_column->insertWidget(index++, part);
        part->show();
    }
    // No metrics: no cells and no gap of the column's spacing either.
    grid->setVisible(!snapshot.metrics.isEmpty());
    m_column->activate();
    m_content->setUpdatesEnabled(true);
}
