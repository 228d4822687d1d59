/*
 * Shows the root view on its own, without the main window around it, and checks how sidebar,
 * dashboard and detail area lead to one another, and that sample data is marked as such. The
 * helpers turn screens and rows into short strings, so the tests compare what is on show and not
 * which widgets make it up. View and model are new for each test, but the fake network is a plain
 * member that lasts for the whole run, so a test that depends on an answer sets its own route
 * first. Apart from the two tests that load, the screens show a model that has not loaded
 * anything.
 */
#include "AsyncTest.h"
#include "FakeNetworkManager.h"
#include "Fixtures.h"
#include "Models/SnapshotJson.h"
#include "ViewModels/AppViewModel.h"
#include "Views/Components/FeedRow.h"
#include "Views/Components/OfflineBanner.h"
#include "Views/DashboardView.h"
#include "Views/RootView.h"
#include "Views/SectionView.h"
#include "Views/SettingsView.h"
#include "Views/Toolkit/IconLabel.h"
#include "Views/Toolkit/StyledLabel.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// What the detail area shows, as a short description: "dashboard", "settings" or
// "section Storage".
QString describe(QWidget *screen)
{
    // The casts give null for a null pointer too, so a missing screen ends up as "something else"
    // and fails a comparison instead of crashing.
    if (qobject_cast<DashboardView *>(screen))
        return u"dashboard"_s;
    if (qobject_cast<SettingsView *>(screen))
        return u"settings"_s;
    if (auto *section = qobject_cast<SectionView *>(screen))
        return u"section "_s + section->section().rawValue();
    return u"something else"_s;
}

// Null when the title is missing and also when it is not unique, so a duplicated row counts as an
// error.
QListWidgetItem *rowTitled(QListWidget *sidebar, const QString &title)
{
    const QList<QListWidgetItem *> found = sidebar->findItems(title, Qt::MatchExactly);
    return found.size() == 1 ? found.first() : nullptr;
}

// The heading above a section's preview on the dashboard, or null.
QAbstractButton *previewHeading(QWidget *dashboard, const QString &section)
{
    // The previews share one object name and are told apart by their "section" property. Null is
    // an expected result while the previews are not there yet; the caller retries.
    for (QWidget *preview : dashboard->findChildren<QWidget *>(u"sectionPreview"_s))
        if (preview->property("section").toString() == section)
            return preview->findChild<QAbstractButton *>(u"sectionHeading"_s);
    return nullptr;
}

// What a screen reader reads for each row of a screen: the dashboard's preview rows or
// a section's list rows, as "title: description".
QStringList rowsAsRead(QWidget *screen)
{
    QStringList read;
    // Goes through the accessibility interfaces, the way a screen reader does, so a row that is
    // drawn properly but not announced is missed here and noticed by the tests.
    if (auto *section = qobject_cast<SectionView *>(screen)) {
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(section->listView());
        // Without an interface for the list the loop does not run and the result is empty.
        // Children that are not list items are skipped.
        for (int i = 0; list && i < list->childCount(); ++i) {
            QAccessibleInterface *row = list->child(i);
            if (row->role() == QAccessible::ListItem)
                read << row->text(QAccessible::Name) + u": "_s + row->text(QAccessible::Description);
        }
        return read;
    }
    // The dashboard has a widget for each row, unlike the list of a section, so its rows are found
    // as child widgets.
    for (FeedRow *row : screen->findChildren<FeedRow *>()) {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(row);
        read << accessible->text(QAccessible::Name) + u": "_s + accessible->text(QAccessible::Description);
    }
    return read;
}

// The top of the screen's first row, in the screen's coordinates.
int firstRowTop(QWidget *screen)
{
    // visualRect() answers in the viewport's coordinates, so the point is mapped from the viewport
    // and not from the list, whose frame would shift it.
    if (auto *section = qobject_cast<SectionView *>(screen)) {
        QListView *list = section->listView();
        return list->viewport()->mapTo(screen, list->visualRect(list->model()->index(0, 0)).topLeft()).y();
    }
    const QList<FeedRow *> rows = screen->findChildren<FeedRow *>();
    // With no row the result is -1, which lies above the screen; a check that something sits
    // higher than the first row then fails instead of passing by accident.
    return rows.isEmpty() ? -1 : rows.first()->mapTo(screen, QPoint(0, 0)).y();
}

} // namespace

class tst_RootView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void sidebarRows();
    void startsOnDashboardWithNothingPicked();
    void clickingRowShowsItsScreen_data();
    void clickingRowShowsItsScreen();
    void dashboardAgainAfterAnotherRow();
    void arrowKeysWalkTheSidebar();
    void dashboardHeadingsOpenTheirSection_data();
    void dashboardHeadingsOpenTheirSection();
    void sampleDataIsMarkedOnEveryScreen_data();
    void sampleDataIsMarkedOnEveryScreen();

private:
    QTemporaryDir m_settingsDir;
    // One object for the whole run, neither replaced nor emptied between tests. It is declared
    // before the model, whose services point to it, so it is also destroyed after it.
    FakeNetworkManager m_network;
    std::unique_ptr<AppViewModel> m_model;
    std::unique_ptr<RootView> m_view;
};

void tst_RootView::initTestCase()
{
    QVERIFY(m_settingsDir.isValid());
    Fixtures::keepSettingsIn(m_settingsDir);
}

void tst_RootView::init()
{
    // Nothing here loads: the screens show the model as it is before any load.
    m_model = std::make_unique<AppViewModel>(Fixtures::servicesOn(&m_network));
    // The view works on the model through a plain pointer and does not own it, which is why
    // cleanup() destroys the view first.
    m_view = std::make_unique<RootView>(m_model.get());
    m_view->resize(1000, 680);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
}

void tst_RootView::cleanup()
{
    m_view.reset();
    m_model.reset();
}

void tst_RootView::sidebarRows()
{
    QCOMPARE(m_view->findChild<QLabel *>(u"sidebarTitle"_s)->text(), u"Ostrel"_s);

    QListWidget *sidebar = m_view->sidebar();
    QStringList shown;
    // Besides the order of the rows this checks that they have icons, and that a screen reader is
    // given the same words as the eye.
    for (int row = 0; row < sidebar->count(); ++row) {
        QListWidgetItem *item = sidebar->item(row);
        shown << item->text();
        QVERIFY2(!item->icon().isNull(), qPrintable(item->text()));
        QCOMPARE(item->data(Qt::AccessibleTextRole).toString(), item->text());
    }
    QCOMPARE(
        shown,
        (QStringList { u"Dashboard"_s, u"Files"_s, u"Shared"_s, u"Recent"_s, u"Storage"_s, u"Settings"_s }));
}

void tst_RootView::startsOnDashboardWithNothingPicked()
{
    QListWidget *sidebar = m_view->sidebar();
    QCOMPARE(describe(m_view->currentDetail()), u"dashboard"_s);
    QVERIFY(sidebar->selectedItems().isEmpty());
    // -1 means that no row is current, which is more than none being selected: a current row would
    // already be the starting point for the arrow keys.
    QCOMPARE(sidebar->currentRow(), -1);

    // Focusing the sidebar by keyboard does not make a row current either.
    m_view->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
    // A Qt item view normally makes a row current when it receives the focus without having one.
    // Here that would look like a pick the person did not make, so the dashboard and the empty
    // selection must survive it.
    sidebar->setFocus(Qt::TabFocusReason);
    QVERIFY(sidebar->hasFocus());
    QCOMPARE(sidebar->currentRow(), -1);
    QVERIFY(sidebar->selectedItems().isEmpty());
    QCOMPARE(describe(m_view->currentDetail()), u"dashboard"_s);
}

void tst_RootView::clickingRowShowsItsScreen_data()
{
    // The second column is the string describe() gives for the screen, with the section's name
    // included.
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("screen");

    QTest::newRow("Dashboard") << u"Dashboard"_s << u"dashboard"_s;
    QTest::newRow("Files") << u"Files"_s << u"section Files"_s;
    QTest::newRow("Shared") << u"Shared"_s << u"section Shared"_s;
    QTest::newRow("Recent") << u"Recent"_s << u"section Recent"_s;
    QTest::newRow("Storage") << u"Storage"_s << u"section Storage"_s;
    QTest::newRow("Settings") << u"Settings"_s << u"settings"_s;
}

void tst_RootView::clickingRowShowsItsScreen()
{
    QFETCH(QString, row);
    QFETCH(QString, screen);

    QListWidget *sidebar = m_view->sidebar();
    QListWidgetItem *item = rowTitled(sidebar, row);
    QVERIFY(item);
    // Created after the view has settled, so it counts what the click causes and nothing from the
    // construction.
    QSignalSpy changed(m_view.get(), &RootView::currentDetailChanged);

    QTest::mouseClick(sidebar->viewport(), Qt::LeftButton, {}, sidebar->visualItemRect(item).center());

    QCOMPARE(describe(m_view->currentDetail()), screen);
    QVERIFY(m_view->currentDetail()->isVisible());
    QCOMPARE(sidebar->selectedItems(), QList<QListWidgetItem *> { item });
    // The dashboard is already on show: picking it changes nothing.
    QCOMPARE(changed.size(), screen == u"dashboard"_s ? 0 : 1);
    // The signal must carry the screen that is now current. The guard is needed because the
    // dashboard row emits nothing, and an empty spy has no first entry to read.
    if (!changed.isEmpty())
        QCOMPARE(changed.first().first().value<QWidget *>(), m_view->currentDetail());
}

void tst_RootView::dashboardAgainAfterAnotherRow()
{
    QListWidget *sidebar = m_view->sidebar();
    // Changes the current row from code, without mouse or keys: the view follows the sidebar's
    // current row, however it was changed.
    sidebar->setCurrentItem(rowTitled(sidebar, u"Storage"_s));
    QCOMPARE(describe(m_view->currentDetail()), u"section Storage"_s);
    sidebar->setCurrentItem(rowTitled(sidebar, u"Dashboard"_s));
    QCOMPARE(describe(m_view->currentDetail()), u"dashboard"_s);
    QVERIFY(m_view->currentDetail()->isVisible());
}

void tst_RootView::arrowKeysWalkTheSidebar()
{
    m_view->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
    QListWidget *sidebar = m_view->sidebar();
    sidebar->setFocus(Qt::TabFocusReason);

    // No row is current after focusing, so the first Down lands on the first row. Six presses then
    // walk through the six rows in order and end on the settings.
    const QStringList expected { u"dashboard"_s,      u"section Files"_s,   u"section Shared"_s,
                                 u"section Recent"_s, u"section Storage"_s, u"settings"_s };
    for (const QString &screen : expected) {
        QTest::keyClick(sidebar, Qt::Key_Down);
        QCOMPARE(describe(m_view->currentDetail()), screen);
        QCOMPARE(sidebar->selectedItems().size(), 1);
    }
    // One step up from Settings is Storage; Home goes straight to the first row.
    QTest::keyClick(sidebar, Qt::Key_Up);
    QCOMPARE(describe(m_view->currentDetail()), u"section Storage"_s);
    QTest::keyClick(sidebar, Qt::Key_Home);
    QCOMPARE(describe(m_view->currentDetail()), u"dashboard"_s);
}

void tst_RootView::dashboardHeadingsOpenTheirSection_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<int>("key"); // 0: a click on the heading's text

    // The rows pair each section with a different way of pressing its heading, so four cases cover
    // four sections and four inputs, though not their combinations.
    QTest::newRow("Files, clicked") << u"Files"_s << 0;
    QTest::newRow("Shared, Return") << u"Shared"_s << int(Qt::Key_Return);
    QTest::newRow("Recent, Space") << u"Recent"_s << int(Qt::Key_Space);
    QTest::newRow("Storage, keypad Enter") << u"Storage"_s << int(Qt::Key_Enter);
}

void tst_RootView::dashboardHeadingsOpenTheirSection()
{
    QFETCH(QString, section);
    QFETCH(int, key);
    // Nothing answers on the fake network: the demo data fills all four previews.
    const auto loaded = AsyncTest::run(m_model->load());
    QVERIFY2(loaded.isValue(), qPrintable(loaded.error));
    m_view->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
    QAbstractButton *heading = nullptr;
    // The previews may appear some time after the load has ended, so the search is repeated until
    // it finds one. The inner brackets mark the assignment as intended; the last result stays in
    // the variable for the checks below.
    QTRY_VERIFY((heading = previewHeading(m_view->currentDetail(), section)));

    // It looks like a link and reads as one: a pointing hand, a keyboard stop, and a
    // button named by the section that can be pressed.
    QCOMPARE(heading->cursor().shape(), Qt::PointingHandCursor);
    QVERIFY(heading->focusPolicy() & Qt::TabFocus);
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(heading);
    QVERIFY(accessible);
    QVERIFY2(accessible->role() == QAccessible::Button || accessible->role() == QAccessible::Link,
             qPrintable(QString::number(accessible->role())));
    QCOMPARE(accessible->text(QAccessible::Name), section);
    QVERIFY(accessible->actionInterface());
    QVERIFY(accessible->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));

    if (key == 0) {
        // Through the window, as a real click arrives: the text under the pointer must
        // not keep it for itself.
        QWidget *text = heading->findChild<IconLabel *>()->textLabel();
        // The click is sent to the native window, so Qt itself decides which child gets it, and
        // the position has to be in the window's coordinates. A click sent to the heading directly
        // would skip that decision.
        QTest::mouseClick(m_view->windowHandle(), Qt::LeftButton, {},
                          text->mapTo(m_view.get(), text->rect().center()));
    } else {
        // A picture from before the focus arrives, to compare with one from after it. A keyboard
        // user must be able to see which heading would be opened.
        const QImage unfocused = heading->grab().toImage();
        heading->setFocus(Qt::TabFocusReason);
        QVERIFY(heading->hasFocus());
        QVERIFY2(heading->grab().toImage() != unfocused, "the focused heading looks unfocused");
        QTest::keyClick(heading, Qt::Key(key));
    }

    QTRY_COMPARE(describe(m_view->currentDetail()), u"section "_s + section);
    // The sidebar says where the person is, and the keyboard came along.
    QCOMPARE(m_view->sidebar()->currentItem()->text(), section);
    QVERIFY(m_view->sidebar()->currentItem()->isSelected());
    QVERIFY(m_view->currentDetail()->isAncestorOf(QApplication::focusWidget()));
}

void tst_RootView::sampleDataIsMarkedOnEveryScreen_data()
{
    // Place 0 is the dashboard and 1 to 4 are the sections, so a section's index is the place
    // minus one: place 4 reads allCases()[3]. Offline and online variants of the five places make
    // ten rows.
    QTest::addColumn<int>("place");
    QTest::addColumn<bool>("offline");

    for (int place = 0; place <= 4; ++place) {
        const QString name
            = place == 0 ? u"Dashboard"_s : AppSection::allCases()[size_t(place - 1)].rawValue();
        QTest::addRow("%s, offline", qPrintable(name)) << place << true;
        QTest::addRow("%s, online", qPrintable(name)) << place << false;
    }
}

void tst_RootView::sampleDataIsMarkedOnEveryScreen()
{
    QFETCH(int, place);
    QFETCH(bool, offline);

    // Online: the backend's own rows, each with a badge of its own. Offline: the backend
    // fails, and the demo data fills every screen.
    m_model->settings()->setBaseURL(Fixtures::backendURL().toString());
    // Set on each run, because the network still holds the route of the previous data row and
    // online and offline cases alternate.
    m_network.setRoute(Fixtures::snapshotURL(), FakeAnswer::json("{}", 503));
    if (!offline) {
        AppSnapshot snapshot;
        // One item for each section, such as "Own Files" with the badge "New". The values are
        // matched to the members of FeedItem by position, so their order here must follow the
        // order of its declaration.
        for (const AppSection &section : AppSection::allCases())
            snapshot.items << FeedItem { section.rawValue() + u"1"_s,
                                         section.rawValue(),
                                         u"Own "_s + section.rawValue(),
                                         u"Mine"_s,
                                         u"Today"_s,
                                         u"New"_s,
                                         {} };
        // Replaces the failing answer. The application's own encoder writes the document, so it
        // has the form the model reads.
        m_network.setRoute(Fixtures::snapshotURL(), FakeAnswer::json(SnapshotJson::encode(snapshot)));
    }
    // The load must succeed in both variants: a failing backend is not an error of load(), it
    // shows up as isOffline() with demo data in place.
    const auto loaded = AsyncTest::run(m_model->load());
    QVERIFY2(loaded.isValue(), qPrintable(loaded.error));
    QCOMPARE(m_model->isOffline(), offline);
    m_view->showPlace(place);
    QWidget *screen = m_view->currentDetail();

    QStringList rows;
    // The rows may be filled in after the screen is shown, so they are read again until there are
    // some. Without this wait an empty list would let the loop below pass with nothing checked.
    QTRY_VERIFY(!(rows = rowsAsRead(screen)).isEmpty());
    const auto *notice = screen->findChild<OfflineBanner *>();
    // The banner may be missing altogether, and that counts the same as being hidden.
    QTRY_COMPARE(notice && notice->isVisible(), offline);
    if (offline) {
        // The wording is compared with the banner's own text(), so it can change in one place
        // without touching this test.
        QCOMPARE(notice->findChild<QLabel *>(u"offlineText"_s)->text(), OfflineBanner::text());
        // Above every row, so that no view of the screen shows rows without it.
        QVERIFY(notice->mapTo(screen, QPoint(0, notice->height())).y() <= firstRowTop(screen));
    }
    // std::as_const keeps the loop from detaching the list, which a range-based loop over a
    // non-const Qt container may do.
    for (const QString &row : std::as_const(rows)) {
        // Takes apart what rowsAsRead() joined: field 0 is the title and everything from field 1
        // on is the description, even if that contains the separator again.
        const QString description = row.section(u": "_s, 1);
        if (offline) {
            // Offline, the description starts with the mark, so a listener hears that the row is a
            // sample before any of its details.
            QVERIFY2(description.startsWith(u"Sample, "_s), qPrintable(row));
        } else {
            QVERIFY2(!description.contains(u"Sample"_s), qPrintable(row));
            // The first four characters, "Own " with its space, show that the row came from the
            // snapshot built above and not from the demo data.
            QCOMPARE(row.section(u": "_s, 0, 0).left(4), u"Own "_s);
            QVERIFY2(description.endsWith(u", New"_s), qPrintable(row));
        }
    }
    // The dashboard's rows paint the badge too.
    for (FeedRow *row : screen->findChildren<FeedRow *>())
        QCOMPARE(row->isSample(), offline);
}

QTEST_MAIN(tst_RootView)
#include "tst_rootview.moc"
