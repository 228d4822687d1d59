/*
 * Checks what AppStyle changes on top of the Fusion style and what it leaves alone. One AppStyle
 * is installed for the whole application before the first test, so the icon tests ask it directly
 * and the toolbar test gets it through the widgets. Icons and widgets are drawn into images, whose
 * pixels decide the result.
 */
#include "Views/Toolkit/AppStyle.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QMainWindow>
#include <QPointer>
#include <QStyleFactory>
#include <QTest>
#include <QToolBar>

using namespace Qt::StringLiterals;

class tst_AppStyle : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void overflowArrowsAreOurSymbols_data();
    void overflowArrowsAreOurSymbols();
    void otherIconsComeFromTheBaseStyle();
    void toolBarsAreFlat();

private:
    // A QPointer, because QApplication owns the style once it is set and deletes it when another
    // one replaces it.
    QPointer<AppStyle> m_style;
};

void tst_AppStyle::initTestCase()
{
    // Over Fusion wherever the tests run, which draws a bevel on toolbars.
    m_style = new AppStyle(QStyleFactory::create(u"Fusion"_s));
    QApplication::setStyle(m_style);
}

void tst_AppStyle::cleanupTestCase()
{
    // Replacing the style deletes the AppStyle, so m_style is null from here on.
    QApplication::setStyle(u"Fusion"_s);
}

void tst_AppStyle::overflowArrowsAreOurSymbols_data()
{
    QTest::addColumn<QStyle::StandardPixmap>("standardIcon");
    QTest::addColumn<QString>("symbol");
    QTest::newRow("horizontal") << QStyle::SP_ToolBarHorizontalExtensionButton << u"chevron.right.2"_s;
    QTest::newRow("vertical") << QStyle::SP_ToolBarVerticalExtensionButton << u"chevron.down.2"_s;
}

void tst_AppStyle::overflowArrowsAreOurSymbols()
{
    QFETCH(QStyle::StandardPixmap, standardIcon);
    QFETCH(QString, symbol);
    const QIcon icon = m_style->standardIcon(standardIcon);
    QCOMPARE(icon.name(), symbol);
    // Drawn, not an empty square.
    const QImage picture = icon.pixmap(QSize(16, 16)).toImage();
    // The flag also stands in both loop conditions, so the scan stops at the first pixel that is
    // not fully transparent.
    bool drawn = false;
    for (int y = 0; y < picture.height() && !drawn; ++y)
        for (int x = 0; x < picture.width() && !drawn; ++x)
            drawn = picture.pixelColor(x, y).alpha() > 0;
    QVERIFY(drawn);
}

void tst_AppStyle::otherIconsComeFromTheBaseStyle()
{
    const QIcon icon = m_style->standardIcon(QStyle::SP_MessageBoxWarning);
    QVERIFY(!icon.isNull());
    QVERIFY(!icon.name().startsWith(u"chevron"_s));
    const QImage ours = icon.pixmap(QSize(32, 32)).toImage();
    // The factory hands over ownership, so this second, plain Fusion style is freed at the end of
    // the test.
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(u"Fusion"_s));
    const QImage theirs = fusion->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(QSize(32, 32)).toImage();
    QCOMPARE(ours, theirs);
}

void tst_AppStyle::toolBarsAreFlat()
{
    QMainWindow window;
    window.resize(400, 200);
    QToolBar *toolbar = window.addToolBar(u"Toolbar"_s);
    // A movable toolbar would draw its drag handle, and those pixels would fail the check below.
    toolbar->setMovable(false);
    // The toolbar has no actions; the minimum height gives it an area worth scanning.
    toolbar->setMinimumHeight(30);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // Nothing but the window's own colour: no gradient, no lines above or below.
    const QImage picture = toolbar->grab().toImage();
    const QRgb background = window.palette().color(QPalette::Window).rgb();
    // The bounds come from the image and not from the widget, so all pixels are covered on a
    // scaled display too. QFAIL returns at the first one that differs.
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            if (picture.pixel(x, y) != background)
                QFAIL(qPrintable(u"toolbar pixel (%1, %2) is drawn"_s.arg(x).arg(y)));
    }
}

QTEST_MAIN(tst_AppStyle)
#include "tst_appstyle.moc"
