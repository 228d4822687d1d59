/*
 * Builds update banners from made-up announcements and checks their button, title, notes and
 * layout, along with the texts they offer to assistive technologies. The tests find the banner's
 * parts by object name and look at them from outside. Before each row init() empties the list of
 * opened addresses and directs links into it, so a click is recorded instead of starting a
 * browser; cleanup() removes that handler again.
 */
#include "Views/Toolkit/Colors.h"
#include "Views/Toolkit/ElidedLabel.h"
#include "Views/Toolkit/ProminentButton.h"
#include "Views/Toolkit/StyledLabel.h"
#include "Views/Toolkit/SymbolView.h"
#include "Views/Toolkit/TextStyle.h"
#include "Views/Toolkit/UrlOpener.h"
#include "Views/UpdateBanner.h"

#include <QAccessible>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

// Test data columns are stored and fetched by meta type, so the optional type is declared as one
// before it is used in a column.
Q_DECLARE_METATYPE(std::optional<QUrl>)

namespace {

// The two addresses differ so that the recorded click shows which of them the banner chose.
const QUrl downloadAddress(u"https://example.com/ostrel_2.0.0_amd64.deb"_s);
const QUrl storeAddress(u"https://store.example.com/search?term=Ostrel"_s);

// Makes an announcement with a fixed version and, unless told otherwise, short notes. A test then
// spells out just the parts it is about.
AppUpdate update(std::optional<QUrl> download, std::optional<QUrl> store,
                 const QString &notes = u"Faster sync"_s)
{
    return AppUpdate { u"2.0.0"_s, notes, std::move(download), std::move(store) };
}

QString accessibleText(QObject *object, QAccessible::Text which)
{
    QAccessibleInterface *interface = QAccessible::queryAccessibleInterface(object);
    // The replacement text makes a missing interface show up as a readable mismatch in the
    // comparison instead of a crash. The interface belongs to Qt's accessibility cache and must
    // not be deleted here.
    return interface ? interface->text(which) : u"<no accessible interface>"_s;
}

} // namespace

class tst_UpdateBanner : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void downloadButton_data();
    void downloadButton();
    void titleShowsTheVersionAsHeld_data();
    void titleShowsTheVersionAsHeld();
    void notes_data();
    void notes();
    void layout();

private:
    // The addresses opened during the current row, in order and with repeats, so a second press on
    // the button can be told from the first.
    QList<QUrl> m_opened;
};

void tst_UpdateBanner::init()
{
    m_opened.clear();
    // The handler captures this object, so it must not stay installed after the object is gone;
    // cleanup() sees to that after each row.
    UrlOpener::setHandler([this](const QUrl &url) { m_opened << url; });
}

// Qt Test calls this even after a failed check, so the handler does not remain in place when a
// test returns early.
void tst_UpdateBanner::cleanup()
{
    UrlOpener::setHandler({});
}

void tst_UpdateBanner::downloadButton_data()
{
    QTest::addColumn<std::optional<QUrl>>("download");
    QTest::addColumn<std::optional<QUrl>>("store");
    // The address a click is expected to open. No value means that the banner should have no
    // button at all.
    QTest::addColumn<std::optional<QUrl>>("opens");
    // When both addresses are given the download wins; the store is used only when there is no
    // download.
    QTest::newRow("both: the download")
        << std::optional(downloadAddress) << std::optional(storeAddress) << std::optional(downloadAddress);
    QTest::newRow("download only") << std::optional(downloadAddress) << std::optional<QUrl>()
                                   << std::optional(downloadAddress);
    QTest::newRow("store only") << std::optional<QUrl>() << std::optional(storeAddress)
                                << std::optional(storeAddress);
    QTest::newRow("neither: no button")
        << std::optional<QUrl>() << std::optional<QUrl>() << std::optional<QUrl>();
}

void tst_UpdateBanner::downloadButton()
{
    QFETCH(std::optional<QUrl>, download);
    QFETCH(std::optional<QUrl>, store);
    QFETCH(std::optional<QUrl>, opens);
    UpdateBanner banner(update(download, store));
    // The banner has no parent layout to size it, so the test gives it the height it asks for at
    // that width.
    banner.resize(500, banner.heightForWidth(500));
    banner.show();
    auto *button = banner.findChild<QPushButton *>(u"downloadButton"_s);
    // Checks both directions at once: a missing button fails when an address is given, and a
    // present one fails when there is none.
    QCOMPARE(button != nullptr, opens.has_value());
    // The title and notes are there either way.
    QVERIFY(banner.findChild<QLabel *>(u"updateTitle"_s));
    QVERIFY(banner.findChild<QLabel *>(u"updateNotes"_s));
    if (!button)
        return;

    QCOMPARE(button->text(), u"Download"_s);
    QCOMPARE(accessibleText(button, QAccessible::Name), u"Download"_s);
    QVERIFY(button->isEnabled());
    // Filled with the accent, text in a colour that reads on it.
    auto *prominent = qobject_cast<ProminentButton *>(button);
    // The colours can only be read through the button's own class, so the cast has to succeed
    // before they are compared.
    QVERIFY(prominent);
    QCOMPARE(prominent->fillColor(), Colors::accent());
    QCOMPARE(prominent->textColor(), QColor(Qt::white));

    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(m_opened, QList<QUrl> { *opens });
    // Each press opens it again; the banner stays.
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(m_opened, (QList<QUrl> { *opens, *opens }));
    QVERIFY(banner.isVisible());
    QVERIFY(button->isVisible());
}

void tst_UpdateBanner::titleShowsTheVersionAsHeld_data()
{
    QTest::addColumn<QString>("version");
    QTest::newRow("plain") << u"2.0.0"_s;
    QTest::newRow("spaces and words kept") << u" 2.1 beta "_s;
    // If the title were filled in by chained arg() calls, a later call could replace this version
    // text. It has to appear as it stands.
    QTest::newRow("a placeholder-like version") << u"%2"_s;
}

void tst_UpdateBanner::titleShowsTheVersionAsHeld()
{
    QFETCH(QString, version);
    AppUpdate announced = update(downloadAddress, std::nullopt);
    // The helper fixes the version, so the row's own is put in before the banner is built from it.
    announced.version = version;
    UpdateBanner banner(announced);
    auto *title = banner.findChild<StyledLabel *>(u"updateTitle"_s);
    // The expected title is joined by hand rather than formatted, so spaces and percent signs in
    // the version reach the comparison untouched.
    const QString expected = QString::fromUtf8("Update available \u2014 v") + version;
    QCOMPARE(title->text(), expected);
    QCOMPARE(title->font(), TextStyles::font(TextStyle::subheadline, QFont::DemiBold));
    QVERIFY(title->wordWrap());
    QCOMPARE(accessibleText(title, QAccessible::Name), expected);
    // The banner as a whole carries the title as its name, so the announcement can be read without
    // visiting the label inside.
    QCOMPARE(accessibleText(&banner, QAccessible::Name), expected);
}

void tst_UpdateBanner::notes_data()
{
    QTest::addColumn<QString>("notes");
    // Zero lines stands for no notes label at all, not for an empty one.
    QTest::addColumn<int>("lines");
    QTest::newRow("none") << QString() << 0;
    QTest::newRow("short") << u"Faster sync"_s << 1;
    QTest::newRow("long: cut after two lines")
        << u"Faster sync for large folders, shared links that expire, a new dashboard, many small fixes "
           u"and improvements all over the place, translations and a lot more."_s
        << 2;
}

void tst_UpdateBanner::notes()
{
    QFETCH(QString, notes);
    QFETCH(int, lines);
    UpdateBanner banner(update(downloadAddress, std::nullopt, notes));
    // At 320 px the short notes fit on one line and the long ones need more than two, so the limit
    // comes into play.
    banner.resize(320, banner.heightForWidth(320));
    banner.show();
    auto *label = banner.findChild<ElidedLabel *>(u"updateNotes"_s);
    // The label exists exactly when there are notes, so empty notes leave no blank line in the
    // banner.
    QCOMPARE(label != nullptr, lines > 0);
    if (!label)
        return;
    QCOMPARE(label->text(), notes);
    QCOMPARE(label->visibleLineCount(), lines);
    QCOMPARE(label->font(), TextStyles::font(TextStyle::caption));
    QCOMPARE(label->foreground(), StyledLabel::Foreground::secondary);
    // The whole text reaches assistive technologies, not the cut one.
    QCOMPARE(accessibleText(label, QAccessible::Name), notes);
    QCOMPARE(accessibleText(&banner, QAccessible::Description), notes);
}

void tst_UpdateBanner::layout()
{
    // Empty notes reduce the banner to a single row, so the expected positions follow from the
    // icon, title and button alone.
    UpdateBanner banner(update(downloadAddress, std::nullopt, QString()));
    banner.resize(600, banner.heightForWidth(600));
    banner.show();
    auto *icon = banner.findChild<SymbolView *>(u"updateIcon"_s);
    auto *title = banner.findChild<QLabel *>(u"updateTitle"_s);
    auto *button = banner.findChild<QPushButton *>(u"downloadButton"_s);
    QCOMPARE(icon->name(), u"arrow.down.circle.fill"_s);
    QCOMPARE(icon->effectiveTint(), Colors::accent());
    QCOMPARE(icon->symbolSize(), SymbolView::sizeFor(TextStyles::font(TextStyle::title3)));
    // Icon, 12, text ... button at the trailing edge, 12 in from every side.
    QCOMPARE(icon->x(), 12);
    QCOMPARE(title->x(), 12 + icon->width() + 12);
    // QRect::right() is the last pixel inside the rectangle, one less than left plus width. With
    // 12 px free in a 600 px banner it is therefore 587.
    QCOMPARE(button->geometry().right(), 600 - 12 - 1);
    // Without notes the icon stays centred on the title.
    QVERIFY(qAbs(icon->geometry().center().y() - title->geometry().center().y()) <= 1);
    // Half of an odd height is rounded to a whole pixel, so the centres may differ by one.
    QVERIFY(qAbs(button->geometry().center().y() - banner.height() / 2) <= 1);
    // The taller of title and button decides the height; 24 is the 12 px margin above and below
    // it.
    QCOMPARE(banner.height(), qMax(title->height(), button->height()) + 24);
}

QTEST_MAIN(tst_UpdateBanner)
#include "tst_updatebanner.moc"
