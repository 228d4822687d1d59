/*
 * Drives a section screen offscreen of any real server: snapshots of feed items go in, and what
 * the list, the messages, the accessibility tree and the clipboard then show is compared. Two ways
 * lead in. Tests of loading put a snapshot on the fake network with serve(), build an AppViewModel
 * with makeModel() and fetch it with load(), so the view hears of it through the model's signals;
 * tests of finding and row heights pass no model and call rebuild() directly. Finding runs in the
 * background, so those tests wait until isFiltering() is false before they read the list. The fake
 * network and the settings directory are made anew for every test and must outlive the models
 * built on them.
 */
#include "AsyncTest.h"
#include "ContextMenu.h"
#include "FakeNetworkManager.h"
#include "Fixtures.h"
#include "Models/SnapshotJson.h"
#include "ViewModels/AppViewModel.h"
#include "Views/Components/FeedRowPainter.h"
#include "Views/FeedRowDelegate.h"
#include "Views/SearchKey.h"
#include "Views/SectionListModel.h"
#include "Views/SectionView.h"
#include "Views/Toolkit/StyledLabel.h"
#include "Views/Toolkit/SymbolView.h"
#include "Views/Toolkit/TextStyle.h"
#include "Views/Toolkit/WrappedText.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QListView>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Qt Test keeps the cells of a data table by their metatype; several tables below have an
// AppSection column.
Q_DECLARE_METATYPE(AppSection)

namespace {

// `count` Files items between items of other sections.
AppSnapshot snapshotWithFiles(int count)
{
    // Even with a count of 0 the snapshot holds the Shared item, so "no files" tests a section
    // without rows and not an empty snapshot. File 0 alone is unread; the others say false
    // explicitly.
    AppSnapshot snapshot;
    snapshot.ownerName = u"Owner"_s;
    snapshot.headline = u"Headline"_s;
    snapshot.items << FeedItem { u"s"_s, u"Shared"_s, u"Shared item"_s, u"x"_s, {}, {}, {} };
    for (int i = 0; i < count; ++i) {
        snapshot.items << FeedItem {
            u"f%1"_s.arg(i), u"Files"_s, u"File %1"_s.arg(i), u"Subtitle %1"_s.arg(i), u"Today"_s,
            std::nullopt,    i == 0
        };
        // A Recent item follows files 0, 5, 10 and so on, which makes four of them for 20 files.
        // Item positions in the snapshot therefore differ from row numbers in the Files section.
        if (i % 5 == 0)
            snapshot.items << FeedItem { u"r%1"_s.arg(i), u"Recent"_s, u"Recent"_s, u"x"_s, {}, {}, {} };
    }
    return snapshot;
}

// Reads the display text of every row in the model behind the list, so rows that are scrolled out
// of sight count too and rows removed by the find filter do not.
QStringList listedTitles(SectionView &view)
{
    QStringList titles;
    const QAbstractItemModel *model = view.listView()->model();
    for (int row = 0; row < model->rowCount(); ++row)
        titles << model->index(row, 0).data().toString();
    return titles;
}

// The titles snapshotWithFiles(count) gives its Files items, in the same order. Both format
// strings have to change together.
QStringList expectedFiles(int count)
{
    QStringList titles;
    for (int i = 0; i < count; ++i)
        titles << u"File %1"_s.arg(i);
    return titles;
}

// Items of every kind a search looks into, and one of another section.
AppSnapshot findFixture()
{
    // The item of the other section stands at position 2, so later items have a row number one
    // lower than their position: Holiday photos is items[3] but row 2. Tests that remove items
    // count positions, tests that set the current row count rows.
    AppSnapshot snapshot;
    snapshot.items
        << FeedItem { u"1"_s,       u"Files"_s, u"Quarterly report.pdf"_s, u"Shared by Ada"_s, u"Yesterday"_s,
                      std::nullopt, true }
        << FeedItem { u"2"_s, u"Files"_s, u"Résumé.docx"_s, u"Zoë Müller"_s, std::nullopt, u"New"_s, {} }
        << FeedItem { u"x"_s, u"Shared"_s, u"Report of another section"_s, u"x"_s, {}, {}, {} }
        << FeedItem { u"3"_s,
                      u"Files"_s,
                      u"Holiday photos"_s,
                      u"Shared by Søren"_s,
                      u"Edited 3 March"_s,
                      std::nullopt,
                      {} }
        << FeedItem { u"4"_s,     u"Files"_s, u"\uFB01nal \uFB01gures"_s, u"Budget"_s, u"Last week"_s,
                      u"Draft"_s, {} }
        << FeedItem { u"5"_s, u"Files"_s, u"ÉTÉ 2024"_s, u"Summer"_s, {}, {}, {} };
    return snapshot;
}

// Types `text` into the open find field and waits for the rows it leaves.
bool typeAndWait(SectionView &view, const QString &text)
{
    // A text equal to the one in the field emits no change, so this then waits just for work
    // already under way, such as preparing the search keys. The result is false after ten seconds;
    // callers have to check it.
    view.findField()->setText(text);
    return QTest::qWaitFor([&] { return !view.isFiltering(); }, 10000);
}

// A row's height as the painter measured it when every text went through a text
// layout: what the list's quicker measurement must still give.
int laidOutRowHeight(const FeedItem &item, int rowWidth)
{
    // The row's own margins come off both sides first; all widths below are those of the content.
    const int width = rowWidth - 2 * FeedRowDelegate::horizontalMargin;
    // An unread title is set in a heavier weight, which is wider and can wrap earlier, so the
    // height depends on the unread state as well. A missing state counts as read.
    const QFont title = TextStyles::font(
        TextStyle::body, item.unread.value_or(false) ? std::optional(QFont::DemiBold) : std::nullopt);
    const QFont subtitle = TextStyles::font(TextStyle::caption);
    const QFont meta = TextStyles::font(TextStyle::caption2);
    const QFont badge = TextStyles::font(TextStyle::caption2, QFont::Medium);
    qreal trailingWidth = 0;
    qreal trailingHeight = 0;
    // Presence decides here, not content: an empty meta text has no width but still takes the
    // height of one line.
    if (item.meta) {
        trailingWidth = std::ceil(QFontMetricsF(meta).horizontalAdvance(*item.meta));
        trailingHeight = WrappedText::heightOfLines(meta, 1);
    }
    // The badge goes below the meta text, so the column is as wide as the wider of the two and as
    // high as both. The spacing between them counts only when there is a meta text above.
    if (item.badge) {
        trailingWidth = qMax(trailingWidth,
                             std::ceil(QFontMetricsF(badge).horizontalAdvance(*item.badge))
                                 + 2 * FeedRowPainter::badgeHorizontalPadding);
        trailingHeight += (item.meta ? FeedRowPainter::trailingSpacing : 0)
            + WrappedText::heightOfLines(badge, 1) + 2 * FeedRowPainter::badgeVerticalPadding;
    }
    // The trailing column gets at most half of the content: at a width of 300 a badge that needs
    // 200 is held to 150, and the title keeps the rest.
    trailingWidth = qMin(trailingWidth, qMax<qreal>(0, width / 2.0));
    const bool hasTrailing = item.meta || item.badge;
    // The unread dot's place is taken off for read rows too, so texts line up. The floor of 1
    // keeps the wrapping width positive in a very narrow row.
    const qreal textWidth = qMax<qreal>(1,
                                        width - FeedRowPainter::dotSize - FeedRowPainter::spacing
                                            - (hasTrailing ? trailingWidth + FeedRowPainter::spacing : 0));
    // The title may wrap without limit while the subtitle is held to its maximum number of lines,
    // so long titles are what makes rows grow.
    const qreal text = WrappedText::height(item.title, title, textWidth) + FeedRowPainter::textSpacing
        + WrappedText::height(item.subtitle, subtitle, textWidth, FeedRowPainter::subtitleMaxLines);
    const qreal content = qMax<qreal>(qMax<qreal>(text, trailingHeight), FeedRowPainter::dotSize);
    // Rounded up before the whole-number paddings are added. Rounding down could cut the last
    // pixel of a line, and rounding each text apart could give a different sum.
    return int(std::ceil(content)) + 2 * FeedRowPainter::verticalPadding
        + 2 * FeedRowDelegate::verticalMargin;
}

} // namespace

// Qt Test runs the private slots in the order they are declared; a slot whose name ends in _data
// fills the table for the one it is named after. init() and cleanup() run around every table row,
// so no state carries over from one row to the next.
class tst_SectionView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void emptyState_data();
    void emptyState();
    void listsEveryItem_data();
    void listsEveryItem();
    void switchesBetweenEmptyAndListOnReload();
    void rebuildsOnSnapshotChangesOnly();
    void rowsHaveTheirOwnHeights();
    void rowsAreReadAsAWhole();
    void keyboardMovesThroughTheList();
    void rowsCopy_data();
    void rowsCopy();
    void refreshLoadsOnce();
    void listModelKeepsQtsRules();
    void listModelHoldsTheSectionsItems_data();
    void listModelHoldsTheSectionsItems();
    void mixedRowsKeepTheirLaidOutHeights();
    void findFiltersRows_data();
    void findFiltersRows();
    void aNewerFindTextSupersedesAnOlderOne();
    void reloadWhileFindingKeepsTheText();
    void findPreparesItsSearchWhileOpen();
    void findKeepsTheCurrentRowWhileItMatches();
    void reloadKeepsCurrentRowAndScroll();
    void firstKeystrokesOnALargeSection_data();
    void firstKeystrokesOnALargeSection();
    void offlineMarksTheRowsAsSample();
    void saysWhenTheListIsCut_data();
    void saysWhenTheListIsCut();

private:
    std::unique_ptr<AppViewModel> makeModel();
    void load(AppViewModel &model);
    void serve(const AppSnapshot &snapshot);

    // The models get a bare pointer to m_network, so a test's model has to be gone before
    // cleanup() runs. As a local of the test function it is.
    std::unique_ptr<QTemporaryDir> m_settingsDir;
    std::unique_ptr<FakeNetworkManager> m_network;
};

void tst_SectionView::init()
{
    // Settings are redirected before a model exists, because makeModel() sets a base URL on them
    // and that must not reach the settings of the person running the tests.
    m_settingsDir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_settingsDir->isValid());
    Fixtures::keepSettingsIn(*m_settingsDir);
    m_network = std::make_unique<FakeNetworkManager>();
    // This route is the same for every test. The one for snapshots is left open here: a test sets
    // it before its first load.
    m_network->setRoute(Fixtures::feedURL(), FakeAnswer::json(R"({"version":"0.0.1"})"));
}

void tst_SectionView::cleanup()
{
    // The network goes first and the settings directory last, so the files stay in place while
    // anything that might use them is torn down.
    m_network.reset();
    m_settingsDir.reset();
}

std::unique_ptr<AppViewModel> tst_SectionView::makeModel()
{
    // The base URL is the one Fixtures builds its routes from, so the model's requests meet the
    // answers set on the fake network.
    auto model = std::make_unique<AppViewModel>(Fixtures::servicesOn(m_network.get()));
    model->settings()->setBaseURL(Fixtures::backendURL().toString());
    return model;
}

void tst_SectionView::load(AppViewModel &model)
{
    // Waits until the load has ended, so callers can check the screen straight after. A failure
    // marks the test as failed but returns from this helper only. Going offline is not a failure
    // here: with a 503 answer the outcome still has a value and the model reports isOffline().
    const auto outcome = AsyncTest::run(model.load());
    QVERIFY2(outcome.isValue(), qPrintable(outcome.error));
}

void tst_SectionView::serve(const AppSnapshot &snapshot)
{
    // The snapshot travels as JSON, so encoding and decoding are part of what these tests cover.
    // Calling this again replaces the answer for the next load and does nothing to a model already
    // loaded.
    m_network->setRoute(Fixtures::snapshotURL(), FakeAnswer::json(SnapshotJson::encode(snapshot)));
}

void tst_SectionView::emptyState_data()
{
    QTest::addColumn<AppSection>("section");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("emptyTitle");
    QTest::addColumn<QString>("description");
    // The section is given as an AppSection explicitly because Qt Test checks at run time that a
    // streamed value has the type of its column. Files, Shared and Recent have the same empty
    // texts; Storage speaks of buckets.
    QTest::newRow("files") << AppSection(AppSection::files) << u"Files"_s << u"doc"_s << u"No Files yet"_s
                           << u"New files will appear here."_s;
    QTest::newRow("shared") << AppSection(AppSection::shared) << u"Shared"_s
                            << u"person.crop.circle.badge.checkmark"_s << u"No Files yet"_s
                            << u"New files will appear here."_s;
    QTest::newRow("recent") << AppSection(AppSection::recent) << u"Recent"_s << u"clock"_s
                            << u"No Files yet"_s << u"New files will appear here."_s;
    QTest::newRow("storage") << AppSection(AppSection::storage) << u"Storage"_s << u"internaldrive"_s
                             << u"No Buckets yet"_s << u"New buckets will appear here."_s;
}

void tst_SectionView::emptyState()
{
    QFETCH(AppSection, section);
    QFETCH(QString, title);
    QFETCH(QString, symbol);
    QFETCH(QString, emptyTitle);
    QFETCH(QString, description);
    // Only items of other sections (and one whose section differs in case).
    AppSnapshot snapshot;
    snapshot.items << FeedItem { u"x"_s, u"Elsewhere"_s, u"t"_s, u"s"_s, {}, {}, {} }
                   << FeedItem { u"y"_s, section.rawValue().toLower(), u"t"_s, u"s"_s, {}, {}, {} };
    serve(snapshot);
    auto model = makeModel();
    SectionView view(model.get(), section);
    view.resize(500, 400);
    // Shown before the load, because a visible view follows the model at once while a hidden one
    // waits until it is shown.
    view.show();
    load(*model);

    QCOMPARE(view.title(), title);
    QCOMPARE(view.windowTitle(), title);
    QVERIFY(view.findChild<QWidget *>(u"emptyState"_s)->isVisible());
    QVERIFY(!view.listView()->isVisible());
    auto *titleLabel = view.findChild<StyledLabel *>(u"emptyTitle"_s);
    auto *descriptionLabel = view.findChild<StyledLabel *>(u"emptyDescription"_s);
    auto *symbolView = view.findChild<SymbolView *>(u"emptySymbol"_s);
    QCOMPARE(titleLabel->text(), emptyTitle);
    QCOMPARE(descriptionLabel->text(), description);
    QCOMPARE(symbolView->name(), symbol);
    QCOMPARE(descriptionLabel->foreground(), StyledLabel::Foreground::secondary);
    // Symbol, title, description, top to bottom, centred in the screen.
    QVERIFY(symbolView->y() < titleLabel->y());
    QVERIFY(titleLabel->y() < descriptionLabel->y());
    // Positions are relative to each widget's parent, so the comparison relies on the parents
    // filling the view. At a width of 500 the centre is 250, and a part may have its middle from
    // 238 to 262.
    const int centre = view.width() / 2;
    for (QWidget *part : { static_cast<QWidget *>(symbolView), static_cast<QWidget *>(titleLabel),
                           static_cast<QWidget *>(descriptionLabel) }) {
        const QRect shown = part->geometry();
        QVERIFY(qAbs(shown.center().x() - centre) <= 12);
    }
    QVERIFY(titleLabel->alignment() & Qt::AlignHCenter);
    const int middle = view.height() / 2;
    // The group has to straddle the middle: at a height of 400 the symbol starts above 200 and the
    // description ends below it. A group pushed to the top or bottom would pass the order checks
    // above but not this one.
    QVERIFY(symbolView->y() < middle && descriptionLabel->geometry().bottom() > middle);

    QCOMPARE(QAccessible::queryAccessibleInterface(titleLabel)->text(QAccessible::Name), emptyTitle);
    QCOMPARE(QAccessible::queryAccessibleInterface(descriptionLabel)->text(QAccessible::Name), description);
}

void tst_SectionView::listsEveryItem_data()
{
    QTest::addColumn<int>("count");
    // One file is the smallest list, and its snapshot still holds three items: the Shared one, the
    // file and a Recent one. Listing the whole snapshot by mistake would show up already here.
    QTest::newRow("one") << 1;
    QTest::newRow("twenty") << 20;
}

void tst_SectionView::listsEveryItem()
{
    QFETCH(int, count);
    serve(snapshotWithFiles(count));
    auto model = makeModel();
    SectionView view(model.get(), AppSection::files);
    view.resize(500, 400);
    view.show();
    load(*model);
    QVERIFY(view.listView()->isVisible());
    QCOMPARE(view.listView()->objectName(), u"sectionList"_s);
    QCOMPARE(listedTitles(view), expectedFiles(count));
    QCOMPARE(view.title(), u"Files"_s);
    // The first row is on screen, at the top.
    QTRY_VERIFY(view.listView()->visualRect(view.listView()->model()->index(0, 0)).isValid());
    // Point (20, 5) is in the viewport's coordinates, so row 0 is found there only while the list
    // is not scrolled.
    QCOMPARE(view.listView()->indexAt(QPoint(20, 5)).row(), 0);
    // No selection: rows are read, not picked.
    QCOMPARE(view.listView()->selectionMode(), QAbstractItemView::NoSelection);
}

void tst_SectionView::switchesBetweenEmptyAndListOnReload()
{
    // Goes from empty to a list and back on one view, since a message left visible or a list left
    // over shows up only on such a change.
    serve(snapshotWithFiles(0));
    auto model = makeModel();
    SectionView view(model.get(), AppSection::files);
    view.resize(500, 400);
    view.show();
    load(*model);
    QVERIFY(view.findChild<QWidget *>(u"emptyState"_s)->isVisible());

    serve(snapshotWithFiles(1));
    load(*model);
    QVERIFY(view.listView()->isVisible());
    QVERIFY(!view.findChild<QWidget *>(u"emptyState"_s)->isVisible());
    QCOMPARE(listedTitles(view), expectedFiles(1));
    QCOMPARE(view.windowTitle(), u"Files"_s);

    serve(snapshotWithFiles(0));
    load(*model);
    QVERIFY(view.findChild<QWidget *>(u"emptyState"_s)->isVisible());
    QVERIFY(!view.listView()->isVisible());
    QCOMPARE(view.windowTitle(), u"Files"_s);
}

void tst_SectionView::rebuildsOnSnapshotChangesOnly()
{
    serve(snapshotWithFiles(3));
    auto model = makeModel();
    SectionView view(model.get(), AppSection::files);
    view.show();
    // The spies start after show() and before the first load, so whatever showing the view did is
    // not counted.
    QSignalSpy resets(view.listModel(), &QAbstractItemModel::modelReset);
    QSignalSpy snapshots(model.get(), &AppViewModel::snapshotChanged);
    load(*model);
    // isLoading, errorMessage, isOffline and the update check all changed; the list
    // was rebuilt once, for the one new snapshot.
    QCOMPARE(snapshots.size(), 1);
    QCOMPARE(resets.size(), 1);

    // Hidden, it catches up once when shown again, with the latest snapshot.
    view.hide();
    serve(snapshotWithFiles(5));
    // Two loads while hidden must cost one rebuild later, not two, which the count going from 1 to
    // 2 shows. It is read straight after show(), so the catching up has to happen within that
    // call.
    load(*model);
    load(*model);
    QCOMPARE(resets.size(), 1);
    view.show();
    QCOMPARE(resets.size(), 2);
    QCOMPARE(listedTitles(view), expectedFiles(5));
    // Hiding and showing with no load in between must leave the rows alone; a rebuild on every
    // show would make the count 3.
    view.hide();
    view.show();
    QCOMPARE(resets.size(), 2);
}

void tst_SectionView::rowsHaveTheirOwnHeights()
{
    AppSnapshot snapshot;
    const QString words = u"a long title that keeps going and going so that it has to wrap "_s;
    snapshot.items << FeedItem { u"1"_s, u"Files"_s, u"Short"_s, u"short"_s, {}, {}, {} }
                   << FeedItem { u"2"_s, u"Files"_s, words.repeated(4), u"short"_s, {}, {}, {} }
                   << FeedItem { u"3"_s, u"Files"_s, u"Short"_s, words.repeated(6), {}, {}, {} }
                   << FeedItem { u"4"_s, u"Files"_s, u"Short"_s, words.repeated(12), {}, {}, {} };
    serve(snapshot);
    auto model = makeModel();
    SectionView view(model.get(), AppSection::files);
    // Narrow enough that the repeated texts have to wrap. Row 0 is the measure of a row whose
    // texts fit on one line.
    view.resize(300, 600);
    view.show();
    load(*model);
    QListView *list = view.listView();
    auto rowHeight = [list](int row) { return list->visualRect(list->model()->index(row, 0)).height(); };
    // The list may lay out its rows later than the reset, so this waits until the last row has a
    // height before any are compared.
    QTRY_VERIFY(rowHeight(3) > 0);
    // A wrapping title makes its row taller; a subtitle stops growing after two lines.
    QVERIFY(rowHeight(1) > rowHeight(0));
    QVERIFY(rowHeight(2) > rowHeight(0));
    // Six and twelve repeats of the words both exceed the subtitle's limit, so the extra text must
    // not change the height.
    QCOMPARE(rowHeight(3), rowHeight(2));
    // Rows follow each other without gaps or overlaps.
    for (int row = 1; row < 4; ++row) {
        // QRect::bottom() is the last pixel inside: a row with top 0 and height 50 has its bottom
        // at 49, and the next one starts at 50.
        QCOMPARE(list->visualRect(list->model()->index(row, 0)).top(),
                 list->visualRect(list->model()->index(row - 1, 0)).bottom() + 1);
    }
}

void tst_SectionView::rowsAreReadAsAWhole()
{
    AppSnapshot snapshot;
    // The first item has every part a description can name. The second has an empty meta text, no
    // badge and is read, so its description must be "3 GB" with no comma left hanging.
    snapshot.items << FeedItem {
        u"1"_s, u"Storage"_s, u"Backups"_s, u"40 GB"_s, u"Mon"_s, u"Archive"_s, true
    } << FeedItem { u"2"_s, u"Storage"_s, u"Photos"_s, u"3 GB"_s, u""_s, std::nullopt, false };
    serve(snapshot);
    auto model = makeModel();
    SectionView view(model.get(), AppSection::storage);
    view.resize(400, 300);
    view.show();
    load(*model);

    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(view.listView());
    QVERIFY(list);
    QCOMPARE(list->text(QAccessible::Name), u"Storage"_s);
    QStringList names;
    QStringList descriptions;
    for (int i = 0; i < list->childCount(); ++i) {
        QAccessibleInterface *child = list->child(i);
        // A list's accessible children may be more than its rows, so others are passed over by
        // role and not by position.
        if (child->role() != QAccessible::ListItem)
            continue;
        names << child->text(QAccessible::Name);
        descriptions << child->text(QAccessible::Description);
    }
    QCOMPARE(names, (QStringList { u"Backups"_s, u"Photos"_s }));
    QCOMPARE(descriptions, (QStringList { u"40 GB, Mon, Archive, unread"_s, u"3 GB"_s }));
}

void tst_SectionView::keyboardMovesThroughTheList()
{
    serve(snapshotWithFiles(5));
    auto model = makeModel();
    SectionView view(model.get(), AppSection::files);
    view.resize(400, 300);
    view.show();
    load(*model);
    QListView *list = view.listView();
    QVERIFY(list->focusPolicy() & Qt::TabFocus);
    list->setFocus();
    // A known starting row makes the steps predictable: Down goes to 1, End to the last of five
    // rows, 4, and Up to 3. Current row and selection are separate in Qt, so the current one moves
    // although the list allows no selection.
    list->setCurrentIndex(list->model()->index(0, 0));
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->currentIndex().row(), 1);
    QTest::keyClick(list, Qt::Key_End);
    QCOMPARE(list->currentIndex().row(), 4);
    QTest::keyClick(list, Qt::Key_Up);
    QCOMPARE(list->currentIndex().row(), 3);
    // Moving never selects.
    QVERIFY(list->selectionModel()->selectedIndexes().isEmpty());
}

void tst_SectionView::rowsCopy_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("byMenu"); // else Ctrl+C on the current row
    QTest::addColumn<QString>("copied");

    QTest::newRow("title and subtitle, Ctrl+C") << 0 << false << u"Plan.txt\n2 KB"_s;
    // Without a subtitle the copied text must end after the title, with no line break behind it.
    QTest::newRow("no subtitle, Ctrl+C") << 1 << false << u"Notes"_s;
    // The menu is about the row under the pointer, not the one that was current.
    QTest::newRow("title and subtitle, context menu") << 2 << true << u"Budget.xlsx\nShared by Ada"_s;
    QTest::newRow("no subtitle, context menu") << 1 << true << u"Notes"_s;
}

void tst_SectionView::rowsCopy()
{
    QFETCH(int, row);
    QFETCH(bool, byMenu);
    QFETCH(QString, copied);
    AppSnapshot snapshot;
    // Dates and badges are filled in so that the comparison also shows that they are left out of
    // the copied text.
    snapshot.items << FeedItem { u"a"_s, u"Files"_s, u"Plan.txt"_s, u"2 KB"_s, u"Today"_s, u"New"_s, true }
                   << FeedItem { u"b"_s, u"Files"_s, u"Notes"_s, QString(), u"Mon"_s, {}, {} }
                   << FeedItem { u"c"_s, u"Files"_s, u"Budget.xlsx"_s, u"Shared by Ada"_s, {}, {}, {} };
    serve(snapshot);
    auto model = makeModel();
    SectionView view(model.get(), AppSection::files);
    view.resize(400, 300);
    view.show();
    // Qt lets a shortcut fire only in the active window, so Ctrl+C could go nowhere if the keys
    // were sent earlier.
    QVERIFY(QTest::qWaitForWindowActive(&view));
    load(*model);
    QListView *list = view.listView();
    QCOMPARE(list->model()->rowCount(), 3);
    list->setFocus();
    // For the menu cases another row is made current first, so that the check after the menu
    // proves that the row under the pointer became the current one.
    list->setCurrentIndex(list->model()->index(byMenu ? 0 : row, 0));
    // A known text in the clipboard keeps something left by an earlier case from passing for a
    // fresh copy.
    QGuiApplication::clipboard()->setText(u"before"_s);

    if (byMenu) {
        const QModelIndex target = list->model()->index(row, 0);
        // The position comes from visualRect(), which is in viewport coordinates, so the menu has
        // to be asked of the viewport and not of the list around it.
        QVERIFY(ContextMenu::pick(list->viewport(), list->visualRect(target).center(), u"copyRowAction"_s));
        QCOMPARE(list->currentIndex().row(), row);
    } else {
        QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    }

    QCOMPARE(QGuiApplication::clipboard()->text(), copied);
    // Copying never selects.
    QVERIFY(list->selectionModel()->selectedIndexes().isEmpty());
}

void tst_SectionView::refreshLoadsOnce()
{
    serve(snapshotWithFiles(2));
    auto model = makeModel();
    SectionView view(model.get(), AppSection::files);
    view.show();
    // No load() comes before it, so the one request counted below and the rows listed are both the
    // work of refresh(). A second request would mean that the view started a load of its own.
    QVERIFY(AsyncTest::run(view.refresh()).isValue());
    QVERIFY(!model->isLoading());
    QCOMPARE(m_network->requestCount(Fixtures::snapshotURL()), 1);
    QCOMPARE(listedTitles(view), expectedFiles(2));
}

void tst_SectionView::listModelHoldsTheSectionsItems_data()
{
    QTest::addColumn<AppSection>("section");
    // Takes the sections from allCases(), so a section added later is tested without touching this
    // table, provided that the names in the test hold an item for it.
    for (const AppSection section : AppSection::allCases())
        QTest::newRow(qPrintable(section.rawValue())) << section;
}

void tst_SectionView::listModelHoldsTheSectionsItems()
{
    QFETCH(AppSection, section);
    // Section names as a decoder shares them (one string for many items), as separate
    // strings of the same text, and near misses of the same length after a match.
    const QString sharedFiles = QString::fromLatin1("Files");
    // With exact comparison Files owns the items 0, 1, 3 and 13, Recent 6, Shared 7 and 9, Storage
    // 10. A model that compared only lengths, storage or the previous result would take in "Filez"
    // or "Recenu", or lose the second "Files". The null and the empty name belong to no section.
    const QStringList names { sharedFiles,  QString::fromLatin1("Files"),
                              u"Filez"_s,   sharedFiles,
                              u"files"_s,   u" Files"_s,
                              u"Recent"_s,  u"Shared"_s,
                              u"Recenu"_s,  QString::fromLatin1("Shared"),
                              u"Storage"_s, QString(),
                              u""_s,        sharedFiles };
    AppSnapshot snapshot = AppSnapshot::empty();
    for (qsizetype i = 0; i < names.size(); ++i)
        snapshot.items << FeedItem { QString::number(i), names.at(i), u"T"_s, u"S"_s, {}, {}, {} };

    SectionListModel model(section);
    model.setSnapshot(snapshot);
    QStringList listed;
    for (int row = 0; row < model.rowCount(); ++row)
        listed << model.item(row).id;
    // The expected rows come from AppSection::items(), so the model and the section have to agree
    // on what belongs where. Ids are compared because all titles are the same.
    QStringList expected;
    for (const FeedItem &item : section.items(snapshot))
        expected << item.id;
    QCOMPARE(listed, expected);
    // Two empty lists would also be equal; this makes sure the names above really cover the
    // section under test.
    QVERIFY(!expected.isEmpty());
}

void tst_SectionView::listModelKeepsQtsRules()
{
    // Qt's own checker watches every change for broken indexes, counts or signals.
    SectionListModel model(AppSection::files);
    // In this mode a broken rule is reported as a failure of the running test. The tester has to
    // be attached before the first change to see all of them.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model.rowCount(), 0);

    model.setSnapshot(snapshotWithFiles(20));
    QCOMPARE(model.rowCount(), 20);
    QCOMPARE(model.index(19, 0).data().toString(), u"File 19"_s);
    QCOMPARE(model.item(19).id, u"f19"_s);
    // A list has no children and no rows below a row.
    QCOMPARE(model.rowCount(model.index(0, 0)), 0);
    QVERIFY(!model.index(20, 0).isValid());

    // The sizes 20, 3, 0 and 1 take the model through shrinking, emptying and filling again, the
    // changes where a wrong row count would show.
    model.setSnapshot(snapshotWithFiles(3));
    QCOMPARE(model.rowCount(), 3);
    model.setSnapshot(AppSnapshot::empty());
    QCOMPARE(model.rowCount(), 0);
    model.setSnapshot(snapshotWithFiles(1));
    QCOMPARE(model.rowCount(), 1);

    // The same through the screen, over reloads.
    serve(snapshotWithFiles(4));
    auto appModel = makeModel();
    SectionView view(appModel.get(), AppSection::files);
    // Attached while the screen's model is still empty, so the first fill is checked as well.
    QAbstractItemModelTester screenTester(view.listModel(),
                                          QAbstractItemModelTester::FailureReportingMode::QtTest);
    view.show();
    load(*appModel);
    QCOMPARE(view.listModel()->rowCount(), 4);
    serve(snapshotWithFiles(0));
    load(*appModel);
    QCOMPARE(view.listModel()->rowCount(), 0);
}

void tst_SectionView::mixedRowsKeepTheirLaidOutHeights()
{
    const QString words = u"Quarterly report with every department's figures and the notes of the board "_s;
    const QString longSubtitle = u"Shared by Idrelle with the finance team, the auditors and the two "
                                 u"external advisers who asked for it last week · 2.1 MB"_s;
    AppSnapshot snapshot;
    // Row by row these set unlike cases against each other: short texts, wrapped ones, a weight
    // for unread, letter pairs that kern, accents as separate characters, text that breaks without
    // spaces, hyphens and slashes, and a line break in a subtitle. Item 5 has an empty meta and an
    // empty badge, which still count as present. All items are Files, so a row number is also a
    // position in the snapshot.
    snapshot.items
        << FeedItem { u"1"_s, u"Files"_s, u"File 1"_s, u"Shared by Idrelle · 2.1 MB"_s, {}, {}, true }
        << FeedItem { u"2"_s, u"Files"_s, words + u"2"_s, longSubtitle, u"Yesterday"_s, u"New"_s, {} }
        << FeedItem { u"3"_s, u"Files"_s, words.repeated(3), u"short"_s, u"Edited 3 March"_s, {}, true }
        << FeedItem { u"4"_s, u"Files"_s, u"AVAV To Ty WAVE Yo"_s, longSubtitle, {}, u"Archive"_s, false }
        << FeedItem { u"5"_s, u"Files"_s, u"設計メモ e\u0301te\u0301 naïve 田中 さくら"_s.repeated(4),
                      u"x"_s, u""_s,      u""_s,
                      {} }
        << FeedItem { u"6"_s, u"Files"_s, u"year-end/summary (final) v2.1-rc "_s.repeated(5), u"a\nb"_s, {},
                      {},     {} }
        << FeedItem { u"7"_s,       u"Files"_s, u"Zoë's résumé · Übersicht für Søren "_s.repeated(3),
                      longSubtitle, u"Mon"_s,   {},
                      true }
        << FeedItem { u"8"_s, u"Files"_s, u"last"_s, u"row"_s, {}, {}, {} };
    // The same texts wrap at other places at the two widths, so a height kept from the wrong width
    // would be noticed.
    for (const int viewWidth : { 780, 333 }) {
        SectionView view(nullptr, AppSection::files);
        view.resize(viewWidth, 2000);
        view.show();
        view.rebuild(snapshot);
        QListView *list = view.listView();
        const QAbstractItemModel *rows = list->model();
        QTRY_VERIFY(list->visualRect(rows->index(rows->rowCount() - 1, 0)).isValid());
        // Heights depend on the width the rows really get, which is the viewport's and can be less
        // than the view's.
        const int rowWidth = list->viewport()->width();
        int top = list->visualRect(rows->index(0, 0)).top();
        for (int row = 0; row < rows->rowCount(); ++row) {
            const QRect shown = list->visualRect(rows->index(row, 0));
            const int expected = laidOutRowHeight(snapshot.items.at(row), rowWidth);
            QVERIFY2(
                shown.top() == top && shown.height() == expected,
                qPrintable(u"width %1, row %2: top %3 height %4, expected top %5 height %6"_s.arg(viewWidth)
                               .arg(row)
                               .arg(shown.top())
                               .arg(shown.height())
                               .arg(top)
                               .arg(expected)));
            // Tops are summed from the expected heights: rows of 50 and 70 starting at 0 put the
            // next ones at 50 and 120. So a gap between rows fails as surely as a wrong height.
            top += expected;
        }
    }
}

void tst_SectionView::findFiltersRows_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("titles");
    const QString report = u"Quarterly report.pdf"_s;
    const QString resume = u"Résumé.docx"_s;
    const QString holiday = u"Holiday photos"_s;
    const QString figures = u"\uFB01nal \uFB01gures"_s;
    const QString summer = u"ÉTÉ 2024"_s;
    QTest::newRow("empty text shows all")
        << QString() << QStringList { report, resume, holiday, figures, summer };
    QTest::newRow("case") << u"REPORT"_s << QStringList { report };
    QTest::newRow("only this section") << u"report"_s << QStringList { report };
    QTest::newRow("accents in the row") << u"resume"_s << QStringList { resume };
    // The typed text is folded like the rows are: the accents differ from those in the title and
    // still match, as both sides lose them.
    QTest::newRow("accents in the text") << u"rèsumé"_s << QStringList { resume };
    QTest::newRow("accents and case") << u"été"_s << QStringList { summer };
    QTest::newRow("subtitle") << u"zoe mull"_s << QStringList { resume };
    QTest::newRow("subtitle, letter without a mark") << u"Søren"_s << QStringList { holiday };
    QTest::newRow("meta") << u"march"_s << QStringList { holiday };
    QTest::newRow("badge") << u"draft"_s << QStringList { figures };
    // The title is written with the single character U+FB01 for "fi"; the typed text has two
    // letters. They meet only because folding resolves compatibility forms.
    QTest::newRow("compatibility form") << u"final"_s << QStringList { figures };
    QTest::newRow("several rows") << u"shared by"_s << QStringList { report, holiday };
    // The title ends in "pdf" and the subtitle begins with "Shared". The row must not match, so
    // the texts have to stay apart in the search key.
    QTest::newRow("not across two texts") << u"pdfshared"_s << QStringList {};
    QTest::newRow("no match") << u"invoice"_s << QStringList {};
}

void tst_SectionView::findFiltersRows()
{
    QFETCH(QString, text);
    QFETCH(QStringList, titles);
    SectionView view(nullptr, AppSection::files);
    view.resize(500, 400);
    view.show();
    view.rebuild(findFixture());
    view.startFind();
    QVERIFY(view.findField()->isVisible());
    QSignalSpy applied(&view, &SectionView::filterApplied);
    QVERIFY(typeAndWait(view, text));
    QCOMPARE(listedTitles(view), titles);
    // Setting an empty text on an empty field changes nothing, so no answer can be expected in
    // that case.
    if (!text.isEmpty()) {
        QVERIFY(!applied.isEmpty());
        QCOMPARE(applied.last().at(0).toInt(), titles.size());
    }

    auto *noResults = view.findChild<QWidget *>(u"noResults"_s);
    if (titles.isEmpty()) {
        // Its own message, not the empty state of the section.
        QVERIFY(noResults->isVisible());
        QVERIFY(!view.findChild<QWidget *>(u"emptyState"_s)->isVisible());
        QCOMPARE(view.findChild<StyledLabel *>(u"noResultsText"_s)->text(),
                 u"No results for “%1”"_s.arg(text));
    } else {
        QVERIFY(!noResults->isVisible());
        QVERIFY(view.listView()->isVisible());
    }
    // The singular is used for exactly one match; none at all reads "0 matches".
    if (!text.isEmpty()) {
        // What a screen reader hears with the field.
        QCOMPARE(QAccessible::queryAccessibleInterface(view.findField())->text(QAccessible::Description),
                 titles.size() == 1 ? u"1 match"_s : u"%1 matches"_s.arg(titles.size()));
    }

    // Closing the field brings every row back.
    view.endFind();
    // Read without waiting: closing the field has to restore the five rows within the call,
    // whatever text was in it.
    QVERIFY(!view.findField()->isVisible());
    QCOMPARE(listedTitles(view).size(), 5);
    QVERIFY(view.listView()->isVisible());
}

void tst_SectionView::aNewerFindTextSupersedesAnOlderOne()
{
    SectionView view(nullptr, AppSection::files);
    view.show();
    view.rebuild(findFixture());
    view.startFind();
    QSignalSpy applied(&view, &SectionView::filterApplied);
    // In the first round the search keys are still being prepared when the texts arrive; in the
    // second a finished search for "q" has made sure they exist. Being replaced by a newer text
    // has to work in both states.
    for (const bool indexReady : { false, true }) {
        if (indexReady)
            QVERIFY(typeAndWait(view, u"q"_s));
        // Drops the answers for "q" and for the field being emptied in the round before, so the
        // count below is of this pair of texts alone.
        applied.clear();
        // Both start before either can finish: only the newer one's rows are shown.
        view.findField()->setText(u"shared"_s);
        view.findField()->setText(u"holiday"_s);
        QTRY_VERIFY(!view.isFiltering());
        QCOMPARE(listedTitles(view), QStringList { u"Holiday photos"_s });
        // One answer, not two: a late one for "shared" would briefly show the report again, even
        // if the final rows were right.
        QCOMPARE(applied.size(), 1);
        view.findField()->clear();
    }
}

void tst_SectionView::reloadWhileFindingKeepsTheText()
{
    SectionView view(nullptr, AppSection::files);
    view.show();
    view.rebuild(findFixture());
    view.startFind();
    QVERIFY(typeAndWait(view, u"shared"_s));
    QCOMPARE(listedTitles(view), (QStringList { u"Quarterly report.pdf"_s, u"Holiday photos"_s }));

    // The new snapshot drops one match and brings another; the text stays and applies.
    AppSnapshot next = findFixture();
    // Position 0 is the quarterly report, one of the two matches. The team notes match through
    // their subtitle and come last, as they do in the snapshot.
    next.items.removeAt(0);
    next.items << FeedItem { u"6"_s, u"Files"_s, u"Team notes"_s, u"Shared by Lin"_s, {}, {}, {} };
    view.rebuild(next);
    QTRY_VERIFY(!view.isFiltering());
    QCOMPARE(view.findField()->text(), u"shared"_s);
    QCOMPARE(listedTitles(view), (QStringList { u"Holiday photos"_s, u"Team notes"_s }));

    // A reload that leaves nothing to find shows no results, and then the empty state.
    AppSnapshot none = findFixture();
    // The higher position goes first, since removing item 0 would move Holiday photos from 3 to 2.
    // What is left in Files has no "shared" in its texts.
    none.items.removeAt(3);
    none.items.removeAt(0);
    view.rebuild(none);
    QTRY_VERIFY(!view.isFiltering());
    QVERIFY(view.findChild<QWidget *>(u"noResults"_s)->isVisible());
    // With no rows in the section, the empty state wins over "no results" although the text is
    // still in the field.
    view.rebuild(AppSnapshot());
    QTRY_VERIFY(!view.isFiltering());
    QVERIFY(view.findChild<QWidget *>(u"emptyState"_s)->isVisible());
}

void tst_SectionView::findPreparesItsSearchWhileOpen()
{
    SectionView view(nullptr, AppSection::files);
    view.show();
    view.rebuild(findFixture());

    // Opened, before any letter: the search keys are being prepared.
    view.startFind();
    // Checked before the event loop runs, so startFind() itself has to begin the work and not the
    // first letter typed.
    QVERIFY(view.isFiltering());
    QTRY_VERIFY(!view.isFiltering());
    QVERIFY(typeAndWait(view, u"holiday"_s));
    QCOMPARE(listedTitles(view), QStringList { u"Holiday photos"_s });

    // Closed while preparing: nothing is left running.
    view.endFind();
    view.startFind();
    view.endFind();
    QVERIFY(!view.isFiltering());

    // A reload while preparing: the keys of the snapshot before are not used. Its rows sit at
    // other places now, so they would list other rows.
    view.startFind();
    AppSnapshot next = findFixture();
    // The new item pushes Holiday photos from position 3 to 4, where it is then removed. In the
    // old keys "holiday" belongs to row 2, which is now Résumé.docx, so keys from before would
    // list that file. Finding "garden" afterwards shows that the new rows did get keys.
    next.items.prepend(FeedItem { u"7"_s, u"Files"_s, u"Garden plan"_s, u"Spring"_s, {}, {}, {} });
    next.items.removeAt(4); // Holiday photos
    view.rebuild(next);
    QTRY_VERIFY(!view.isFiltering());
    QVERIFY(typeAndWait(view, u"holiday"_s));
    QCOMPARE(listedTitles(view), QStringList());
    QVERIFY(typeAndWait(view, u"garden"_s));
    QCOMPARE(listedTitles(view), QStringList { u"Garden plan"_s });
}

void tst_SectionView::findKeepsTheCurrentRowWhileItMatches()
{
    SectionView view(nullptr, AppSection::files);
    view.show();
    view.rebuild(findFixture());
    QListView *list = view.listView();
    // Row 2, since the item of the other section is not listed. Under "shared" the same item
    // becomes row 1, so the view has to follow the item and not the number.
    list->setCurrentIndex(list->model()->index(2, 0)); // Holiday photos
    view.startFind();
    QVERIFY(typeAndWait(view, u"shared"_s));
    QCOMPARE(list->currentIndex().data().toString(), u"Holiday photos"_s);
    QVERIFY(typeAndWait(view, u"ada"_s));
    QVERIFY(!list->currentIndex().isValid() || list->currentIndex().data().toString() != u"Holiday photos"_s);
    // Row 0 of the filtered list is the one row that "ada" leaves. Escape then closes the find
    // field, and that item must stay current in the full list.
    list->setCurrentIndex(list->model()->index(0, 0));
    QTest::keyClick(view.findField(), Qt::Key_Escape);
    QCOMPARE(list->currentIndex().data().toString(), u"Quarterly report.pdf"_s);
}

void tst_SectionView::reloadKeepsCurrentRowAndScroll()
{
    SectionView view(nullptr, AppSection::files);
    view.resize(400, 300);
    view.show();
    view.rebuild(snapshotWithFiles(200));
    QListView *list = view.listView();
    const QAbstractItemModel *rows = list->model();
    QTRY_VERIFY(list->visualRect(rows->index(rows->rowCount() - 1, 0)).isValid());
    // Row 120 is far enough down to need scrolling, and with Files items alone listed its number
    // is also the number in its title.
    list->setCurrentIndex(rows->index(120, 0));
    list->scrollTo(rows->index(120, 0), QAbstractItemView::PositionAtTop);
    const int scroll = list->verticalScrollBar()->value();
    QVERIFY(scroll > 0);

    // The same content decoded again: other storage, same items.
    view.rebuild(SnapshotJson::decode(SnapshotJson::encode(snapshotWithFiles(200))));
    QCOMPARE(list->currentIndex().data().toString(), u"File 120"_s);
    // The current row is right at once, while the scroll position may be restored only after the
    // list has laid out its rows.
    QTRY_COMPARE(list->verticalScrollBar()->value(), scroll);

    // Content that moved keeps the current item, wherever it now is.
    AppSnapshot moved = snapshotWithFiles(200);
    moved.items.prepend(FeedItem { u"new"_s, u"Files"_s, u"New file"_s, u"x"_s, {}, {}, {} });
    view.rebuild(moved);
    // The new file takes row 0, so File 120 is now row 121. Keeping the number would have made
    // File 119 current.
    QCOMPARE(list->currentIndex().row(), 121);
    QCOMPARE(list->currentIndex().data().toString(), u"File 120"_s);
}

void tst_SectionView::firstKeystrokesOnALargeSection_data()
{
    QTest::addColumn<QStringList>("typed"); // each set at once, without waiting
    QTest::addColumn<QStringList>("titles");

    // Matches at the start, in the middle and at the very end of the list, so that they
    // come from different slices of the search keys.
    const QStringList needles { u"Needle 0"_s, u"Needle 150000"_s, u"Needle 299999"_s };
    QTest::newRow("one word") << QStringList { u"needle"_s } << needles;
    // The subtitle "Owner" contains "n" and "ne", so the first two texts match all rows, and from
    // "nee" on the three needles are left. Answers for the broad texts must not end up in the
    // final list.
    QTest::newRow("typed on") << QStringList { u"n"_s, u"ne"_s, u"nee"_s, u"needle"_s } << needles;
    QTest::newRow("typed on to one") << QStringList { u"needle"_s, u"needle 2"_s, u"needle 29"_s }
                                     << QStringList { u"Needle 299999"_s };
    // The second text does not continue the first, so the rows found for "needle" are no use as a
    // starting point. The match for 299999 is missing from the list because that row is a needle.
    QTest::newRow("typed on, then something else")
        << QStringList { u"needle"_s, u"file 29999"_s }
        << QStringList { u"File 29999"_s,  u"File 299990"_s, u"File 299991"_s, u"File 299992"_s,
                         u"File 299993"_s, u"File 299994"_s, u"File 299995"_s, u"File 299996"_s,
                         u"File 299997"_s, u"File 299998"_s };
    QTest::newRow("nothing") << QStringList { u"haystack"_s } << QStringList();
}

void tst_SectionView::firstKeystrokesOnALargeSection()
{
    QFETCH(QStringList, typed);
    QFETCH(QStringList, titles);
    constexpr int count = 300000;
    AppSnapshot snapshot;
    snapshot.items.reserve(count);
    for (int i = 0; i < count; ++i) {
        // Rows 0, 150000 and 299999: the first, the middle and the last.
        const bool needle = i == 0 || i == count / 2 || i == count - 1;
        snapshot.items << FeedItem { QString::number(i),
                                     u"Files"_s,
                                     (needle ? u"Needle %1"_s : u"File %1"_s).arg(i),
                                     u"Owner"_s,
                                     {},
                                     {},
                                     {} };
    }
    SectionView view(nullptr, AppSection::files);
    view.resize(400, 300);
    view.show();
    view.rebuild(snapshot);

    // Every answer on the way lists matching rows in list order, a beginning of the final
    // answer for the last text; "no results" is said only once every row was searched.
    QList<QStringList> answers;
    QList<bool> sayNoResults;
    // The list is read inside the handler, so each answer is recorded as the screen stands when
    // the signal arrives. The model must be up to date before filterApplied is emitted.
    connect(&view, &SectionView::filterApplied, this, [&] {
        answers << listedTitles(view);
        sayNoResults << (view.currentWidget()->objectName() == u"noResults");
    });
    view.startFind();
    // No events are handled between the texts, so later ones arrive while the work for earlier
    // ones is still unfinished.
    for (const QString &text : std::as_const(typed))
        view.findField()->setText(text);
    QVERIFY(QTest::qWaitFor([&] { return !view.isFiltering(); }, 60000));

    QCOMPARE(listedTitles(view), titles);
    QVERIFY(!answers.isEmpty());
    QCOMPARE(answers.last(), titles);
    QCOMPARE(sayNoResults.last(), titles.isEmpty());
    // Leaves out the last answer, which alone may say "no results". Earlier ones can be empty
    // because the rows searched so far had no match, and saying so then would be wrong.
    for (qsizetype i = 0; i + 1 < answers.size(); ++i)
        QVERIFY2(!sayNoResults[i], qPrintable(u"answer %1 of %2"_s.arg(i).arg(answers.size())));
    // The answers for the last text only grow.
    const QByteArray last = SearchKey::fold(typed.last());
    // Walks back from the final answer while the titles still match the last text. For "needle"
    // followed by "file 29999", an answer with "Needle 0" ends the walk. An earlier answer without
    // rows passes, as an empty list begins every list.
    for (qsizetype i = answers.size() - 1; i > 0; --i) {
        const QStringList &earlier = answers[i - 1];
        bool allMatchLast = true;
        for (const QString &title : earlier)
            allMatchLast = allMatchLast && SearchKey::fold(title).contains(last);
        if (!allMatchLast)
            break; // an answer for an earlier text
        // The earlier answer has to be the beginning of the later one: rows may be added at the
        // end, but those already on screen must not move or vanish.
        QCOMPARE(answers[i].mid(0, earlier.size()), earlier);
    }
    QCOMPARE(view.currentWidget()->objectName(), titles.isEmpty() ? u"noResults"_s : u"sectionList"_s);
}

void tst_SectionView::offlineMarksTheRowsAsSample()
{
    // Offline first, then the backend answers: the marks go with the offline state.
    m_network->setRoute(Fixtures::snapshotURL(), FakeAnswer::json("{}", 503));
    auto model = makeModel();
    SectionView view(model.get(), AppSection::files);
    view.resize(500, 400);
    view.show();
    load(*model);
    QVERIFY(model->isOffline());
    QVERIFY(view.offlineNotice()->isVisible());
    QVERIFY(view.listModel()->rowCount() > 0);
    const QModelIndex first = view.listModel()->index(0);
    QVERIFY(first.data(Qt::AccessibleDescriptionRole).toString().startsWith(u"Sample, "_s));
    // A copy, because the next load replaces the rows it is read from.
    const FeedItem shown = view.listModel()->item(0);

    AppSnapshot snapshot;
    // Title, subtitle and meta are those of the sample row; the badge "Own" is what tells the new
    // row apart. The mark therefore has to follow the offline state and cannot be tied to the
    // texts. The ending checked below shows that the new row is really the one read.
    snapshot.items << FeedItem { u"1"_s, u"Files"_s, shown.title, shown.subtitle, shown.meta, u"Own"_s, {} };
    serve(snapshot);
    load(*model);
    QVERIFY(!model->isOffline());
    QVERIFY(!view.offlineNotice()->isVisible());
    const QString description = view.listModel()->index(0).data(Qt::AccessibleDescriptionRole).toString();
    QVERIFY2(!description.contains(u"Sample"_s), qPrintable(description));
    QVERIFY2(description.endsWith(u", Own"_s), qPrintable(description));
}

void tst_SectionView::saysWhenTheListIsCut_data()
{
    QTest::addColumn<AppSection>("section");
    QTest::addColumn<QString>("totalOf");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<QString>("note");

    // snapshotWithFiles(20): twenty Files items, four Recent, one Shared, no Storage.
    QTest::newRow("Files cut") << AppSection(AppSection::files) << u"Files"_s << qint64(357)
                               << u"The newest 20 of 357 files are listed."_s;
    QTest::newRow("a large total") << AppSection(AppSection::files) << u"Files"_s << qint64(1'234'567)
                                   << u"The newest 20 of 1,234,567 files are listed."_s;
    QTest::newRow("Shared cut") << AppSection(AppSection::shared) << u"Shared"_s << qint64(12)
                                << u"The newest 1 of 12 files are listed."_s;
    // No bucket arrived, so there is no "newest" to speak of and the sentence takes another form.
    QTest::newRow("Storage cut to nothing")
        << AppSection(AppSection::storage) << u"Storage"_s << qint64(3) << u"0 of 3 buckets are listed."_s;
    QTest::newRow("no totals") << AppSection(AppSection::files) << QString() << qint64(0) << QString();
    QTest::newRow("the total is what arrived")
        << AppSection(AppSection::files) << u"Files"_s << qint64(20) << QString();
    // A total smaller than the rows at hand says nothing was cut, so no note may claim "20 of 5".
    QTest::newRow("a total below what arrived")
        << AppSection(AppSection::files) << u"Files"_s << qint64(5) << QString();
    // Totals are kept by section name: one for Files has no say over Recent, and the name has to
    // match in case as well.
    QTest::newRow("another section cut")
        << AppSection(AppSection::recent) << u"Files"_s << qint64(357) << QString();
    QTest::newRow("the section's name in another case")
        << AppSection(AppSection::files) << u"files"_s << qint64(357) << QString();
}

void tst_SectionView::saysWhenTheListIsCut()
{
    QFETCH(AppSection, section);
    QFETCH(QString, totalOf);
    QFETCH(qint64, total);
    QFETCH(QString, note);
    // A QLocale made without arguments takes the current default, so it has to be made before the
    // default is changed. The expected notes need the grouping of US English, as in 1,234,567.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // A guard rather than a last statement, because a failed check or the early return below
    // leaves the function before its end, and later tests would run under the wrong locale.
    const auto restore = qScopeGuard([&] { QLocale::setDefault(before); });

    AppSnapshot snapshot = snapshotWithFiles(20);
    if (!totalOf.isEmpty())
        snapshot.sectionTotals.insert(totalOf, total);
    serve(snapshot);
    auto model = makeModel();
    SectionView view(model.get(), section);
    view.resize(500, 400);
    view.show();
    load(*model);

    auto *line = view.findChild<StyledLabel *>(u"cutNoteText"_s);
    // The label exists whether or not there is a note, so the cases without one check that it is
    // hidden and not that it is missing.
    QVERIFY(line);
    QCOMPARE(view.cutNote()->isVisible(), !note.isEmpty());
    if (note.isEmpty())
        return;
    QCOMPARE(line->text(), note);
    QCOMPARE(line->foreground(), StyledLabel::Foreground::secondary);
    QCOMPARE(QAccessible::queryAccessibleInterface(line)->text(QAccessible::Name), note);
    // Under the title, above whatever the section shows.
    QVERIFY(view.cutNote()->geometry().bottom() <= view.currentWidget()->mapTo(&view, QPoint(0, 0)).y());
    QCOMPARE(view.cutNote()->y(), 0);

    // A reload that lists the section whole takes the line away.
    snapshot.sectionTotals.clear();
    serve(snapshot);
    load(*model);
    QVERIFY(!view.cutNote()->isVisible());
}

// Widgets need an application object with a GUI, so this is not the guiless main that suits tests
// without windows.
QTEST_MAIN(tst_SectionView)
#include "tst_sectionview.moc"
