/*
 * Drives a DashboardView against a fake network and checks which parts it shows, how they are laid
 * out, how it scrolls and where the focus goes. Before each test, init() sets up private settings
 * and default answers for the snapshot and the update feed. A test may then replace a route, make
 * a model, show a view on it and load the model. Other tests give the view no model and pass a
 * snapshot straight to rebuild(). The results are read back from the widget tree, often by
 * polling, because the view may catch up with the model only once the event loop has run.
 */
#include "AsyncTest.h"
#include "FakeNetworkManager.h"
#include "Fixtures.h"
#include "Models/SnapshotJson.h"
#include "ViewModels/AppViewModel.h"
#include "Views/Components/FeedRow.h"
#include "Views/Components/MetricCard.h"
#include "Views/Components/MetricGrid.h"
#include "Views/Components/OfflineBanner.h"
#include "Views/Components/SectionLink.h"
#include "Views/DashboardView.h"
#include "Views/Toolkit/AdaptiveGridLayout.h"
#include "Views/Toolkit/IconLabel.h"
#include "Views/Toolkit/RefreshAction.h"
#include "Views/Toolkit/StyledLabel.h"
#include "Views/Toolkit/SymbolView.h"
#include "Views/Toolkit/TextLimit.h"
#include "Views/Toolkit/TextStyle.h"
#include "Views/UpdateBanner.h"

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The default feed answer. Tests that keep it expect no update banner, so this version has to stay
// below that of the application under test.
const QByteArray noNewerVersion = R"({"version":"0.0.1"})";
const QByteArray newerVersion
    = R"({"version":"9.1.0","notes":"Faster sync","downloadUrl":"https://example.com/d"})";

// Title and subtitle are made from the id, so a row can be recognised by its text: item("f0",
// "Files") shows "Title f0". The three optional fields stay empty.
FeedItem item(const QString &id, const QString &section)
{
    return FeedItem { id,           section,      u"Title "_s + id, u"Subtitle "_s + id,
                      std::nullopt, std::nullopt, std::nullopt };
}

// Files: ten items; Shared: two; Recent: none; Storage: one; plus one of no section.
AppSnapshot backendSnapshot()
{
    AppSnapshot snapshot;
    snapshot.ownerName = u"Owner"_s;
    snapshot.headline = u"Backend headline"_s;
    snapshot.metrics = { { u"a"_s, u"Files"_s, u"7"_s, u"total"_s },
                         { u"b"_s, u"Shared"_s, u"2"_s, std::nullopt },
                         { u"c"_s, u"Storage"_s, u"1 GB"_s, u"of 5 GB"_s } };
    // The sections are interleaved on purpose: f0 to f3, s0, x0, f4 to f6, b0, s1, f7 to f9. The
    // two Shared items stand on either side of the Storage item, so a preview that took only
    // neighbouring items would miss s1. The section of x0 is "files" in lower case, which equals
    // none of the others.
    for (int i = 0; i < 10; ++i) {
        snapshot.items << item(u"f%1"_s.arg(i), u"Files"_s);
        if (i == 3)
            snapshot.items << item(u"s0"_s, u"Shared"_s) << item(u"x0"_s, u"files"_s);
        if (i == 6)
            snapshot.items << item(u"b0"_s, u"Storage"_s) << item(u"s1"_s, u"Shared"_s);
    }
    return snapshot;
}

// The widgets between the header and the end, top to bottom, as shown.
QList<QWidget *> shownParts(DashboardView &view)
{
    // Only direct children of the scrolled content count as parts; cards and rows inside them are
    // left out. isVisible() is false while the window is hidden, so a test has to call show() on
    // the view first.
    QList<QWidget *> parts;
    QWidget *content = view.widget();
    for (QWidget *child : content->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (child->isVisible())
            parts << child;
    // Sorted by position because the child list need not follow the layout: a banner made by a
    // later load can stand above older parts.
    std::sort(parts.begin(), parts.end(), [](QWidget *a, QWidget *b) { return a->y() < b->y(); });
    return parts;
}

QStringList describe(const QList<QWidget *> &parts)
{
    QStringList names;
    for (QWidget *part : parts) {
        QString name = part->objectName();
        // The previews share one object name, so the section is added to tell them apart, as in
        // "sectionPreview:Files".
        if (name == u"sectionPreview")
            name += u':' + part->property("section").toString();
        names << name;
    }
    return names;
}

QStringList rowTitles(QWidget *preview)
{
    QList<FeedRow *> rows = preview->findChildren<FeedRow *>();
    // y() is relative to the parent, so this order is right as long as the rows of a preview share
    // one parent.
    std::sort(rows.begin(), rows.end(), [](FeedRow *a, FeedRow *b) { return a->y() < b->y(); });
    QStringList titles;
    for (FeedRow *row : rows)
        titles << row->item().title;
    return titles;
}

// No route on the fake network: refused.
const QString refusedAddress = u"http://refused.invalid"_s;

// Returns null if the view has no grid. metricLabels() allows for that and gives an empty list,
// which then fails the caller's comparison instead of crashing.
MetricGrid *metricGrid(DashboardView &view)
{
    return view.findChild<MetricGrid *>(u"metricGrid"_s);
}

// The labels the cards show, in reading order.
QStringList metricLabels(DashboardView &view)
{
    QStringList labels;
    MetricGrid *grid = metricGrid(view);
    for (int i = 0; grid && i < grid->count(); ++i)
        labels << grid->cardLines(i).value(0);
    return labels;
}

// Counts the rebuilds of a dashboard's metric grid: each one gives it its metrics anew.
class RebuildCounter : public QObject
{
public:
    // Watches this one grid from now on; earlier changes are not counted. If the view put another
    // grid in its place, the count would stand still, so the test using it also checks that the
    // grid is still alive.
    explicit RebuildCounter(MetricGrid *grid)
    {
        // With this object as the context, the connection ends when the counter is destroyed, so
        // the captured pointer cannot dangle.
        connect(
            grid, &MetricGrid::metricsChanged, this, [this] { ++count; });
    }
    int count = 0;
};

} // namespace

// Qt Test runs init() and cleanup() around each test function, and around each data row of those
// with a _data() slot, so no routes, request counts or settings carry over from one run to the
// next.
class tst_DashboardView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void beforeTheFirstLoad();
    void online();
    void offlineShowsTheDemoData();
    void updateNoticeComesFirst();
    void offlineNoticeLeavesAfterASuccessfulReload();
    void rebuildsOnlyForWhatItShows();
    void reloadKeepsFocusAndScroll();
    void tabFollowsTheScreenFromTopToBottom();
    void keysScrollTheScreen_data();
    void keysScrollTheScreen();
    void emptySnapshotShowsOnlyTheHeader();
    void everyMetricIsReachable_data();
    void everyMetricIsReachable();
    void gridGrowsToItsMeasuredLength();
    void longTextsShowTheirBeginning();
    void refreshLoadsOnce();
    void reloadActionIsBusyUntilTheLoadEnds();

private:
    // Without an address the model talks to the fake backend; refusedAddress takes it offline.
    std::unique_ptr<AppViewModel> makeModel(const QString &address = {});
    void load(AppViewModel &model);
    void serve(const AppSnapshot &snapshot);

    void serveFeed(const QByteArray &feed)
    {
        m_network->setRoute(Fixtures::feedURL(), FakeAnswer::json(feed));
    }
    // Both counts run from the creation of the network in init(), so a test with two loads
    // compares running totals.
    int snapshotRequests() const { return m_network->requestCount(Fixtures::snapshotURL()); }
    int feedRequests() const { return m_network->requestCount(Fixtures::feedURL()); }

    std::unique_ptr<QTemporaryDir> m_settingsDir;
    std::unique_ptr<FakeNetworkManager> m_network;
};

void tst_DashboardView::init()
{
    // Has to be in place before a model is made, since makeModel() writes the base URL to the
    // settings. If the check below fails, Qt Test skips the test function.
    m_settingsDir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_settingsDir->isValid());
    Fixtures::keepSettingsIn(*m_settingsDir);
    m_network = std::make_unique<FakeNetworkManager>();
    // Default routes: no update and a working backend. A test that sets the route of the same URL
    // again replaces the answer for the requests that follow.
    serveFeed(noNewerVersion);
    serve(backendSnapshot());
}

void tst_DashboardView::cleanup()
{
    m_network.reset();
    m_settingsDir.reset();
}

std::unique_ptr<AppViewModel> tst_DashboardView::makeModel(const QString &address)
{
    // The services get a plain pointer to the network, which stays owned by the test object. The
    // model must therefore be gone before cleanup(), as it is when a test holds it in a local
    // variable.
    auto model = std::make_unique<AppViewModel>(Fixtures::servicesOn(m_network.get()));
    // Tests for null, not empty: the default argument is a null string, while an empty but
    // non-null address would be passed on as given.
    model->settings()->setBaseURL(address.isNull() ? Fixtures::backendURL().toString() : address);
    return model;
}

void tst_DashboardView::load(AppViewModel &model)
{
    // Waits for the whole load. A refused or failing backend still has to end in a value, because
    // the offline tests load through this helper too.
    const auto outcome = AsyncTest::run(model.load());
    // A failure here is recorded and leaves only this helper; the calling test goes on with its
    // next statement.
    QVERIFY2(outcome.isValue(), qPrintable(outcome.error));
}

void tst_DashboardView::serve(const AppSnapshot &snapshot)
{
    // The snapshot travels as JSON, so what the view shows in the end has also passed through the
    // model's decoding.
    m_network->setRoute(Fixtures::snapshotURL(), FakeAnswer::json(SnapshotJson::encode(snapshot)));
}

void tst_DashboardView::beforeTheFirstLoad()
{
    // The model is never loaded here, so the title and headline checked below are the ones the
    // view starts with.
    auto model = makeModel();
    DashboardView view(model.get());
    view.resize(600, 500);
    view.show();
    auto *title = view.findChild<StyledLabel *>(u"dashboardTitle"_s);
    auto *headline = view.findChild<StyledLabel *>(u"dashboardHeadline"_s);
    QCOMPARE(title->text(), u"Ostrel"_s);
    QCOMPARE(title->font(), TextStyles::font(TextStyle::largeTitle, QFont::Bold));
    QCOMPARE(headline->text(), u"Secure cloud storage for everything."_s);
    QCOMPARE(headline->font(), TextStyles::font(TextStyle::subheadline));
    QCOMPARE(headline->foreground(), StyledLabel::Foreground::secondary);
    QVERIFY(headline->wordWrap());
    // The metric grid already exists at this point but has no cards, and it must not be shown or
    // take up a place in the column.
    QCOMPARE(describe(shownParts(view)), QStringList { u"dashboardHeader"_s });
    QCOMPARE(QAccessible::queryAccessibleInterface(title)->text(QAccessible::Name), u"Ostrel"_s);
    QCOMPARE(QAccessible::queryAccessibleInterface(headline)->text(QAccessible::Name),
             u"Secure cloud storage for everything."_s);
}

void tst_DashboardView::online()
{
    auto model = makeModel();
    DashboardView view(model.get());
    view.resize(400, 1200);
    view.show();
    load(*model);
    // The headline changes with the snapshot, so waiting for it lets the plain comparisons below
    // read the rebuilt screen. There is no preview for Recent, as the snapshot has no such item.
    QTRY_COMPARE(view.findChild<StyledLabel *>(u"dashboardHeadline"_s)->text(), u"Backend headline"_s);

    QCOMPARE(describe(shownParts(view)),
             (QStringList { u"dashboardHeader"_s, u"metricGrid"_s, u"sectionPreview:Files"_s,
                            u"sectionPreview:Shared"_s, u"sectionPreview:Storage"_s }));
    // The cards show the labels in upper case; the metrics themselves keep "Files", "Shared" and
    // "Storage".
    QCOMPARE(metricLabels(view), (QStringList { u"FILES"_s, u"SHARED"_s, u"STORAGE"_s }));

    // The first four of ten, two of two, one of one, in snapshot order.
    const QList<QWidget *> parts = shownParts(view);
    // Index 0 is the header and 1 the grid, so 2, 3 and 4 are the previews of Files, Shared and
    // Storage.
    QCOMPARE(rowTitles(parts[2]),
             (QStringList { u"Title f0"_s, u"Title f1"_s, u"Title f2"_s, u"Title f3"_s }));
    QCOMPARE(rowTitles(parts[3]), (QStringList { u"Title s0"_s, u"Title s1"_s }));
    QCOMPARE(rowTitles(parts[4]), QStringList { u"Title b0"_s });

    // A heading with the section's symbol and title, rows 8 apart, 4 above the heading.
    auto *heading = parts[2]->findChild<SectionLink *>(u"sectionHeading"_s);
    QCOMPARE(heading->label()->textLabel()->text(), u"Files"_s);
    QCOMPARE(heading->label()->textLabel()->font(), TextStyles::font(TextStyle::headline));
    QCOMPARE(heading->label()->symbolView()->name(), u"doc"_s);
    QCOMPARE(heading->y(), 4);
    QCOMPARE(parts[3]->findChild<IconLabel *>()->symbolView()->name(),
             u"person.crop.circle.badge.checkmark"_s);
    QCOMPARE(parts[4]->findChild<IconLabel *>()->symbolView()->name(), u"internaldrive"_s);
    QList<FeedRow *> rows = parts[2]->findChildren<FeedRow *>();
    std::sort(rows.begin(), rows.end(), [](FeedRow *a, FeedRow *b) { return a->y() < b->y(); });
    // QRect::bottom() is the last pixel row inside the rectangle, hence the 1 before the gap. A
    // heading at y 4 that is 20 high has its bottom at 23, and the first row then starts at 32.
    QCOMPARE(rows[0]->y(), heading->geometry().bottom() + 1 + 8);
    QCOMPARE(rows[1]->y(), rows[0]->geometry().bottom() + 1 + 8);
    // The parts stand 16 apart.
    for (qsizetype i = 1; i < parts.size(); ++i)
        QCOMPARE(parts[i]->y(), parts[i - 1]->geometry().bottom() + 1 + 16);

    // At this width two columns of equal width; the third card starts the next row.
    MetricGrid *grid = metricGrid(view);
    QCOMPARE(grid->count(), 3);
    QCOMPARE(grid->columnCount(), 2);
    const QList<QRect> cards { grid->cardRect(0), grid->cardRect(1), grid->cardRect(2) };
    // One pixel of difference is allowed because the width left after the 12 pixel gap may be odd:
    // 357 pixels split into 178 and 179.
    QVERIFY(qAbs(cards[0].width() - cards[1].width()) <= 1);
    // Centres are compared, not tops: the second metric has no detail, so its card may differ in
    // height from the first.
    QVERIFY(qAbs(cards[0].center().y() - cards[1].center().y()) <= 1);
    QVERIFY(cards[2].y() > cards[0].bottom());
    QCOMPARE(cards[2].x(), cards[0].x());
    QCOMPARE(cards[1].x(), cards[0].right() + 1 + 12);
    // right() is inclusive as well, so a card that reaches the edge of a part of width w ends at w
    // - 1.
    QCOMPARE(cards[1].right(), parts[1]->width() - 1);
}

void tst_DashboardView::offlineShowsTheDemoData()
{
    auto model = makeModel(refusedAddress);
    DashboardView view(model.get());
    view.resize(800, 1400);
    view.show();
    load(*model);
    QVERIFY(model->isOffline());
    QTRY_COMPARE(describe(shownParts(view)),
                 (QStringList { u"dashboardHeader"_s, u"offlineBanner"_s, u"metricGrid"_s,
                                u"sectionPreview:Files"_s, u"sectionPreview:Shared"_s,
                                u"sectionPreview:Recent"_s, u"sectionPreview:Storage"_s }));
    auto *offline = view.findChild<OfflineBanner *>();
    QCOMPARE(offline->findChild<QLabel *>(u"offlineText"_s)->text(),
             QString::fromUtf8("Offline \u2014 showing sample data. Start the backend to sync."));
    // Full width of the column.
    QCOMPARE(offline->width(), shownParts(view)[0]->width());
    // The grid keeps the order of the metrics, with Recent last, although the Recent preview
    // stands before the Storage preview.
    QCOMPARE(metricLabels(view), (QStringList { u"FILES"_s, u"SHARED"_s, u"STORAGE"_s, u"RECENT"_s }));
    const QList<QWidget *> parts = shownParts(view);
    // Index 6 is the Storage preview, the last of seven parts. It has three items, fewer than the
    // four rows a preview shows at most.
    QCOMPARE(rowTitles(parts[6]),
             (QStringList { u"Marketing assets"_s, u"Marketing assets (2)"_s, u"Marketing assets (3)"_s }));
}

void tst_DashboardView::updateNoticeComesFirst()
{
    serveFeed(newerVersion);
    // Only the backend is refused. The feed has its own URL and still answers, so both notices are
    // due at once and their order can be checked.
    auto model = makeModel(refusedAddress);
    DashboardView view(model.get());
    view.resize(600, 1400);
    view.show();
    load(*model);
    QTRY_COMPARE(
        describe(shownParts(view)).mid(0, 4),
        (QStringList { u"dashboardHeader"_s, u"updateBanner"_s, u"offlineBanner"_s, u"metricGrid"_s }));
    auto *banner = view.findChild<UpdateBanner *>();
    QCOMPARE(banner->findChild<QLabel *>(u"updateTitle"_s)->text(),
             QString::fromUtf8("Update available \u2014 v9.1.0"));
    QCOMPARE(banner->target(), std::optional(QUrl(u"https://example.com/d"_s)));

    // The next check finds nothing newer: the notice goes.
    serveFeed(noNewerVersion);
    load(*model);
    // findChild() also finds hidden widgets, so this waits until the banner is really destroyed.
    QTRY_VERIFY(!view.findChild<UpdateBanner *>());
    QCOMPARE(describe(shownParts(view)).mid(0, 2),
             (QStringList { u"dashboardHeader"_s, u"offlineBanner"_s }));
}

void tst_DashboardView::offlineNoticeLeavesAfterASuccessfulReload()
{
    // A backend that answers with an error counts as offline just like one that refuses the
    // connection.
    m_network->setRoute(Fixtures::snapshotURL(), FakeAnswer::json("{}", 503));
    auto model = makeModel();
    DashboardView view(model.get());
    view.resize(600, 900);
    view.show();
    load(*model);
    QTRY_VERIFY(view.findChild<OfflineBanner *>());
    // Kept so that the check after the reload can tell whether the header grew or moved when the
    // banner left.
    const int headerBottom = view.findChild<QWidget *>(u"dashboardHeader"_s)->geometry().bottom();

    serve(backendSnapshot());
    load(*model);
    QTRY_VERIFY(!view.findChild<OfflineBanner *>());
    QCOMPARE(view.findChild<QWidget *>(u"dashboardHeader"_s)->geometry().bottom(), headerBottom);
    QCOMPARE(describe(shownParts(view)).mid(0, 2), (QStringList { u"dashboardHeader"_s, u"metricGrid"_s }));
}

void tst_DashboardView::rebuildsOnlyForWhatItShows()
{
    // The snapshot and the feed are held until released, so each step of a load can be watched.
    m_network->setRoute(Fixtures::snapshotURL(),
                        FakeAnswer::json(SnapshotJson::encode(backendSnapshot())).heldBack());
    m_network->setRoute(Fixtures::feedURL(), FakeAnswer::json(newerVersion).heldBack());

    auto model = makeModel();
    DashboardView view(model.get());
    view.resize(600, 900);
    view.show();
    // A QPointer turns null if the view destroys the grid, where a plain pointer would dangle and
    // could not be checked.
    QPointer<MetricGrid> grid = metricGrid(view);
    QVERIFY(grid);
    RebuildCounter rebuilds(grid);

    // A QCoro task starts running when it is called, so the model is loading before anything waits
    // for it. The task is kept and waited for further down, once both answers have been released.
    QCoro::Task<> running = model->load();
    // isLoading and errorMessage changed: nothing on screen depends on them.
    QVERIFY(model->isLoading());
    // Only the snapshot request is held at this point. Once it is released, the count comes back
    // to 1 for the feed request.
    QTRY_COMPARE(m_network->heldCount(), 1);
    // Gives a rebuild that was queued by mistake the chance to run, so that the count of 0 below
    // means something.
    Fixtures::processQueuedEvents();
    QVERIFY(grid);
    QCOMPARE(rebuilds.count, 0);

    // The snapshot and the offline flag change together: one rebuild for both.
    QCOMPARE(m_network->release(Fixtures::snapshotURL()), 1);
    QTRY_COMPARE(view.findChild<StyledLabel *>(u"dashboardHeadline"_s)->text(), u"Backend headline"_s);
    QCOMPARE(grid->count(), backendSnapshot().metrics.size());
    QVERIFY(model->isLoading());
    // If the snapshot and the offline flag each caused a rebuild, this would be 2.
    QCOMPARE(rebuilds.count, 1);

    // Then the update: the banner joins, the metric grid (unchanged) stays as it is.
    QPointer<MetricGrid> newGrid = metricGrid(view);
    QTRY_COMPARE(m_network->heldCount(), 1);
    QCOMPARE(rebuilds.count, 1);
    QCOMPARE(m_network->release(Fixtures::feedURL()), 1);
    // Ends the load before the model and the view go out of scope; the coroutine works on the
    // model until then.
    const auto outcome = AsyncTest::run(std::move(running));
    QVERIFY(outcome.isValue());
    QTRY_VERIFY(view.findChild<UpdateBanner *>());
    QCOMPARE(rebuilds.count, 1);
    QVERIFY(newGrid);
    // isLoading going back to false rebuilds nothing.
    Fixtures::processQueuedEvents();
    QCOMPARE(rebuilds.count, 1);
}

void tst_DashboardView::reloadKeepsFocusAndScroll()
{
    serveFeed(newerVersion);
    auto model = makeModel();
    DashboardView view(model.get());
    // Low enough for the content to be taller than the window, otherwise the scroll bar could not
    // be set to 40.
    view.resize(600, 300);
    view.show();
    // A widget reports hasFocus() only while its window is active, so the focus checks depend on
    // this.
    QVERIFY(QTest::qWaitForWindowActive(&view));
    load(*model);
    QTRY_VERIFY(view.findChild<QPushButton *>(u"downloadButton"_s));
    QPointer<QPushButton> download = view.findChild<QPushButton *>(u"downloadButton"_s);
    QPointer<QWidget> filesPreview = view.findChildren<QWidget *>(u"sectionPreview"_s).first();
    download->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(download->hasFocus());
    // Set after the focus, because moving the focus may scroll the view by itself.
    view.verticalScrollBar()->setValue(40);

    // The same answer again: every part stays, with the focus and the scroll position.
    load(*model);
    // Nothing is expected to change, so there is no state to poll for. Running the queued events
    // first makes sure that an unwanted rebuild would show in the checks below.
    Fixtures::processQueuedEvents();
    QVERIFY(download);
    QVERIFY(download->hasFocus());
    QVERIFY(filesPreview);
    QCOMPARE(view.verticalScrollBar()->value(), 40);

    // A newer release replaces the banner: its own "Download" button takes the focus.
    serveFeed(R"({"version":"9.2.0","downloadUrl":"https://e.com/2"})");
    load(*model);
    // Waits for the old button to be destroyed before the search, which could otherwise find it
    // again under the same name.
    QTRY_VERIFY(!download);
    auto *replacement = view.findChild<QPushButton *>(u"downloadButton"_s);
    QVERIFY(replacement);
    QTRY_VERIFY(replacement->hasFocus());
    QVERIFY(filesPreview);

    // The banner goes away: the focus stays on the screen, not in the sidebar or nowhere.
    serveFeed(noNewerVersion);
    load(*model);
    QTRY_VERIFY(!view.findChild<UpdateBanner *>());
    QVERIFY(view.hasFocus());
}

void tst_DashboardView::tabFollowsTheScreenFromTopToBottom()
{
    auto model = makeModel();
    DashboardView view(model.get());
    view.resize(600, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowActive(&view));
    load(*model);
    // The banner comes with a later load, after the previews below it were made.
    serveFeed(newerVersion);
    // By default Qt's tab chain follows the order in which widgets are created. The banner's
    // button is made last, so it comes first only if the view puts the chain in order again.
    load(*model);
    QTRY_VERIFY(view.findChild<QPushButton *>(u"downloadButton"_s));

    // Rows and headings by what they show, other stops by name.
    const auto name = [](QWidget *widget) {
        const QString objectName = widget->objectName();
        if (objectName == u"sectionHeading" || objectName == u"feedRow")
            return objectName + u':' + widget->accessibleName();
        // The whole grid is a single focus widget, so its three cards give the same pointer. The
        // current index tells them apart and yields "metricCard:Files", then "metricCard:Shared".
        if (auto *grid = qobject_cast<MetricGrid *>(widget))
            return u"metricCard:"_s + grid->metrics().at(grid->currentIndex()).label;
        return objectName;
    };
    view.setFocus(Qt::OtherFocusReason);
    QStringList visited;
    QWidget *first = nullptr;
    // The limit only stops a chain that never comes back to its first stop. With the 14 stops
    // expected below, the loop ends on the fifteenth Tab, when the download button has the focus
    // again.
    for (int step = 0; step < 30; ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus);
        // Round once: the chain of a window is a ring.
        if (focus == first && visited.size() > 1)
            break;
        if (!first)
            first = focus;
        visited << name(focus);
        // Tab scrolls the stop into view, where its focus mark can be seen.
        QVERIFY2(
            view.viewport()->rect().intersects(QRect(focus->mapTo(view.viewport(), QPoint()), focus->size())),
            qPrintable(name(focus)));
        // The widget is drawn with and without the focus. Equal images would mean that a keyboard
        // user cannot see where they are.
        const QImage focused = focus->grab().toImage();
        focus->clearFocus();
        QVERIFY2(focus->grab().toImage() != focused, qPrintable(name(focus) + u" shows no focus mark"_s));
        // Given back as it was: within the grid, Tab goes on from the card it is on.
        focus->setFocus(Qt::OtherFocusReason);
    }

    QCOMPARE(visited,
             (QStringList { u"downloadButton"_s, u"metricCard:Files"_s, u"metricCard:Shared"_s,
                            u"metricCard:Storage"_s, u"sectionHeading:Files"_s, u"feedRow:Title f0"_s,
                            u"feedRow:Title f1"_s, u"feedRow:Title f2"_s, u"feedRow:Title f3"_s,
                            u"sectionHeading:Shared"_s, u"feedRow:Title s0"_s, u"feedRow:Title s1"_s,
                            u"sectionHeading:Storage"_s, u"feedRow:Title b0"_s }));
}

void tst_DashboardView::keysScrollTheScreen_data()
{
    QTest::addColumn<QString>("focused"); // the widget the key goes to
    QTest::addColumn<bool>("fromTheEnd"); // else from the top
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("expected"); // top, bottom, page, bottom-page

    // Keys the focused control does not use scroll the screen it is on.
    QTest::newRow("End on a heading") << u"sectionHeading"_s << false << int(Qt::Key_End) << u"bottom"_s;
    // Each row starts where its key has somewhere to go: Home and Page Up from the end, End and
    // Page Down from the top. From the top, Home would pass without doing anything.
    QTest::newRow("Home on a row") << u"feedRow"_s << true << int(Qt::Key_Home) << u"top"_s;
    QTest::newRow("Page Down on a row") << u"feedRow"_s << false << int(Qt::Key_PageDown) << u"page"_s;
    QTest::newRow("Page Up on a heading")
        << u"sectionHeading"_s << true << int(Qt::Key_PageUp) << u"bottom-page"_s;
    QTest::newRow("End on the screen itself")
        << u"dashboardView"_s << false << int(Qt::Key_End) << u"bottom"_s;
}

void tst_DashboardView::keysScrollTheScreen()
{
    QFETCH(QString, focused);
    QFETCH(bool, fromTheEnd);
    QFETCH(int, key);
    QFETCH(QString, expected);
    auto model = makeModel();
    DashboardView view(model.get());
    view.resize(600, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowActive(&view));
    load(*model);
    QScrollBar *bar = view.verticalScrollBar();
    // With more than one page to scroll, a page step is not cut off at either end. For a maximum
    // of 900 and a page of 200, Page Down from the top gives 200 and Page Up from the end 700;
    // with a maximum of 150 both would stop at the limit.
    QTRY_VERIFY(bar->maximum() > bar->pageStep());

    // findChild() looks only at descendants, so the view has to be picked directly. For a name
    // that several widgets share, the first one found is used.
    QWidget *target = focused == u"dashboardView" ? &view : view.findChild<QWidget *>(focused);
    QVERIFY(target);
    target->setFocus(Qt::OtherFocusReason);
    QVERIFY(target->hasFocus());
    // Comes after the focus, which may have scrolled the view to the target.
    bar->setValue(fromTheEnd ? bar->maximum() : 0);

    QTest::keyClick(target, Qt::Key(key));

    const int want = expected == u"top" ? 0
        : expected == u"bottom"         ? bar->maximum()
        : expected == u"page"           ? bar->pageStep()
                                        : bar->maximum() - bar->pageStep();
    QCOMPARE(bar->value(), want);
}

void tst_DashboardView::emptySnapshotShowsOnlyTheHeader()
{
    AppSnapshot empty;
    // Differs from the headline shown before a load, which gives the test something to wait for
    // although the snapshot has neither metrics nor items.
    empty.headline = u"Nothing yet"_s;
    serve(empty);
    auto model = makeModel();
    DashboardView view(model.get());
    view.resize(600, 600);
    view.show();
    load(*model);
    QTRY_COMPARE(view.findChild<StyledLabel *>(u"dashboardHeadline"_s)->text(), u"Nothing yet"_s);
    QCOMPARE(describe(shownParts(view)), QStringList { u"dashboardHeader"_s });
    QCOMPARE(metricGrid(view)->count(), 0);
    QVERIFY(view.findChildren<FeedRow *>().isEmpty());
}

void tst_DashboardView::everyMetricIsReachable_data()
{
    QTest::addColumn<int>("metricCount");
    QTest::addColumn<bool>("tabThroughAll");

    QTest::newRow("64") << 64 << true;
    QTest::newRow("65") << 65 << true;
    // Walking this many cards would take a Tab press for each, so this row checks only the counts,
    // the painting and the way in and out at the last card.
    QTest::newRow("20,000") << 20000 << false;
}

void tst_DashboardView::everyMetricIsReachable()
{
    QFETCH(int, metricCount);
    QFETCH(bool, tabThroughAll);
    AppSnapshot snapshot;
    for (int i = 0; i < metricCount; ++i)
        snapshot.metrics.append({ u"m%1"_s.arg(i), u"Metric %1"_s.arg(i), QString::number(i),
                                  i % 2 ? std::optional(u"of %1"_s.arg(i * 10)) : std::nullopt });
    // A section below the grid: the next stop after it.
    snapshot.items << FeedItem { u"f"_s, u"Files"_s, u"After the metrics"_s, u"x"_s, {}, {}, {} };
    // Without a model nothing is loaded, and the screen shows just what rebuild() is given.
    DashboardView view(nullptr);
    view.resize(600, 500);
    view.show();
    QVERIFY(QTest::qWaitForWindowActive(&view));
    view.rebuild(snapshot, std::nullopt, false);

    // Every metric has its card, in order; no card stands for others.
    MetricGrid *grid = metricGrid(view);
    QCOMPARE(grid->count(), metricCount);
    const QStringList labels = metricLabels(view);
    QCOMPARE(labels.first(), u"METRIC 0"_s);
    QCOMPARE(labels.last(), u"METRIC %1"_s.arg(metricCount - 1));
    QCOMPARE(grid->cardLines(metricCount - 1).value(1), QString::number(metricCount - 1));
    // The grid is as tall as its rows, and only the cards in view are painted.
    QTRY_COMPARE(grid->height(), grid->heightForWidth(grid->width()));
    QVERIFY(grid->cardRect(metricCount - 1).bottom() < grid->height());
    QTRY_VERIFY(grid->lastPaintedCount() > 0);
    // The same bound holds for 64 and for 20,000 metrics: the cost of painting must depend on the
    // size of the view, not on the number of cards.
    QVERIFY2(grid->lastPaintedCount() <= 3 * 8, qPrintable(QString::number(grid->lastPaintedCount())));

    // Shift+Tab from the stop below the grid lands on its last card, scrolled into view
    // and named to screen readers.
    auto *heading = view.findChild<QWidget *>(u"sectionHeading"_s);
    heading->setFocus(Qt::TabFocusReason);
    QTest::keyClick(heading, Qt::Key_Backtab);
    QVERIFY(grid->hasFocus());
    QCOMPARE(grid->currentIndex(), metricCount - 1);
    // The card's rectangle is in grid coordinates and is moved into those of the viewport.
    // contains() then asks for the whole card to be visible, not just an edge of it.
    const QRect last(grid->mapTo(view.viewport(), grid->cardRect(metricCount - 1).topLeft()),
                     grid->cardRect(metricCount - 1).size());
    QVERIFY2(view.viewport()->rect().contains(last),
             qPrintable(u"card at %1,%2 %3x%4 in a view of %5x%6"_s.arg(last.x())
                            .arg(last.y())
                            .arg(last.width())
                            .arg(last.height())
                            .arg(view.viewport()->width())
                            .arg(view.viewport()->height())));
    QAccessibleInterface *accessibleGrid = QAccessible::queryAccessibleInterface(grid);
    QCOMPARE(accessibleGrid->childCount(), metricCount);
    QAccessibleInterface *focused = accessibleGrid->focusChild();
    QVERIFY(focused);
    QCOMPARE(focused->role(), QAccessible::ListItem);
    QCOMPARE(focused->text(QAccessible::Name), u"Metric %1"_s.arg(metricCount - 1));
    // Metrics with an odd index have a detail. Of 64 metrics the last is 63 and reads "63, of
    // 630"; of 65 it is 64, which has no detail and reads "64".
    QCOMPARE(focused->text(QAccessible::Description),
             metricCount % 2 ? QString::number(metricCount - 1)
                             : u"%1, of %2"_s.arg(metricCount - 1).arg((metricCount - 1) * 10));
    QVERIFY(focused->state().focused);
    QCOMPARE(accessibleGrid->indexOfChild(focused), metricCount - 1);
    QCOMPARE(focused->parent(), accessibleGrid);
    // Tab leaves the last card for the next stop.
    QTest::keyClick(grid, Qt::Key_Tab);
    QVERIFY(heading->hasFocus());

    if (!tabThroughAll)
        return;
    // Tab walks the cards one by one from the first.
    grid->setFocus(Qt::TabFocusReason);
    // The last card was current before this, so entering with Tab has to go back to the first card
    // rather than resume where the grid was left.
    QCOMPARE(grid->currentIndex(), 0);
    QStringList read { accessibleGrid->focusChild()->text(QAccessible::Name) };
    // The list may grow one past the number of cards. A grid that never gave up the focus would
    // thus end the loop with 65 names for 64 cards and fail the comparison, instead of looping
    // forever.
    while (grid->hasFocus() && read.size() <= metricCount) {
        QTest::keyClick(grid, Qt::Key_Tab);
        if (grid->hasFocus())
            read << accessibleGrid->focusChild()->text(QAccessible::Name);
    }
    QCOMPARE(read.size(), metricCount);
    QCOMPARE(read.last(), u"Metric %1"_s.arg(metricCount - 1));
    QVERIFY(heading->hasFocus());
}

void tst_DashboardView::gridGrowsToItsMeasuredLength()
{
    // Cards of different heights (some details wrap onto several lines), so that the rows
    // measured first say little about the length of the rest.
    AppSnapshot snapshot;
    const QString longDetail = u"of the whole allowance for the team this quarter"_s;
    // Of every thousand cards the first 501 are short and the other 499 have the long detail. A
    // length estimated from the first rows is therefore too small, and the grid has to correct it.
    for (int i = 0; i < 6000; ++i)
        snapshot.metrics.append({ u"m%1"_s.arg(i), u"Metric %1"_s.arg(i), QString::number(i),
                                  i % 1000 > 500 ? std::optional(longDetail) : std::nullopt });
    DashboardView view(nullptr);
    view.resize(400, 500);
    view.show();
    // Exposure is enough here: the test needs painting but no keyboard focus.
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.rebuild(snapshot, std::nullopt, false);
    MetricGrid *grid = metricGrid(view);
    QTRY_VERIFY(grid->lastPaintedCount() > 0);

    // The same cards measured from first to last, at the width the screen gives them.
    MetricGrid reference;
    // The width must be that of the grid on screen, because it decides how the details wrap and so
    // how tall the rows are.
    reference.setMetrics(snapshot.metrics);
    reference.resize(grid->width(), 100);
    const int length = reference.cardRect(reference.count() - 1).bottom() + 1;
    // The screen's grid comes to that length by itself, without being asked for a card,
    // and the scroll bar reaches it.
    QTRY_COMPARE(grid->height(), length);
    // The maximum is the content height less the viewport height. The content also holds the
    // header above the grid, hence "at least" and not "equal".
    QTRY_VERIFY(view.verticalScrollBar()->maximum() >= length - view.viewport()->height());
}

void tst_DashboardView::longTextsShowTheirBeginning()
{
    // 100 KB without a space: each text is cut to its beginning before any layout.
    const QString huge = QString(100 * 1024, u'W');
    // The expected text is one character longer than the limit: the first maxLength characters and
    // an ellipsis.
    const QString shown = huge.first(TextLimit::maxLength) + QChar(0x2026);
    AppSnapshot snapshot;
    snapshot.headline = huge;
    snapshot.metrics = { { u"m"_s, huge, huge, huge } };
    snapshot.items = { { u"f"_s, u"Files"_s, huge, huge, huge, huge, true } };
    DashboardView view(nullptr);
    view.resize(600, 500);
    view.show();

    view.rebuild(snapshot, std::nullopt, false);

    QCOMPARE(view.findChild<StyledLabel *>(u"dashboardHeadline"_s)->text(), shown);
    MetricGrid *grid = metricGrid(view);
    QCOMPARE(grid->cardLines(0), (QStringList { shown.toUpper(), shown, shown }));
    QCOMPARE(QAccessible::queryAccessibleInterface(grid)->child(0)->text(QAccessible::Name), shown);

    // The row keeps the whole item; it is measured by the beginning of its title.
    auto *row = view.findChild<FeedRow *>();
    QVERIFY(row);
    QCOMPARE(row->item().title.size(), huge.size());
    // A copy whose title and subtitle are already cut. Equal heights at the same width show that
    // the row with the whole texts is measured by their beginning too.
    FeedItem cut = row->item();
    cut.title = shown;
    cut.subtitle = shown;
    const FeedRow bounded(cut);
    QCOMPARE(row->heightForWidth(500), bounded.heightForWidth(500));
    QVERIFY(QTest::qWaitForWindowExposed(&view));
}

void tst_DashboardView::refreshLoadsOnce()
{
    auto model = makeModel();
    DashboardView view(model.get());
    // The view is not shown in this test; refreshing works on the model and needs no window.
    const auto outcome = AsyncTest::run(view.refresh());
    QVERIFY(outcome.isValue());
    // The refresh ends when the load, update check included, has ended.
    QVERIFY(!model->isLoading());
    QVERIFY(model->didCheckUpdates());
    QCOMPARE(snapshotRequests(), 1);
    QCOMPARE(feedRequests(), 1);
    // A refresh that has ended must not block the next one, so the total of snapshot requests goes
    // up to 2.
    QVERIFY(AsyncTest::run(view.refresh()).isValue());
    QCOMPARE(snapshotRequests(), 2);
}

void tst_DashboardView::reloadActionIsBusyUntilTheLoadEnds()
{
    // The snapshot is answered at once and only the feed is held, which keeps the load in its last
    // step until the test releases it.
    m_network->setRoute(Fixtures::feedURL(), FakeAnswer::json(noNewerVersion).heldBack());
    auto model = makeModel();
    DashboardView view(model.get());
    RefreshAction action;
    action.setTarget(&view);
    QVERIFY(action.isEnabled());

    // The second trigger comes while the first load is running and must not start another. The
    // request counts below stay at 1 for that reason.
    action.trigger();
    action.trigger();
    QVERIFY(action.isBusy());
    QVERIFY(model->isLoading());
    // Still busy while the update check of the load runs.
    QTRY_COMPARE(m_network->heldCount(), 1);
    QCOMPARE(feedRequests(), 1);
    // If the action ended its busy state too early through a queued event, it would do so here,
    // before the check.
    Fixtures::processQueuedEvents();
    QVERIFY(action.isBusy());
    QCOMPARE(m_network->release(Fixtures::feedURL()), 1);
    QTRY_VERIFY(!action.isBusy());
    QVERIFY(!model->isLoading());
    QCOMPARE(snapshotRequests(), 1);
    QVERIFY(action.isEnabled());
}

// Supplies main() with the application object the widgets need. The include after it brings in the
// meta-object code that moc generates for a Q_OBJECT class defined in a source file.
QTEST_MAIN(tst_DashboardView)
#include "tst_dashboardview.moc"
