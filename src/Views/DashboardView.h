#pragma once

#include "Models/AppSnapshot.h"
#include "Services/AppUpdate.h"
#include "Views/Toolkit/Refreshable.h"

#include <QPointer>
#include <QScrollArea>

#include <optional>

class AppViewModel;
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
    // Metric cards built at most; the rest are counted on one "+N more" card. A card is
    // a handful of widgets, built and laid out on the UI thread: 64 fill several
    // screens and build in a few milliseconds, while one card per metric froze the
    // window for 40 s at 20,000 metrics.
    static constexpr int maxMetricCards = 64;

    explicit DashboardView(AppViewModel *model, QWidget *parent = nullptr);

    QCoro::Task<> refresh() override;

    // Shows these values now. The screen calls it (once per turn of the event loop)
    // when the model's snapshot, update or offline flag changed.
    void rebuild(const AppSnapshot &snapshot, const std::optional<AppUpdate> &update, bool isOffline);

private:
    void scheduleRebuild();
    void rebuildFromModel();

    QPointer<AppViewModel> m_model;
    QWidget *m_content;
    QVBoxLayout *m_column;
    StyledLabel *m_headline;
    QList<QWidget *> m_parts;
    bool m_rebuildScheduled = false;
};
