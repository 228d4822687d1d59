/*
 * Checks the metric card, the feed row and the offline banner by their texts, geometry, pixels and
 * what they tell assistive technologies. MetricCard and OfflineBanner are built from child
 * widgets, which the tests find by object name or type. FeedRow is checked through its
 * FeedRowPainter, whose geometry() gives the rectangles of the parts for an item and a row
 * rectangle. Sizes come from heightForWidth, so a widget is resized to its own height before
 * positions are compared. Expected colours are blended by hand over the window colour and compared
 * with a grabbed image.
 */
#include "ContextMenu.h"
#include "Views/Components/FeedRow.h"
#include "Views/Components/FeedRowPainter.h"
#include "Views/Components/MetricCard.h"
#include "Views/Components/OfflineBanner.h"
#include "Views/Toolkit/Colors.h"
#include "Views/Toolkit/IconLabel.h"
#include "Views/Toolkit/StyledLabel.h"
#include "Views/Toolkit/SymbolView.h"
#include "Views/Toolkit/TextStyle.h"
#include "Views/Toolkit/WrappedText.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// QTest keeps the cells of its data tables as QVariant values, so these types must be known to the
// meta-type system.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<bool>)
Q_DECLARE_METATYPE(FeedItem)

namespace {

// The defaults leave meta, badge and unread absent, which is a different case from an empty text
// or false. Tests rely on the fixed title "report.pdf" and subtitle "1 KB".
FeedItem feedItem(std::optional<QString> meta = {}, std::optional<QString> badge = {},
                  std::optional<bool> unread = {})
{
    return FeedItem { u"id"_s,         u"Files"_s,       u"report.pdf"_s, u"1 KB"_s,
                      std::move(meta), std::move(badge), unread };
}

QString accessibleText(QObject *object, QAccessible::Text which)
{
    QAccessibleInterface *interface = QAccessible::queryAccessibleInterface(object);
    // A widget without an interface yields a marker text, so the comparison fails with a readable
    // message instead of crashing on a null pointer.
    return interface ? interface->text(which) : u"<no accessible interface>"_s;
}

// Compares channel by channel and ignores alpha. The tolerance takes up rounding in blending: 100
// against 103 passes, 100 against 104 does not.
bool sameColor(const QColor &a, const QColor &b, int tolerance = 3)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
        && qAbs(a.blue() - b.blue()) <= tolerance;
}

// What `color` at its alpha looks like over the opaque `under`.
QColor over(const QColor &color, const QColor &under)
{
    // Black at 0.4 over white gives 0 * 0.4 + 1 * 0.6 = 0.6 in each channel, about 153 of 255. The
    // result is opaque, as fromRgbF defaults to full alpha.
    const float a = color.alphaF();
    return QColor::fromRgbF(color.redF() * a + under.redF() * (1 - a),
                            color.greenF() * a + under.greenF() * (1 - a),
                            color.blueF() * a + under.blueF() * (1 - a));
}

QImage render(QWidget &widget)
{
    // grab() also paints a widget that was never shown, which the unread test depends on. The
    // common format without alpha keeps later image and colour comparisons to the visible
    // channels.
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

class tst_Components : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void metricCardTexts_data();
    void metricCardTexts();
    void metricCardStyles();
    void metricCardHeightFollowsItsLines();

    void feedRowUnreadState_data();
    void feedRowUnreadState();
    void feedRowTrailingColumn_data();
    void feedRowTrailingColumn();
    void feedRowLongTexts();
    void feedRowIsReadAsAWhole_data();
    void feedRowIsReadAsAWhole();
    void feedRowCopies_data();
    void feedRowCopies();

    void offlineBanner();
};

void tst_Components::metricCardTexts_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<std::optional<QString>>("detail");
    QTest::addColumn<QString>("shownLabel");
    QTest::newRow("with detail") << u"Storage"_s << std::optional<QString>(u"of 100 GB"_s) << u"STORAGE"_s;
    QTest::newRow("without detail") << u"Files"_s << std::optional<QString>() << u"FILES"_s;
    // An optional holding an empty string still has a value, so the card must create the line. A
    // check for an empty text instead of has_value() would break this row.
    QTest::newRow("empty detail is shown") << u"Recent"_s << std::optional<QString>(u""_s) << u"RECENT"_s;
    // The upper-cased text can be longer than the original: each ß turns into SS, so 12 characters
    // become 14. Code that converts character by character would miss this.
    QTest::newRow("unicode upper-casing")
        << u"Straße größe"_s << std::optional<QString>() << u"STRASSE GRÖSSE"_s;
}

void tst_Components::metricCardTexts()
{
    QFETCH(QString, label);
    QFETCH(std::optional<QString>, detail);
    QFETCH(QString, shownLabel);
    const Metric metric { u"m"_s, label, u"42 GB"_s, detail };
    MetricCard card(metric);
    card.resize(220, card.heightForWidth(220));
    // isVisible() on a child is true only once its parents are shown, and the detail line is
    // checked for that below.
    card.show();

    auto *labelLine = card.findChild<QLabel *>(u"metricLabel"_s);
    auto *valueLine = card.findChild<QLabel *>(u"metricValue"_s);
    auto *detailLine = card.findChild<QLabel *>(u"metricDetail"_s);
    QVERIFY(labelLine && valueLine);
    QCOMPARE(labelLine->text(), shownLabel);
    // The capitals belong to the shown line alone. The metric keeps its label as given, and the
    // card's accessible name further down is that original spelling.
    QCOMPARE(metric.label, label);
    QCOMPARE(valueLine->text(), u"42 GB"_s);
    // The line is missing altogether when there is no detail, not merely hidden, so the lookup by
    // name returns null.
    QCOMPARE(detailLine != nullptr, detail.has_value());
    if (detail) {
        QCOMPARE(detailLine->text(), *detail);
        QVERIFY(detailLine->isVisible());
        QVERIFY(detailLine->y() > valueLine->y());
    }
    QVERIFY(valueLine->y() > labelLine->y());

    // Assistive technologies get the card and each of its lines.
    QCOMPARE(accessibleText(&card, QAccessible::Name), label);
    // Just the start is fixed here, which leaves open what follows the value in the description.
    QVERIFY(accessibleText(&card, QAccessible::Description).startsWith(u"42 GB"_s));
    QCOMPARE(accessibleText(labelLine, QAccessible::Name), shownLabel);
    QCOMPARE(accessibleText(valueLine, QAccessible::Name), u"42 GB"_s);
}

void tst_Components::metricCardStyles()
{
    MetricCard card(Metric { u"m"_s, u"Files"_s, u"248"_s, u"total"_s });
    card.resize(220, card.heightForWidth(220));
    card.show();
    auto *labelLine = card.findChild<StyledLabel *>(u"metricLabel"_s);
    auto *valueLine = card.findChild<StyledLabel *>(u"metricValue"_s);
    auto *detailLine = card.findChild<StyledLabel *>(u"metricDetail"_s);
    QCOMPARE(labelLine->font(), TextStyles::font(TextStyle::caption2));
    QCOMPARE(valueLine->font(), TextStyles::font(TextStyle::title2, QFont::DemiBold));
    QCOMPARE(detailLine->font(), TextStyles::font(TextStyle::caption));
    // Expected colours are derived from the card's own palette, so the test holds under a light
    // and a dark palette alike.
    const QPalette palette = card.palette();
    QCOMPARE(labelLine->palette().color(QPalette::WindowText), Colors::secondary(palette));
    QCOMPARE(detailLine->palette().color(QPalette::WindowText), Colors::secondary(palette));
    QCOMPARE(valueLine->palette().color(QPalette::WindowText), Colors::primary(palette));
    // Padding 14 around the lines.
    QCOMPARE(labelLine->geometry().topLeft(), QPoint(14, 14));
    // The lines fill the width between the paddings: 220 - 2 * 14 = 192.
    QCOMPARE(labelLine->width(), 220 - 28);

    // The background: the faint level at 0.4 over the window, inside the rounded corners.
    const QImage image = render(card);
    const QColor expected
        = over(Colors::withOpacity(Colors::quaternary(palette), 0.4), palette.color(QPalette::Window));
    // The point (110, 7) is halfway across and inside the top padding of 14, so no glyph can cover
    // the background there.
    QVERIFY(sameColor(image.pixelColor(110, 7), expected));
    // The corner itself stays the window's colour.
    QVERIFY(sameColor(image.pixelColor(0, 0), palette.color(QPalette::Window)));
}

void tst_Components::metricCardHeightFollowsItsLines()
{
    MetricCard withDetail(Metric { u"m"_s, u"Files"_s, u"248"_s, u"total"_s });
    MetricCard withoutDetail(Metric { u"m"_s, u"Files"_s, u"248"_s, std::nullopt });
    const auto *detail = withDetail.findChild<QLabel *>(u"metricDetail"_s);
    // No room is kept for a missing detail line.
    QCOMPARE(withDetail.heightForWidth(220) - withoutDetail.heightForWidth(220),
             detail->heightForWidth(220 - 28) + 6);
    // The flag lets a surrounding layout give the card more width than its size hint.
    QVERIFY(withoutDetail.sizePolicy().horizontalPolicy() & QSizePolicy::ExpandFlag);
}

void tst_Components::feedRowUnreadState_data()
{
    QTest::addColumn<std::optional<bool>>("unread");
    QTest::addColumn<bool>("emphasised");
    QTest::newRow("unread") << std::optional<bool>(true) << true;
    QTest::newRow("read") << std::optional<bool>(false) << false;
    // The optional has three states, but the row shows two looks: a missing value is treated like
    // false, so an item of unknown state is not emphasised.
    QTest::newRow("unknown looks read") << std::optional<bool>() << false;
}

void tst_Components::feedRowUnreadState()
{
    QFETCH(std::optional<bool>, unread);
    QFETCH(bool, emphasised);
    FeedRow row(feedItem(std::nullopt, std::nullopt, unread));
    row.resize(300, row.heightForWidth(300));
    const FeedRowPainter &painter = row.rowPainter();
    QCOMPARE(painter.titleFont(row.item()).weight(), emphasised ? QFont::DemiBold : QFont::Normal);
    // Emphasis changes the weight alone. The size stays that of the body style, whether the item
    // is read or not.
    QCOMPARE(painter.titleFont(row.item()).pointSizeF(), TextStyles::font(TextStyle::body).pointSizeF());

    const QPalette palette = row.palette();
    // The unread dot is the opaque accent colour. The other one is a translucent grey, so its
    // expected value has to be blended with the window behind it.
    const QColor dot = emphasised
        ? Colors::accent()
        : over(Colors::withOpacity(Colors::fixedSecondary(palette), 0.35), palette.color(QPalette::Window));
    const FeedRowPainter::Geometry parts = painter.geometry(row.item(), row.rect());
    QCOMPARE(parts.dot.size(), QSizeF(9, 9));
    QCOMPARE(parts.dot.left(), 0.0);
    const QImage image = render(row);
    // The centre is sampled because the dot's rim is smoothed and mixes with the background.
    const QPoint centre = parts.dot.center().toPoint();
    QVERIFY2(sameColor(image.pixelColor(centre), dot),
             qPrintable(image.pixelColor(centre).name() + u" is not "_s + dot.name()));
    // Dot, 12, text: the text starts 21 in.
    QCOMPARE(parts.title.left(), 21.0);
}

void tst_Components::feedRowTrailingColumn_data()
{
    QTest::addColumn<std::optional<QString>>("meta");
    QTest::addColumn<std::optional<QString>>("badge");
    QTest::newRow("neither") << std::optional<QString>() << std::optional<QString>();
    QTest::newRow("meta only") << std::optional<QString>(u"Yesterday"_s) << std::optional<QString>();
    QTest::newRow("badge only") << std::optional<QString>() << std::optional<QString>(u"New"_s);
    QTest::newRow("both") << std::optional<QString>(u"Today"_s) << std::optional<QString>(u"Shared"_s);
    // Empty texts still count as present. The empty badge is a bare capsule, 0 + 14 wide and one
    // line plus 4 high.
    QTest::newRow("empty meta and badge count")
        << std::optional<QString>(u""_s) << std::optional<QString>(u""_s);
}

void tst_Components::feedRowTrailingColumn()
{
    QFETCH(std::optional<QString>, meta);
    QFETCH(std::optional<QString>, badge);
    FeedRow row(feedItem(meta, badge));
    const int width = 400;
    row.resize(width, row.heightForWidth(width));
    const FeedRowPainter &painter = row.rowPainter();
    const FeedRowPainter::Geometry parts = painter.geometry(row.item(), row.rect());

    // isNull() is true when width and height are both zero. An empty meta has no width but one
    // line of height, so it is not null, while isEmpty() would wrongly report it as absent.
    QCOMPARE(!parts.meta.isNull(), meta.has_value());
    QCOMPARE(!parts.badge.isNull(), badge.has_value());
    if (!meta && !badge) {
        // The text column runs to the row's end.
        QCOMPARE(parts.title.right(), qreal(width));
    } else {
        // Any trailing part pushes the text column back by at least the gap of 12, here to 388 or
        // less.
        QVERIFY(parts.title.right() <= width - 12);
    }
    if (meta) {
        QCOMPARE(parts.meta.right(), qreal(width));
        QCOMPARE(parts.meta.height(), WrappedText::heightOfLines(painter.metaFont(), 1));
    }
    if (badge) {
        // The capsule: text plus 7 on each side and 2 above and below, at the trailing edge.
        const qreal textWidth = std::ceil(QFontMetricsF(painter.badgeFont()).horizontalAdvance(*badge));
        // The text width is rounded up before the padding is added: a text 20.3 wide counts as 21
        // and gives a capsule of 35.
        QCOMPARE(parts.badge.width(), textWidth + 14);
        QCOMPARE(parts.badge.height(), WrappedText::heightOfLines(painter.badgeFont(), 1) + 4);
        QCOMPARE(parts.badge.right(), qreal(width));
        QCOMPARE(painter.badgeFont().weight(), QFont::Medium);
        const QColor capsule
            = over(Colors::withOpacity(Colors::accent(), 0.15), row.palette().color(QPalette::Window));
        const QImage image = render(row);
        // One pixel below the top edge lies within the padding of 2 above the text, and the
        // horizontal middle is clear of the rounded ends, so this pixel shows the plain capsule
        // colour.
        const QPoint inside(int(parts.badge.left() + parts.badge.width() / 2), int(parts.badge.top()) + 1);
        QVERIFY2(sameColor(image.pixelColor(inside), capsule), qPrintable(image.pixelColor(inside).name()));
        // With both present the badge stands below the meta text, at least 4 apart.
        if (meta)
            QVERIFY(parts.badge.top() >= parts.meta.bottom() + 4);
    }
    // Everything is centred on the row's middle, with 4 above and below.
    const qreal middle = row.height() / 2.0;
    // Dot, text column and trailing column are each centred separately, so the shorter column does
    // not start at the top of the taller one.
    QCOMPARE(parts.dot.center().y(), middle);
    QCOMPARE((parts.title.top() + parts.subtitle.bottom()) / 2, middle);
    // The taller of the two columns sets the row height, so it is the higher of the two tops that
    // must lie at 4. If the trailing column is taller, the title starts further down.
    qreal top = parts.title.top();
    if (meta || badge) {
        const qreal trailingTop = meta ? parts.meta.top() : parts.badge.top();
        const qreal bottom = badge ? parts.badge.bottom() : parts.meta.bottom();
        QCOMPARE((trailingTop + bottom) / 2, middle);
        top = qMin(top, trailingTop);
    }
    QCOMPARE(top, 4.0);
}

void tst_Components::feedRowLongTexts()
{
    const QString words = u"lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor"_s;
    FeedItem item = feedItem(u"Today"_s);
    item.title = words + u' ' + words;
    item.subtitle = words + u' ' + words;
    // The item is complete before the row is built from it, and the row's height is then asked for
    // at the width that forces the wrapping.
    FeedRow row(item);
    const int width = 200;
    row.resize(width, row.heightForWidth(width));
    const FeedRowPainter &painter = row.rowPainter();
    const FeedRowPainter::Geometry parts = painter.geometry(row.item(), row.rect());
    const qreal textWidth = parts.title.width();
    // The title wraps to as many lines as it needs; the subtitle stops at two.
    const int titleLines = WrappedText::lineCount(item.title, painter.titleFont(item), textWidth);
    // Guards the test itself: the title has to run well past two lines, or a limit like the
    // subtitle's could go unnoticed.
    QVERIFY(titleLines > 4);
    QCOMPARE(parts.title.height(), WrappedText::heightOfLines(painter.titleFont(item), titleLines));
    QCOMPARE(parts.subtitle.height(), WrappedText::heightOfLines(painter.subtitleFont(), 2));
    // Title, a gap of 3 and subtitle are added up and rounded up to whole pixels, then 4 above and
    // 4 below are added. Heights of 80.5 and 32 would give 115.5, so 116 + 8 = 124. The short meta
    // column does not count here, as the text column is far taller.
    QCOMPARE(row.height(), int(std::ceil(parts.title.height() + 3 + parts.subtitle.height())) + 8);

    // A short subtitle takes one line.
    FeedRow shortRow(feedItem());
    // The painter receives the item as an argument, so the first row's painter can measure another
    // item. A rectangle of height 0 will do, because just the subtitle's height is read.
    const FeedRowPainter::Geometry shortParts = painter.geometry(shortRow.item(), QRect(0, 0, width, 0));
    QCOMPARE(shortParts.subtitle.height(), WrappedText::heightOfLines(painter.subtitleFont(), 1));
}

void tst_Components::feedRowIsReadAsAWhole_data()
{
    QTest::addColumn<FeedItem>("item");
    QTest::addColumn<QString>("description");
    // The description joins subtitle, meta, badge and the word "unread" with commas and leaves out
    // what is absent or empty. The title is not repeated in it, since it is already the accessible
    // name, and a read item says nothing about its state.
    QTest::newRow("all texts") << feedItem(u"Today"_s, u"New"_s, true) << u"1 KB, Today, New, unread"_s;
    QTest::newRow("read, nothing trailing") << feedItem(std::nullopt, std::nullopt, false) << u"1 KB"_s;
    QTest::newRow("empty meta says nothing") << feedItem(u""_s, u"Editor"_s) << u"1 KB, Editor"_s;
}

void tst_Components::feedRowIsReadAsAWhole()
{
    QFETCH(FeedItem, item);
    QFETCH(QString, description);
    FeedRow row(item);
    QCOMPARE(row.objectName(), u"feedRow"_s);
    QCOMPARE(accessibleText(&row, QAccessible::Name), u"report.pdf"_s);
    QCOMPARE(accessibleText(&row, QAccessible::Description), description);
}

void tst_Components::feedRowCopies_data()
{
    QTest::addColumn<FeedItem>("item");
    QTest::addColumn<bool>("byMenu"); // else Ctrl+C
    QTest::addColumn<QString>("copied");

    // Date and badge stay behind: the row's name and what it is.
    const FeedItem full = feedItem(u"Today"_s, u"New"_s, true);
    FeedItem titleOnly = feedItem();
    // Without a subtitle the copied text must be the title alone, with no line break left at its
    // end.
    titleOnly.subtitle.clear();
    // Both items run once per way of copying, which gives four rows. The way is part of the row
    // name so that a failure tells which one broke.
    for (const bool byMenu : { false, true }) {
        const char *via = byMenu ? "context menu" : "Ctrl+C";
        QTest::addRow("title and subtitle, %s", via) << full << byMenu << u"report.pdf\n1 KB"_s;
        QTest::addRow("no subtitle, %s", via) << titleOnly << byMenu << u"report.pdf"_s;
    }
}

void tst_Components::feedRowCopies()
{
    QFETCH(FeedItem, item);
    QFETCH(bool, byMenu);
    QFETCH(QString, copied);
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    // A second focusable widget above the row gives the Tab key a place to start from, and lets
    // the row be drawn without focus first.
    auto *before = new QLabel(u"above"_s, &window);
    before->setFocusPolicy(Qt::StrongFocus);
    column->addWidget(before);
    auto *row = new FeedRow(item, &window);
    column->addWidget(row);
    window.resize(400, 200);
    window.show();
    // Keyboard focus takes effect in the active window, so the test waits for that before it sends
    // any key.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // A known text is put on the clipboard first, so a copy that does nothing cannot pass on what
    // an earlier data row left there.
    QGuiApplication::clipboard()->setText(u"before"_s);

    // The row takes the keyboard focus, and shows that it has it.
    before->setFocus();
    const QImage unfocused = render(*row);
    QVERIFY(row->focusPolicy() & Qt::TabFocus);
    QTest::keyClick(before, Qt::Key_Tab);
    QTRY_VERIFY(row->hasFocus());
    // Both images are of the same row at the same size, so any difference comes from the focus.
    // How the focus is drawn is left open.
    QVERIFY2(render(*row) != unfocused, "a focused row looks like an unfocused one");

    if (byMenu)
        QVERIFY(ContextMenu::pick(row, row->rect().center(), u"copyRowAction"_s));
    else
        QTest::keyClick(row, Qt::Key_C, Qt::ControlModifier);

    QCOMPARE(QGuiApplication::clipboard()->text(), copied);
}

void tst_Components::offlineBanner()
{
    OfflineBanner banner;
    banner.resize(500, banner.heightForWidth(500));
    banner.show();
    auto *text = banner.findChild<QLabel *>(u"offlineText"_s);
    QVERIFY(text);
    QCOMPARE(text->text(),
             QString::fromUtf8("Offline \u2014 showing sample data. Start the backend to sync."));
    QCOMPARE(text->font(), TextStyles::font(TextStyle::caption));
    QCOMPARE(text->palette().color(QPalette::WindowText), Colors::primary(banner.palette()));
    // The lookup is by type, without a name, so it takes the first symbol found in the banner.
    auto *symbol = banner.findChild<SymbolView *>();
    QVERIFY(symbol);
    QCOMPARE(symbol->name(), u"wifi.slash"_s);
    // Symbol first, then the text, inside 10 of padding.
    QCOMPARE(symbol->mapTo(&banner, QPoint(0, 0)), QPoint(10, 10));
    // The symbol begins at 10, so its right edge is at 10 + width, and the text must start beyond
    // that. mapTo is needed because the two may sit in nested widgets with coordinates of their
    // own.
    QVERIFY(text->mapTo(&banner, QPoint(0, 0)).x() > 10 + symbol->width());
    // The text reaches to the right padding: 500 - 10 = 490.
    QCOMPARE(text->mapTo(&banner, QPoint(text->width(), 0)).x(), 500 - 10);

    const QImage image = render(banner);
    const QPalette palette = banner.palette();
    const QColor yellow
        = over(Colors::withOpacity(Colors::systemYellow(palette), 0.18), palette.color(QPalette::Window));
    // The point (250, 3) lies in the top padding of 10, clear of symbol and text. The pixel at (0,
    // 0) falls outside the rounded corner and keeps the window colour.
    QVERIFY(sameColor(image.pixelColor(250, 3), yellow));
    QVERIFY(sameColor(image.pixelColor(0, 0), palette.color(QPalette::Window)));

    // Read once, from its text: the boxes around it do not say it again.
    QCOMPARE(accessibleText(text, QAccessible::Name), text->text());
    // An accessible name on the banner or the IconLabel would make a screen reader say the
    // sentence again for each box around it.
    QCOMPARE(accessibleText(&banner, QAccessible::Name), QString());
    QCOMPARE(accessibleText(banner.findChild<IconLabel *>(), QAccessible::Name), QString());
}

QTEST_MAIN(tst_Components)
#include "tst_components.moc"
