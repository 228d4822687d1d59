#pragma once

#include "Models/AppSection.h"
#include "Models/AppSnapshot.h"
#include "Services/AppUpdate.h"
#include "Views/Toolkit/Refreshable.h"

#include <QPointer>
#include <QScrollArea>

#include <array>
#include <optional>
#include <tuple>
#include <type_traits>

class AppViewModel;
class MetricGrid;
class QVBoxLayout;
class StyledLabel;

// The home screen: name and headline, the update and offline notices, the metric
// grid and the first four items of every section that has any.
class DashboardView : public QScrollArea, public Refreshable
{
    Q_OBJECT

public:
    static constexpr int columnSpacing = 16;
    static constexpr int previewLength = 4;
    static constexpr std::size_t sectionCount
        = std::tuple_size_v<std::remove_cvref_t<decltype(AppSection::allCases())>>;

    explicit DashboardView(AppViewModel *model, QWidget *parent = nullptr);

    QCoro::Task<> refresh() override;

    // Shows these values now. The screen calls it (once per turn of the event loop)
    // when the model's snapshot, update or offline flag changed. Parts whose values did
    // not change are kept as they are, so focus and scroll position survive a reload.
    void rebuild(const AppSnapshot &snapshot, const std::optional<AppUpdate> &update, bool isOffline);

Q_SIGNALS:
    // A section preview's heading was activated: the section's screen should open.
    void sectionRequested(AppSection section);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void scheduleRebuild();
    void rebuildFromModel();
    void replacePart(QPointer<QWidget> &slot, QWidget *replacement);
    void placeParts();
    void orderFocusChain(const QList<QWidget *> &parts);

    QPointer<AppViewModel> m_model;
    QWidget *m_content;
    QVBoxLayout *m_column;
    StyledLabel *m_headline;
    bool m_rebuildScheduled = false;

    // Each part of the screen below the header, with the values it was built from.
    QPointer<QWidget> m_updateBanner;
    std::optional<AppUpdate> m_shownUpdate;
    QPointer<QWidget> m_offlineBanner;
    QPointer<MetricGrid> m_metricGrid;
    QList<Metric> m_shownMetrics;
    std::array<QPointer<QWidget>, sectionCount> m_previews;
    std::array<QList<FeedItem>, sectionCount> m_shownPreviews;
    // Where the focus goes once a replaced part that held it is in place.
    QPointer<QWidget> m_focusPart;
    QString m_focusName;
};
