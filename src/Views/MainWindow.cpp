#include "MainWindow.h"

#include "BuildConfig.h"
#include "Services/AppIdentity.h"
#include "ViewModels/AppViewModel.h"
#include "Views/ConnectionStatusButton.h"
#include "Views/RootView.h"
#include "Views/SectionView.h"
#include "Views/ShortcutsDialog.h"
#include "Views/Toolkit/Colors.h"
#include "Views/Toolkit/Refreshable.h"
#include "Views/Toolkit/RefreshAction.h"
#include "Views/Toolkit/StandardShortcuts.h"
#include "Views/Toolkit/Symbols.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMoveEvent>
#include <QScreen>
#include <QShowEvent>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>

using namespace Qt::StringLiterals;

MainWindow::MainWindow(AppViewModel *model, QWidget *parent)
    : QMainWindow(parent)
    , m_model(model)
    , m_reloadAction(new RefreshAction(this))
{
    setObjectName(u"mainWindow"_s);
    setAttribute(Qt::WA_DeleteOnClose);
    // Only the tint roles are set here; the rest keeps following the application's
    // palette, so a switch between light and dark still reaches this window. Set
    // before the content exists, which then starts out with it.
    setPalette(tinted(QPalette()));
    m_rootView = new RootView(model, this);
    setCentralWidget(m_rootView);
    // Only the size a new window takes: no minimum or maximum is imposed. A large font
    // setting or a small screen can make the default larger than the free area.
    resize(firstSize(screen() ? screen()->availableGeometry().size() : QSize()));

    buildMenus();
    updateSymbols();

    connect(m_rootView, &RootView::currentDetailChanged, this, &MainWindow::retargetReload);
    connect(m_rootView, &RootView::currentDetailChanged, this, &MainWindow::followScreen);
    retargetReload(m_rootView->currentDetail());
    followScreen(m_rootView->currentDetail());
}

QString MainWindow::titleFor(const QString &screenTitle)
{
    if (screenTitle.isEmpty())
        return AppIdentity::name();
    return tr("%1 — %2", "window title: screen, then the app's name").arg(screenTitle, AppIdentity::name());
}

QSize MainWindow::firstSize(const QSize &available, const QMargins &frame)
{
    const QSize preferred(defaultWidth, defaultHeight);
    if (!available.isValid() || available.isEmpty())
        return preferred;
    return preferred.boundedTo(available.shrunkBy(frame));
}

void MainWindow::followScreen(QWidget *detail)
{
    // The window's title names the screen on display, so windows can be told apart in a
    // task bar and a screen reader announces where the person is.
    disconnect(m_screenTitleConnection);
    if (!detail) {
        setWindowTitle(titleFor(QString()));
        return;
    }
    setWindowTitle(titleFor(detail->windowTitle()));
    m_screenTitleConnection = connect(detail, &QWidget::windowTitleChanged, this,
                                      [this](const QString &title) { setWindowTitle(titleFor(title)); });
}

QPalette MainWindow::tinted(QPalette palette)
{
    const QColor &accent = Colors::accent();
    palette.setColor(QPalette::Highlight, accent);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, accent);
    palette.setColor(QPalette::LinkVisited, accent);
    return palette;
}

RootView *MainWindow::rootView() const
{
    return m_rootView;
}

RefreshAction *MainWindow::reloadAction() const
{
    return m_reloadAction;
}

ConnectionStatusButton *MainWindow::connectionStatus() const
{
    return m_connectionStatus;
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (m_wasShown)
        return;
    m_wasShown = true;
    // The whole window, frame included, starts inside the screen's free area. A window
    // manager tells the frame only once it has framed the window, after this: the fit
    // is made again when that is known.
    fitIntoScreen();
    m_fitUntil = QDeadlineTimer(2000);
    // The load starts once the content is on screen: right after the first frame, so
    // that the window appears without waiting for the network set-up.
    if (QWindow *window = windowHandle())
        window->installEventFilter(this);
    else
        startFirstLoad();
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == windowHandle() && event->type() == QEvent::Expose && windowHandle()->isExposed()) {
        fitIntoScreen();
        // The expose is painted as soon as this filter returns; the load follows it.
        windowHandle()->removeEventFilter(this);
        QMetaObject::invokeMethod(this, &MainWindow::startFirstLoad, Qt::QueuedConnection);
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    if (m_wasShown && !m_fitUntil.hasExpired())
        fitIntoScreen();
}

void MainWindow::fitIntoScreen()
{
    QWindow *window = windowHandle();
    if (!window || !window->screen() || isMaximized() || isFullScreen())
        return;
    const QRect available = window->screen()->availableGeometry();
    const QMargins frame = window->frameMargins();
    const QSize fitting = firstSize(available.size(), frame);
    if (size().boundedTo(fitting) != size())
        resize(size().boundedTo(fitting));
    // Where the frame sticks out, the window moves in; the top-left corner wins when
    // even the smallest window is larger than the area.
    QRect outer(pos(), size().grownBy(frame));
    if (!available.contains(outer)) {
        outer.moveRight(qMin(outer.right(), available.right()));
        outer.moveBottom(qMin(outer.bottom(), available.bottom()));
        outer.moveLeft(qMax(outer.left(), available.left()));
        outer.moveTop(qMax(outer.top(), available.top()));
        if (outer.topLeft() != pos())
            move(outer.topLeft());
    }
}

void MainWindow::startFirstLoad()
{
    // Not tied to this window: should it close first, the load still finishes and
    // publishes its result for the windows that remain.
    m_model->load();
}

void MainWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        updateSymbols();
}

void MainWindow::buildMenus()
{
    QMenu *file = menuBar()->addMenu(tr("&File"));
    file->setObjectName(u"fileMenu"_s);

    QAction *newWindow = file->addAction(tr("New Window"));
    newWindow->setObjectName(u"newWindowAction"_s);
    newWindow->setShortcuts(StandardShortcuts::keys(QKeySequence::New, QKeySequence(Qt::CTRL | Qt::Key_N)));
    connect(newWindow, &QAction::triggered, this, &MainWindow::newWindowRequested);
    file->addSeparator();

    QAction *closeWindow = file->addAction(tr("Close Window"));
    closeWindow->setObjectName(u"closeWindowAction"_s);
    closeWindow->setShortcuts(
        StandardShortcuts::keys(QKeySequence::Close, QKeySequence(Qt::CTRL | Qt::Key_W)));
    connect(closeWindow, &QAction::triggered, this, &QWidget::close);

    QAction *quit = file->addAction(tr("Quit"));
    quit->setObjectName(u"quitAction"_s);
    quit->setShortcuts(StandardShortcuts::keys(QKeySequence::Quit, QKeySequence(Qt::CTRL | Qt::Key_Q)));
    quit->setMenuRole(QAction::QuitRole);
    connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);

    // Find works on the section screens, which list items; elsewhere it is disabled.
    QMenu *edit = menuBar()->addMenu(tr("&Edit"));
    edit->setObjectName(u"editMenu"_s);
    QAction *find = edit->addAction(tr("Find"));
    find->setObjectName(u"findAction"_s);
    find->setShortcut(QKeySequence::Find);
    connect(
        find, &QAction::triggered, this,
        [this] {
            if (auto *section = qobject_cast<SectionView *>(m_rootView->currentDetail()))
                section->startFind();
        });
    const auto enableFind
        = [find](QWidget *detail) { find->setEnabled(qobject_cast<SectionView *>(detail)); };
    connect(m_rootView, &RootView::currentDetailChanged, find, enableFind);
    enableFind(m_rootView->currentDetail());

    QMenu *view = menuBar()->addMenu(tr("&View"));
    view->setObjectName(u"viewMenu"_s);
    view->addAction(m_reloadAction);
    view->addSeparator();
    // One command per place, in sidebar order, on Ctrl+1 to Ctrl+6; the settings also on
    // Ctrl+, where desktops put Preferences.
    for (int place = 0; place < m_rootView->placeCount(); ++place) {
        QAction *show = view->addAction(m_rootView->placeTitle(place));
        show->setObjectName(u"showPlaceAction%1"_s.arg(place + 1));
        QList<QKeySequence> keys;
        if (place < 9)
            keys << QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + place));
        if (place == m_rootView->settingsPlace()) {
            keys << QKeySequence(Qt::CTRL | Qt::Key_Comma);
            show->setMenuRole(QAction::PreferencesRole);
        }
        show->setShortcuts(keys);
        connect(show, &QAction::triggered, this, [this, place] { m_rootView->showPlace(place); });
    }

    QMenu *help = menuBar()->addMenu(tr("&Help"));
    help->setObjectName(u"helpMenu"_s);
    QAction *shortcuts = help->addAction(tr("Keyboard Shortcuts"));
    shortcuts->setObjectName(u"shortcutsAction"_s);
    shortcuts->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Question));
    connect(shortcuts, &QAction::triggered, this, &MainWindow::showShortcuts);
    help->addSeparator();
    QAction *about = help->addAction(tr("About %1").arg(AppIdentity::name()));
    about->setObjectName(u"aboutAction"_s);
    about->setMenuRole(QAction::AboutRole);
    connect(about, &QAction::triggered, this, &MainWindow::showAbout);
    QAction *aboutQt = help->addAction(tr("About Qt"));
    aboutQt->setObjectName(u"aboutQtAction"_s);
    aboutQt->setMenuRole(QAction::AboutQtRole);
    connect(aboutQt, &QAction::triggered, qApp, &QApplication::aboutQt);

    QToolBar *toolbar = addToolBar(tr("Toolbar"));
    toolbar->setObjectName(u"mainToolBar"_s);
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toolbar->toggleViewAction()->setEnabled(false);
    toolbar->addAction(m_reloadAction);
    auto *spacer = new QWidget;
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar->addWidget(spacer);
    m_connectionStatus = new ConnectionStatusButton(m_model);
    connect(m_connectionStatus, &QToolButton::clicked, m_rootView, &RootView::showSettings);
    toolbar->addWidget(m_connectionStatus);
    // Qt's own button for what a narrow window cannot show has no name a screen reader
    // could say.
    if (auto *more = toolbar->findChild<QToolButton *>(u"qt_toolbar_ext_button"_s))
        more->setAccessibleName(tr("More Toolbar Items"));
}

void MainWindow::showShortcuts()
{
    // Window-modal without a loop of its own: the window's work goes on beneath it.
    auto *dialog = new ShortcutsDialog(menuBar(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

void MainWindow::showAbout()
{
    const QString homepage = QString::fromUtf8(OSTREL_HOMEPAGE);
    // QMessageBox::about() as it looks, opened without a loop of its own.
    auto *box = new QMessageBox(
        QMessageBox::Information, tr("About %1").arg(AppIdentity::name()),
        tr("<h3>%1</h3><p>Version %2</p><p>A desktop client for a personal cloud-storage service.</p>"
           "<p>Licensed under the Apache License, Version 2.0.</p><p><a href=\"%3\">%3</a></p>")
            .arg(AppIdentity::name().toHtmlEscaped(), m_model->currentVersion().toHtmlEscaped(),
                 homepage.toHtmlEscaped()),
        QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    const QIcon icon = box->windowIcon();
    box->setIconPixmap(icon.pixmap(icon.actualSize(QSize(64, 64))));
    box->open();
}

void MainWindow::retargetReload(QWidget *detail)
{
    // Every screen reloads; on the settings Reload does what "Reconnect" does.
    m_reloadAction->setTarget(dynamic_cast<Refreshable *>(detail));
}

void MainWindow::updateSymbols()
{
    m_reloadAction->setIcon(Symbols::icon(u"arrow.clockwise"_s, Colors::primary(palette())));
}
