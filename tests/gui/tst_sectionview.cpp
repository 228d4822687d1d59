#include "AsyncTest.h"
#include "FakeNetworkManager.h"
#include "Fixtures.h"
#include "Models/SnapshotJson.h"
#include "ViewModels/AppViewModel.h"
#include "Views/Components/FeedRowPainter.h"
#include "Views/SectionListModel.h"
#include "Views/SectionView.h"
#include "Views/Toolkit/StyledLabel.h"
#include "Views/Toolkit/SymbolView.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QListView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(AppSection)

namespace {

// `count` Files items between items of other sections.
AppSnapshot snapshotWithFiles(int count)
{
    AppSnapshot snapshot;
    snapshot.ownerName = u"Owner"_s;
    snapshot.headline = u"Headline"_s;
    snapshot.items << FeedItem { u"s"_s, u"Shared"_s, u"Shared item"_s, u"x"_s, {}, {}, {} };
    for (int i = 0; i < count; ++i) {
        snapshot.items << FeedItem {
            u"f%1"_s.arg(i), u"Files"_s, u"File %1"_s.arg(i), u"Subtitle %1"_s.arg(i), u"Today"_s,
            std::nullopt,    i == 0
        };
        if (i % 5 == 0)
            snapshot.items << FeedItem { u"r%1"_s.arg(i), u"Recent"_s, u"Recent"_s, u"x"_s, {}, {}, {} };
    }
    return snapshot;
}

QStringList listedTitles(SectionView &view)
{
    QStringList titles;
    const QAbstractItemModel *model = view.listView()->model();
    for (int row = 0; row < model->rowCount(); ++row)
        titles << model->index(row, 0).data().toString();
    return titles;
}

QStringList expectedFiles(int count)
{
    QStringList titles;
    for (int i = 0; i < count; ++i)
        titles << u"File %1"_s.arg(i);
    return titles;
}

} // namespace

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
    void refreshLoadsOnce();
    void listModelKeepsQtsRules();

private:
    std::unique_ptr<AppViewModel> makeModel();
    void load(AppViewModel &model);
    void serve(const AppSnapshot &snapshot);

    std::unique_ptr<QTemporaryDir> m_settingsDir;
    std::unique_ptr<FakeNetworkManager> m_network;
};

void tst_SectionView::init()
{
    m_settingsDir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_settingsDir->isValid());
    Fixtures::keepSettingsIn(*m_settingsDir);
    m_network = std::make_unique<FakeNetworkManager>();
    m_network->setRoute(Fixtures::feedURL(), FakeAnswer::json(R"({"version":"0.0.1"})"));
}

void tst_SectionView::cleanup()
{
    m_network.reset();
    m_settingsDir.reset();
}

std::unique_ptr<AppViewModel> tst_SectionView::makeModel()
{
    auto model = std::make_unique<AppViewModel>(Fixtures::servicesOn(m_network.get()));
    model->settings()->setBaseURL(Fixtures::backendURL().toString());
    return model;
}

void tst_SectionView::load(AppViewModel &model)
{
    const auto outcome = AsyncTest::run(model.load());
    QVERIFY2(outcome.isValue(), qPrintable(outcome.error));
}

void tst_SectionView::serve(const AppSnapshot &snapshot)
{
    m_network->setRoute(Fixtures::snapshotURL(), FakeAnswer::json(SnapshotJson::encode(snapshot)));
}

void tst_SectionView::emptyState_data()
{
    QTest::addColumn<AppSection>("section");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("emptyTitle");
    QTest::addColumn<QString>("description");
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
    const int centre = view.width() / 2;
    for (QWidget *part : { static_cast<QWidget *>(symbolView), static_cast<QWidget *>(titleLabel),
                           static_cast<QWidget *>(descriptionLabel) }) {
        const QRect shown = part->geometry();
        QVERIFY(qAbs(shown.center().x() - centre) <= 12);
    }
    QVERIFY(titleLabel->alignment() & Qt::AlignHCenter);
    const int middle = view.height() / 2;
    QVERIFY(symbolView->y() < middle && descriptionLabel->geometry().bottom() > middle);

    QCOMPARE(QAccessible::queryAccessibleInterface(titleLabel)->text(QAccessible::Name), emptyTitle);
    QCOMPARE(QAccessible::queryAccessibleInterface(descriptionLabel)->text(QAccessible::Name), description);
}

void tst_SectionView::listsEveryItem_data()
{
    QTest::addColumn<int>("count");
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
    QCOMPARE(view.listView()->indexAt(QPoint(20, 5)).row(), 0);
    // No selection: rows are read, not picked.
    QCOMPARE(view.listView()->selectionMode(), QAbstractItemView::NoSelection);
}

void tst_SectionView::switchesBetweenEmptyAndListOnReload()
{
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
    load(*model);
    load(*model);
    QCOMPARE(resets.size(), 1);
    view.show();
    QCOMPARE(resets.size(), 2);
    QCOMPARE(listedTitles(view), expectedFiles(5));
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
    view.resize(300, 600);
    view.show();
    load(*model);
    QListView *list = view.listView();
    auto rowHeight = [list](int row) { return list->visualRect(list->model()->index(row, 0)).height(); };
    QTRY_VERIFY(rowHeight(3) > 0);
    // A wrapping title makes its row taller; a subtitle stops growing after two lines.
    QVERIFY(rowHeight(1) > rowHeight(0));
    QVERIFY(rowHeight(2) > rowHeight(0));
    QCOMPARE(rowHeight(3), rowHeight(2));
    // Rows follow each other without gaps or overlaps.
    for (int row = 1; row < 4; ++row) {
        QCOMPARE(list->visualRect(list->model()->index(row, 0)).top(),
                 list->visualRect(list->model()->index(row - 1, 0)).bottom() + 1);
    }
}

void tst_SectionView::rowsAreReadAsAWhole()
{
    AppSnapshot snapshot;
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

void tst_SectionView::refreshLoadsOnce()
{
    serve(snapshotWithFiles(2));
    auto model = makeModel();
    SectionView view(model.get(), AppSection::files);
    view.show();
    QVERIFY(AsyncTest::run(view.refresh()).isValue());
    QVERIFY(!model->isLoading());
    QCOMPARE(m_network->requestCount(Fixtures::snapshotURL()), 1);
    QCOMPARE(listedTitles(view), expectedFiles(2));
}

void tst_SectionView::listModelKeepsQtsRules()
{
    // Qt's own checker watches every change for broken indexes, counts or signals.
    SectionListModel model(AppSection::files);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model.rowCount(), 0);

    model.setSnapshot(snapshotWithFiles(20));
    QCOMPARE(model.rowCount(), 20);
    QCOMPARE(model.index(19, 0).data().toString(), u"File 19"_s);
    QCOMPARE(model.item(19).id, u"f19"_s);
    // A list has no children and no rows below a row.
    QCOMPARE(model.rowCount(model.index(0, 0)), 0);
    QVERIFY(!model.index(20, 0).isValid());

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
    QAbstractItemModelTester screenTester(view.listModel(),
                                          QAbstractItemModelTester::FailureReportingMode::QtTest);
    view.show();
    load(*appModel);
    QCOMPARE(view.listModel()->rowCount(), 4);
    serve(snapshotWithFiles(0));
    load(*appModel);
    QCOMPARE(view.listModel()->rowCount(), 0);
}

QTEST_MAIN(tst_SectionView)
#include "tst_sectionview.moc"
