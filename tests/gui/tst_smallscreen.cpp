/*
 * Runs the real main window on a simulated 900 x 600 screen and checks that it fits there and that
 * its sidebar shrinks before the detail pane does. main() has to write the screen description and
 * name it in the environment before it creates the QApplication, because the platform plugin reads
 * both while starting. It then points the settings at the same temporary folder and runs the
 * tests. Each test builds its own services, model and window, in that order, and waits for loading
 * to end before they are destroyed in reverse.
 */
#include "Services/AppIdentity.h"
#include "Services/AppSettings.h"
#include "ViewModels/AppViewModel.h"
#include "Views/MainWindow.h"

#include <QApplication>
#include <QFile>
#include <QScopeGuard>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// A new window on a screen smaller than the default window: the offscreen platform is
// given one screen of 900 x 600 (what 1400 x 1000 device pixels are at a large font
// setting), before the application starts.
class tst_SmallScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void firstWindowFitsInside();
    void sidebarGivesWayFirst_data();
    void sidebarGivesWayFirst();
};

void tst_SmallScreen::firstWindowFitsInside()
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // Proves that the screen description took effect. On a larger screen the fit check below could
    // pass without testing anything.
    QCOMPARE(available.size(), QSize(900, 600));

    // Nothing answers at this address; the window's load fails and that is fine here.
    AppServices services;
    services.updateFeedURL = QUrl();
    services.keyringService.clear();
    AppViewModel model(services);
    model.settings()->setBaseURL(QString());
    MainWindow window(&model);
    // The window lives on the stack, so deleting it on close would destroy it a second time when
    // the function returns.
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // frameGeometry() includes the window frame, where there is one, so position and decorations
    // count as well as the size of the contents.
    QVERIFY2(available.contains(window.frameGeometry()),
             qPrintable(u"window %1,%2 %3x%4 on a screen of %5x%6"_s.arg(window.frameGeometry().x())
                            .arg(window.frameGeometry().y())
                            .arg(window.frameGeometry().width())
                            .arg(window.frameGeometry().height())
                            .arg(available.width())
                            .arg(available.height())));
    QTRY_VERIFY_WITH_TIMEOUT(!model.isLoading(), 10000);
}

void tst_SmallScreen::sidebarGivesWayFirst_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("sidebarNarrowed");

    QTest::newRow("560 px") << 560 << true;
    QTest::newRow("700 px") << 700 << true;
    QTest::newRow("the whole screen") << 900 << false;
}

void tst_SmallScreen::sidebarGivesWayFirst()
{
    QFETCH(int, width);
    QFETCH(bool, sidebarNarrowed);
    // Fonts as large as 144 dpi would make them.
    const QFont before = QApplication::font();
    QFont large = before;
    large.setPointSizeF(before.pointSizeF() * 1.5);
    QApplication::setFont(large);
    // A failing check returns from the function at once, so the guard puts the font back on every
    // way out. It is declared before the window and therefore runs after the window is gone.
    const auto restore = qScopeGuard([&before] { QApplication::setFont(before); });
    AppServices services;
    services.updateFeedURL = QUrl();
    services.keyringService.clear();
    AppViewModel model(services);
    model.settings()->setBaseURL(QString());
    MainWindow window(&model);
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The sidebar's width at the window's first size is the reference for both outcomes, so it has
    // to be read before the resize.
    const int wide = window.findChild<QWidget *>(u"sidebarPane"_s)->width();
    window.resize(width, 500);
    // A minimum size larger than the request would keep the window wider, and this comparison
    // would then time out.
    QTRY_COMPARE(window.width(), width);

    // The window is as narrow as asked: nothing in it holds it wider.
    QWidget *sidebar = window.findChild<QWidget *>(u"sidebarPane"_s);
    QWidget *detail = window.findChild<QWidget *>(u"detail"_s);
    // Each arg() fills the lowest number still left, so the values are passed in the order %1 to
    // %5 although the text shows %4 and %5 earlier.
    const QString seen = u"sidebar %1 (least %4, hint %5), detail %2 in %3"_s.arg(sidebar->width())
                             .arg(detail->width())
                             .arg(width)
                             .arg(sidebar->minimumWidth())
                             .arg(sidebar->minimumSizeHint().width());
    // The sidebar narrows before the screen beside it does, and keeps its symbols.
    if (sidebarNarrowed) {
        QVERIFY2(sidebar->width() < wide, qPrintable(seen));
        // If the two panes share a 560 px window, this keeps the sidebar below about 187 px, a
        // third of the width.
        QVERIFY2(detail->width() > 2 * sidebar->width(), qPrintable(seen));
    } else {
        QCOMPARE(sidebar->width(), wide);
    }
    QVERIFY2(sidebar->width() >= 48, qPrintable(seen));
    QTRY_VERIFY_WITH_TIMEOUT(!model.isLoading(), 10000);
}

int main(int argc, char **argv)
{
    // Declared first so that it is destroyed last: the folder holds the screen description and the
    // settings, and has to outlive the application.
    QTemporaryDir dir;
    if (!dir.isValid())
        qFatal("no temporary folder");
    const QString config = dir.filePath(u"screens.json"_s);
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write the screen configuration");
    file.write(R"({"screens":[{"name":"small","x":0,"y":0,"width":900,"height":600,)"
               R"("logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})");
    // Closing flushes the buffered text to disk, so the platform plugin finds the complete
    // description.
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());

    QApplication app(argc, argv);
    AppIdentity::apply();
    // The path applies to QSettings objects created afterwards, so it is set before a test builds
    // its model. The user's own settings then stay out of the run.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.filePath(u"config"_s));
    tst_SmallScreen test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_smallscreen.moc"
