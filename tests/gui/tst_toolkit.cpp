/*
 * Checks the text, colour, symbol, icon and link helpers that the views are built from. Many tests
 * hold a quick or remembered answer against a direct one: stored masks against a fresh rendering,
 * measured text against the real layout, a label's height against QLabel's own. Each _data method
 * supplies the rows for the test of the same name, and init() sets the same application font
 * before every row, since text styles are compared with that font. The application font and the
 * link handler are shared by the whole process, so a test that replaces the handler has to put it
 * back.
 */
#include "Views/Toolkit/Colors.h"
#include "Views/Toolkit/ElidedLabel.h"
#include "Views/Toolkit/StyledLabel.h"
#include "Views/Toolkit/SvgIconEngine.h"
#include "Views/Toolkit/SymbolMasks.h"
#include "Views/Toolkit/SymbolMaskSides.h"
#include "Views/Toolkit/SymbolRendering.h"
#include "Views/Toolkit/Symbols.h"
#include "Views/Toolkit/TextLimit.h"
#include "Views/Toolkit/TextMeasurer.h"
#include "Views/Toolkit/TextStyle.h"
#include "Views/Toolkit/UrlOpener.h"
#include "Views/Toolkit/WrappedText.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QSvgRenderer>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QPalette lightPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(239, 239, 239));
    palette.setColor(QPalette::WindowText, Qt::black);
    return palette;
}

QPalette darkPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(37, 37, 40));
    palette.setColor(QPalette::WindowText, QColor(236, 236, 238));
    return palette;
}

// `over` composited on the opaque `under`.
QColor composite(const QColor &over, const QColor &under)
{
    // Each channel is weighted by the upper colour's alpha and the rest comes from below. Black at
    // alpha 0.5 over a grey of 239 gives about 119.5. Contrast is only meaningful on such a
    // blended colour, because luminance() ignores alpha.
    const float a = over.alphaF();
    return QColor::fromRgbF(over.redF() * a + under.redF() * (1 - a),
                            over.greenF() * a + under.greenF() * (1 - a),
                            over.blueF() * a + under.blueF() * (1 - a));
}

// Relative luminance as WCAG defines it, from 0 for black to 1 for white. Each channel is made
// linear first, then weighted by how bright the eye sees it, so green counts for far more than
// blue.
double luminance(const QColor &color)
{
    auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF())
        + 0.0722 * channel(color.blueF());
}

// The lighter colour goes on top, so the order of the arguments does not matter. Equal colours
// give 1; black and white give 1.05 / 0.05 = 21. The added 0.05 also keeps the divisor above zero.
double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

// A picture's fully opaque pixels by colour, and how many are fully transparent.
struct Coverage
{
    // Keyed by the full pixel value, so a single entry means a single colour. Pixels that are
    // partly transparent, such as softened edges, are counted in neither field.
    QHash<QRgb, int> opaque;
    int transparent = 0;
};

Coverage coverageOf(const QPixmap &pixmap)
{
    // This format stores colours that are not multiplied by alpha, at a known depth, so pixel
    // values can be compared directly with QColor::rgb().
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    Coverage coverage;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qAlpha(pixel) == 0)
                ++coverage.transparent;
            else if (qAlpha(pixel) == 255)
                ++coverage.opaque[pixel];
        }
    }
    return coverage;
}

} // namespace

class tst_Toolkit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    void textStylesKeepTheirOrder();
    void textStyleWeights();
    void colorsStayReadable_data();
    void colorsStayReadable();
    void yellowIsLighterWhenDark();
    void symbolsExist_data();
    void symbolsExist();
    void symbolIsTintedAndSharp_data();
    void symbolIsTintedAndSharp();
    void unknownSymbolGivesNullIcon();
    void symbolsDrawnAheadMatchTheirDrawings();
    void svgIconKeepsItsColoursAndIsSharp();
    void svgIconOfMissingFileIsNull();
    void wrappedTextLineCounts_data();
    void wrappedTextLineCounts();
    void measurerAgreesWithTextLayout_data();
    void measurerAgreesWithTextLayout();
    void elidedLabelKeepsWholeText();
    void styledLabelHeightFollowsItsText_data();
    void styledLabelHeightFollowsItsText();
    void longTextIsCutAtAGraphemeBoundary_data();
    void longTextIsCutAtAGraphemeBoundary();
    void longTextIsLaidOutByItsBeginning();
    void urlOpenerHandlerCanBeReplaced();
};

// Qt Test calls this before every test function and every data row. The size is set outright
// rather than scaled, so repeated calls do not add up.
void tst_Toolkit::init()
{
    QFont font = QApplication::font();
    font.setPointSizeF(20);
    QApplication::setFont(font);
}

void tst_Toolkit::textStylesKeepTheirOrder()
{
    // From the biggest style to the smallest, never growing.
    const QList<TextStyle> order { TextStyle::largeTitle, TextStyle::title2,      TextStyle::title3,
                                   TextStyle::body,       TextStyle::subheadline, TextStyle::caption,
                                   TextStyle::caption2 };
    // Compares neighbours, which is enough to prove the whole order. The headline style is left
    // out because it has the body's size, as the last check here shows, and would fail a strict
    // comparison.
    for (qsizetype i = 1; i < order.size(); ++i) {
        const qreal bigger = TextStyles::font(order[i - 1]).pointSizeF();
        const qreal smaller = TextStyles::font(order[i]).pointSizeF();
        QVERIFY2(bigger > smaller, qPrintable(u"style %1 is not bigger than style %2"_s.arg(i - 1).arg(i)));
    }
    QCOMPARE(TextStyles::font(TextStyle::body), QApplication::font());
    QCOMPARE(TextStyles::font(TextStyle::largeTitle).pointSizeF(), 2 * QApplication::font().pointSizeF());
    QCOMPARE(TextStyles::font(TextStyle::headline).pointSizeF(), QApplication::font().pointSizeF());
}

void tst_Toolkit::textStyleWeights()
{
    QCOMPARE(TextStyles::font(TextStyle::body).weight(), QApplication::font().weight());
    QCOMPARE(TextStyles::font(TextStyle::headline).weight(), QFont::DemiBold);
    QCOMPARE(TextStyles::font(TextStyle::title2, QFont::DemiBold).weight(), QFont::DemiBold);
    // A weight passed by the caller wins over the style's own, even when it is lighter.
    QCOMPARE(TextStyles::font(TextStyle::headline, QFont::Normal).weight(), QFont::Normal);
    // Asking for another weight must leave the style's size alone.
    QCOMPARE(TextStyles::font(TextStyle::largeTitle, QFont::Bold).pointSizeF(),
             TextStyles::font(TextStyle::largeTitle).pointSizeF());
}

void tst_Toolkit::colorsStayReadable_data()
{
    QTest::addColumn<QPalette>("palette");
    QTest::newRow("light") << lightPalette();
    QTest::newRow("dark") << darkPalette();
}

void tst_Toolkit::colorsStayReadable()
{
    QFETCH(QPalette, palette);
    const QColor window = palette.color(QPalette::Window);
    QCOMPARE(Colors::primary(palette), palette.color(QPalette::WindowText));
    // Secondary text is dimmer than primary but still readable on the window.
    const QColor secondary = composite(Colors::secondary(palette), window);
    QVERIFY(contrast(secondary, window) >= 3.0);
    QVERIFY(contrast(secondary, window) < contrast(Colors::primary(palette), window));
    // The faint fill shows against the window without competing with the text.
    const QColor quaternary = composite(Colors::quaternary(palette), window);
    // A contrast of 1 would mean an invisible fill, so the lower limit sits just above it. The
    // upper limit stays below the 3.0 asked of secondary text.
    QVERIFY(contrast(quaternary, window) > 1.05);
    QVERIFY(contrast(quaternary, window) < 2.0);
    QVERIFY(Colors::quaternary(palette).alphaF() < Colors::secondary(palette).alphaF());
    // The fixed secondary is opaque and sits between window and text.
    const QColor fixed = Colors::fixedSecondary(palette);
    QCOMPARE(fixed.alpha(), 255);
    QVERIFY(contrast(fixed, window) >= 2.0);
    // The opacity multiplies the alpha already there: 128 x 0.5 = 64. Replacing the alpha instead
    // would give about 128.
    QCOMPARE(Colors::withOpacity(QColor(10, 20, 30, 128), 0.5).alpha(), 64);
}

void tst_Toolkit::yellowIsLighterWhenDark()
{
    QVERIFY(!Colors::isDark(lightPalette()));
    QVERIFY(Colors::isDark(darkPalette()));
    const QColor light = Colors::systemYellow(lightPalette());
    const QColor dark = Colors::systemYellow(darkPalette());
    QVERIFY(luminance(dark) > luminance(light));
    // Hue is in degrees, where pure yellow is 60, so the range allows yellows that lean towards
    // orange but none that lean towards green. It also rules out greys, whose hue is -1.
    QVERIFY(light.hue() >= 40 && light.hue() <= 60);
}

void tst_Toolkit::symbolsExist_data()
{
    QTest::addColumn<QString>("name");
    for (const char *name : { "square.grid.2x2", "doc", "person.crop.circle.badge.checkmark", "clock",
                              "internaldrive", "gearshape", "wifi.slash", "arrow.down.circle.fill" })
        QTest::newRow(name) << QString::fromLatin1(name);
}

void tst_Toolkit::symbolsExist()
{
    QFETCH(QString, name);
    QVERIFY(Symbols::has(name));
    QVERIFY(!Symbols::icon(name, Qt::black).isNull());
}

void tst_Toolkit::symbolIsTintedAndSharp_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QColor>("tint");
    QTest::addColumn<qreal>("scale");
    QTest::newRow("doc, red, 1x") << u"doc"_s << QColor(Qt::red) << 1.0;
    // The same symbol and size again in another tint: a tinted picture is kept per tint.
    QTest::newRow("doc, blue, 1x") << u"doc"_s << QColor(Qt::blue) << 1.0;
    // Scales 2 and 3 ask for 48 and 72 device pixels from the same 24-unit icon size, so larger
    // drawings are covered as well.
    QTest::newRow("clock, accent, 2x") << u"clock"_s << QColor(0, 168, 107) << 2.0;
    QTest::newRow("filled arrow, blue, 3x") << u"arrow.down.circle.fill"_s << QColor(Qt::blue) << 3.0;
}

void tst_Toolkit::symbolIsTintedAndSharp()
{
    QFETCH(QString, name);
    QFETCH(QColor, tint);
    QFETCH(qreal, scale);
    // The size is in device-independent units and the scale is the device pixel ratio: 24 x 24 at
    // 3 has to come back as 72 x 72 pixels marked with ratio 3.
    const QPixmap pixmap = Symbols::icon(name, tint).pixmap(QSize(24, 24), scale);
    // Drawn at device pixels, not scaled up from a small picture.
    QCOMPARE(pixmap.size(), QSize(24, 24) * scale);
    QCOMPARE(pixmap.devicePixelRatio(), scale);
    const Coverage coverage = coverageOf(pixmap);
    // Every opaque pixel has the tint; edges are only softened, never mixed colours.
    QCOMPARE(coverage.opaque.keys(), QList<QRgb> { tint.rgb() });
    // The drawn area grows with the square of the scale, and so does the least number of opaque
    // pixels: 10 at 1x, 40 at 2x, 90 at 3x.
    QVERIFY2(coverage.opaque.value(tint.rgb()) > 10 * scale * scale, "the symbol drew (almost) nothing");
    QVERIFY2(coverage.transparent > 0, "the symbol filled its whole square");
}

// A name that is not known must give a null icon, which a caller can test for, rather than an icon
// that draws an empty square.
void tst_Toolkit::unknownSymbolGivesNullIcon()
{
    QVERIFY(!Symbols::has(u"no.such.symbol"_s));
    QVERIFY(Symbols::icon(u"no.such.symbol"_s, Qt::black).isNull());
}

// Q_INIT_RESOURCE cannot stand inside a namespace or a member function's class.
static void initSymbolDrawings()
{
    // Registers the compiled-in resources under their collection name, so that the symbol folder
    // can be listed below. Resources linked in from a static library are not registered without
    // this call.
    Q_INIT_RESOURCE(resources);
}

void tst_Toolkit::symbolsDrawnAheadMatchTheirDrawings()
{
    // Every symbol is drawn ahead at every listed size, and each mask holds exactly the
    // coverage the drawing renders at that size now: a changed drawing or a changed
    // renderer shows here rather than as a symbol that looks different at one size.
    initSymbolDrawings();
    const QFileInfoList drawings = QDir(u":/symbols"_s).entryInfoList({ u"*.svg"_s }, QDir::Files);
    // With an empty list the loop would check nothing and the test would still pass.
    QVERIFY(!drawings.isEmpty());
    for (const QFileInfo &drawing : drawings) {
        // Symbol names contain dots, so only the last suffix may be removed:
        // "arrow.down.circle.fill.svg" becomes "arrow.down.circle.fill", while baseName() would
        // stop at "arrow".
        const QString name = drawing.completeBaseName();
        QSvgRenderer svg(drawing.filePath());
        QVERIFY2(svg.isValid(), qPrintable(name));
        for (const int side : SymbolMaskSides::all) {
            // A mask holds one coverage byte per pixel, row after row without padding, so the
            // pixel at x 3, y 2 of a 24 px mask is byte 2 x 24 + 3 = 51. The result is null when
            // there is no mask for that name and size, so it is checked before it is read.
            const unsigned char *mask = SymbolMasks::find(name, side);
            QVERIFY2(mask, qPrintable(u"%1 at %2 px"_s.arg(name).arg(side)));
            const QImage rendered = renderSymbol(svg, side);
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x)
                    QCOMPARE(int(mask[y * side + x]), qAlpha(rendered.pixel(x, y)));
        }
    }
    // A size that is not listed finds nothing, even for a known symbol; the nearest size is not
    // handed out in its place.
    QVERIFY(!SymbolMasks::find(u"doc"_s, 23));
    QVERIFY(!SymbolMasks::has(u"no.such.symbol"_s));
}

void tst_Toolkit::svgIconKeepsItsColoursAndIsSharp()
{
    // A symbol's drawing on its own: black strokes, drawn as they are.
    const QIcon icon(new SvgIconEngine(u":/symbols/doc.svg"_s));
    // QIcon owns the engine passed to it and asks that engine whether it is null, so this checks
    // that the drawing was found.
    QVERIFY(!icon.isNull());
    const QPixmap pixmap = icon.pixmap(QSize(24, 24), 2.0);
    QCOMPARE(pixmap.size(), QSize(48, 48));
    QCOMPARE(pixmap.devicePixelRatio(), 2.0);
    const Coverage coverage = coverageOf(pixmap);
    // 48 x 48 pixels have to hold more than 40 opaque black ones, the same least amount as for a
    // tinted symbol at 2x.
    QVERIFY2(coverage.opaque.value(qRgb(0, 0, 0)) > 40, "the drawing's own colour is missing");
    QVERIFY2(coverage.transparent > 0, "the drawing filled its whole square");
}

void tst_Toolkit::svgIconOfMissingFileIsNull()
{
    // The icon object has an engine here, so the null answer has to come from the engine itself.
    QVERIFY(QIcon(new SvgIconEngine(u":/symbols/no.such.drawing.svg"_s)).isNull());
}

void tst_Toolkit::wrappedTextLineCounts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("widthInCharacters");
    QTest::addColumn<int>("maxLines");
    QTest::addColumn<int>("lines");
    const QString words = u"alpha beta gamma delta epsilon zeta eta theta iota kappa lambda"_s;
    QTest::newRow("fits") << u"short"_s << 40 << 0 << 1;
    // At twelve characters the lines are "alpha beta", "gamma delta", "epsilon zeta", "eta theta",
    // "iota kappa" and "lambda". The third fills the width exactly, so this row also covers a
    // perfect fit. A line limit of 0 means no limit.
    QTest::newRow("wraps freely") << words << 12 << 0 << 6;
    QTest::newRow("cut at two") << words << 12 << 2 << 2;
    QTest::newRow("one long word breaks anywhere") << u"x"_s.repeated(30) << 10 << 0 << 3;
    QTest::newRow("line break in the text") << u"one\ntwo"_s << 40 << 0 << 2;
    // An empty text still takes up one line, so its height is not zero.
    QTest::newRow("empty") << QString() << 10 << 2 << 1;
}

void tst_Toolkit::wrappedTextLineCounts()
{
    QFETCH(QString, text);
    QFETCH(int, widthInCharacters);
    QFETCH(int, maxLines);
    QFETCH(int, lines);
    QFont font(u"DejaVu Sans Mono"_s, 12);
    // In a fixed-width font the width can be given in characters. The extra pixel keeps rounding
    // from pushing the last character of an exact fit onto the next line.
    const qreal width = QFontMetricsF(font).horizontalAdvance(u'x') * widthInCharacters + 1;
    QCOMPARE(WrappedText::lineCount(text, font, width, maxLines), lines);
    // Ties the two answers together: the height has to be that of the lines counted, including the
    // limit.
    QCOMPARE(WrappedText::height(text, font, width, maxLines), WrappedText::heightOfLines(font, lines));
}

void tst_Toolkit::measurerAgreesWithTextLayout_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("bold");
    // Plain texts are measured from cached advances; the others go to the text layout.
    // Either way the answer must be the layout's, at every width, also right at the
    // width where a line break appears or disappears.
    QTest::newRow("short") << u"File 12"_s << false;
    QTest::newRow("words")
        << u"Quarterly report with every department's figures and the notes of the board 12345"_s << false;
    QTest::newRow("words, bold") << u"Quarterly report with every department's figures and the notes 7"_s
                                 << true;
    // Neighbouring letters such as "AV" or "To" may be moved closer together, so adding up the
    // advances of single letters could give too large a width.
    QTest::newRow("kerning pairs") << u"AVAVAV To Ty Yo WAVE LT P. Fe, \"Wo\" Vä Tö"_s << false;
    QTest::newRow("several spaces") << u"  two  spaces   between  words and trailing   "_s << false;
    QTest::newRow("accented Latin") << u"Zoë's résumé · Übersicht für Søren Łódź Straße"_s << false;
    QTest::newRow("long word") << u"a supercalifragilisticexpialidocious_word_without_a_break end"_s << false;
    QTest::newRow("hyphens and slashes") << u"year-end/summary (final) v2.1-rc [draft] 100%"_s << false;
    QTest::newRow("line break") << u"first line\nsecond line"_s << false;
    QTest::newRow("CJK and combining marks") << u"設計メモ e\u0301te\u0301 naïve 田中 さくら"_s << false;
    QTest::newRow("empty") << QString() << false;
}

void tst_Toolkit::measurerAgreesWithTextLayout()
{
    QFETCH(QString, text);
    QFETCH(bool, bold);
    const QFont font
        = TextStyles::font(TextStyle::body, bold ? std::optional(QFont::DemiBold) : std::nullopt);
    const TextMeasurer measurer(font);
    QCOMPARE(measurer.advance(text), QFontMetricsF(font).horizontalAdvance(text));

    // Every width from narrow to wide, and the widths right at each word's end.
    QList<qreal> widths;
    // A sweep in steps of 3.5 px, so both whole and half pixel widths are covered.
    for (qreal width = 8; width < 700; width += 3.5)
        widths << width;
    const QFontMetricsF metrics(font);
    for (qsizetype end = text.indexOf(u' '); end > 0; end = text.indexOf(u' ', end + 1)) {
        const qreal prefix = metrics.horizontalAdvance(text.left(end));
        // The text engine counts in steps of 1/64 pixel, so these widths lie one step to either
        // side of the point where a word just fits. A rounding difference between the two
        // measurements would show here first.
        widths << prefix - 1 << prefix - 1.0 / 64 << prefix << prefix + 1.0 / 64 << prefix + 1;
    }
    const qreal whole = metrics.horizontalAdvance(text);
    // The full text width is where the last break disappears, and the loop above stops at the last
    // space, so it is added separately.
    widths << whole - 1.0 / 64 << whole << whole + 1.0 / 64;
    // Reading through a const reference keeps the loop from detaching, and so copying, the list.
    for (const qreal width : std::as_const(widths)) {
        // The empty text has a width of 0, which makes the widths around it -1/64, 0 and 1/64.
        // None of them is a usable line width.
        if (width < 1)
            continue;
        // Counted once without a limit and once cut at two lines, since the limit must not change
        // where the two agree.
        for (const int maxLines : { 0, 2 }) {
            QCOMPARE(measurer.lineCount(text, width, maxLines),
                     WrappedText::lineCount(text, font, width, maxLines));
        }
    }
    QCOMPARE(measurer.heightOfLines(3), WrappedText::heightOfLines(font, 3));
}

void tst_Toolkit::elidedLabelKeepsWholeText()
{
    const QString notes = u"Faster sync for large folders, shared links that expire, and many small fixes."_s;
    ElidedLabel label(notes, 2, TextStyle::caption);
    // At 60 px the text needs more than two lines, so the height has to stop at two while text()
    // still returns all of it. At 2000 px it fits on one line, which shows that the limit is a
    // maximum and not a fixed height.
    label.resize(60, label.heightForWidth(60));
    QCOMPARE(label.text(), notes);
    QCOMPARE(label.visibleLineCount(), 2);
    QCOMPARE(label.height(), int(WrappedText::heightOfLines(label.font(), 2)));
    label.resize(2000, label.heightForWidth(2000));
    QCOMPARE(label.visibleLineCount(), 1);
}

namespace {

// Names the one property a data row changes, so a single test can cover everything the label's
// height depends on.
enum class LabelChange
{
    text,
    font,
    margin,
    contentsMargins,
    indent,
    wordWrap,
};

} // namespace

void tst_Toolkit::styledLabelHeightFollowsItsText_data()
{
    QTest::addColumn<LabelChange>("change");
    QTest::newRow("longer text") << LabelChange::text;
    QTest::newRow("larger font") << LabelChange::font;
    QTest::newRow("margin") << LabelChange::margin;
    QTest::newRow("contents margins") << LabelChange::contentsMargins;
    QTest::newRow("indent") << LabelChange::indent;
    QTest::newRow("no longer wrapped") << LabelChange::wordWrap;
}

void tst_Toolkit::styledLabelHeightFollowsItsText()
{
    // Heights are remembered between questions; each change of what they depend on
    // must give the height QLabel itself measures, never the remembered one.
    QFETCH(LabelChange, change);
    StyledLabel label(u"Secure cloud storage for everything."_s, TextStyle::subheadline);
    label.setWordWrap(true);
    const int narrow = 80;
    const int wide = 400;
    // Each width is asked for twice with the other in between, so the second answer may come from
    // memory and a memory mixing up widths would show. The qualified QLabel call bypasses the
    // override and measures afresh.
    for (const int width : { narrow, wide, narrow, wide })
        QCOMPARE(label.heightForWidth(width), label.QLabel::heightForWidth(width));
    // QSize serves here only as a pair of heights, the narrow one first, so both can be compared
    // at once.
    const QSize before(label.heightForWidth(narrow), label.heightForWidth(wide));

    switch (change) {
    case LabelChange::text:
        label.setText(u"Secure cloud storage for everything, on every device you own, kept in sync."_s);
        break;
    case LabelChange::font: {
        QFont larger = label.font();
        larger.setPointSizeF(larger.pointSizeF() * 2);
        label.setFont(larger);
        break;
    }
    case LabelChange::margin:
        label.setMargin(12);
        break;
    case LabelChange::contentsMargins:
        // Only the top margin changes, which leaves the width available to the text as it was. The
        // height has to follow even though the line breaks do not move.
        label.setContentsMargins(0, 30, 0, 0);
        break;
    case LabelChange::indent:
        // An indent of 300 takes most of the 400 px width, so the text has to wrap into more lines
        // there.
        label.setIndent(300);
        break;
    case LabelChange::wordWrap:
        label.setWordWrap(false);
        break;
    }

    // Makes sure the change mattered. If neither height had moved, a remembered value would pass
    // the comparison below unnoticed.
    QVERIFY(QSize(label.heightForWidth(narrow), label.heightForWidth(wide)) != before);
    for (const int width : { narrow, wide, narrow })
        QCOMPARE(label.heightForWidth(width), label.QLabel::heightForWidth(width));
}

void tst_Toolkit::longTextIsCutAtAGraphemeBoundary_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("kept"); // leading UTF-16 units kept; -1: the text unchanged
    constexpr qsizetype max = TextLimit::maxLength;
    const QString as = QString(max, u'a');
    QTest::newRow("short") << u"Quarterly report"_s << qsizetype(-1);
    QTest::newRow("exactly at the bound") << as << qsizetype(-1);
    // The bound counts the text kept and not the ellipsis: the extra letter goes, and all the
    // letters up to the bound stay.
    QTest::newRow("one past the bound") << as + u'b' << max;
    QTest::newRow("100 KB") << QString(100 * 1024, u'x') << max;
    // U+1F600 as a surrogate pair whose second half is the first unit past the bound.
    QTest::newRow("emoji across the bound") << as.first(max - 1) + u"\U0001F600 tail"_s << max - 1;
    // Man, ZWJ, woman, ZWJ, girl: one family, eight units, kept or cut whole.
    QTest::newRow("ZWJ sequence across the bound")
        << as.first(max - 3) + u"\U0001F468\u200D\U0001F469\u200D\U0001F467 tail"_s << max - 3;
    // The "e" is the last unit inside the bound and its accent the first one outside. Cutting
    // between them would change the letter, so both go and one unit fewer is kept.
    QTest::newRow("accent just past the bound") << as.first(max - 1) + u"e\u0301 tail"_s << max - 1;
    // One letter under thousands of accents has no boundary before the bound at all.
    QTest::newRow("a single cluster longer than the bound") << u'e' + QString(3 * max, QChar(0x0301)) << max;
    // The "e" and its accents fill max - 1 units, so the next character, a surrogate pair, has one
    // half on each side of the bound. With no cluster boundary to fall back to, the cut still
    // moves back one unit to keep the pair whole.
    QTest::newRow("a single cluster, surrogate at the bound")
        << u'e' + QString(max - 2, QChar(0x0301)) + u"\U0001D165"_s.repeated(max) << max - 1;
}

void tst_Toolkit::longTextIsCutAtAGraphemeBoundary()
{
    QFETCH(QString, text);
    QFETCH(qsizetype, kept);
    const QString bounded = TextLimit::bounded(text);
    if (kept < 0) {
        QCOMPARE(bounded, text);
        return;
    }
    // The ellipsis is a single UTF-16 unit added after the cut, which is why the result may be one
    // longer than the bound.
    QCOMPARE(bounded, text.first(kept) + QChar(0x2026));
    QVERIFY(bounded.size() <= TextLimit::maxLength + 1);
    // A high surrogate at the end would be half a character, left without its second unit.
    QVERIFY(!bounded.at(kept - 1).isHighSurrogate());
}

void tst_Toolkit::longTextIsLaidOutByItsBeginning()
{
    // Wrapping a 1 MB word would take seconds; it is measured and drawn as its bounded beginning.
    const QString huge = QString(1024 * 1024, u'W');
    QFont font(u"DejaVu Sans Mono"_s, 12);
    const qreal width = QFontMetricsF(font).horizontalAdvance(u'W') * 40 + 1;
    const int lines = WrappedText::lineCount(huge, font, width);
    QCOMPARE(lines, WrappedText::lineCount(TextLimit::bounded(huge), font, width));
    // The bounded text with its ellipsis is divided into lines of 40, rounded up: adding 39 before
    // the integer division gives 1 line for 40 characters and 2 for 41.
    QCOMPARE(lines, int(TextLimit::maxLength + 1 + 39) / 40);

    ElidedLabel label(huge, 2, TextStyle::caption);
    // The label itself holds the bounded text, so text() does not return the full megabyte.
    QCOMPARE(label.text(), TextLimit::bounded(huge));
}

void tst_Toolkit::urlOpenerHandlerCanBeReplaced()
{
    QList<QUrl> opened;
    UrlOpener::setHandler([&opened](const QUrl &url) { opened << url; });
    UrlOpener::open(QUrl(u"https://example.com/a"_s));
    UrlOpener::open(QUrl(u"https://example.com/b"_s));
    // The handler refers to the local list, so it has to be removed before the function returns.
    // This comes ahead of the comparison because a failing QCOMPARE leaves the function at once.
    UrlOpener::setHandler({});
    // The extra parentheses keep the preprocessor from taking the comma between the two list
    // entries as one between macro arguments.
    QCOMPARE(opened, (QList<QUrl> { QUrl(u"https://example.com/a"_s), QUrl(u"https://example.com/b"_s) }));
}

QTEST_MAIN(tst_Toolkit)
#include "tst_toolkit.moc"
