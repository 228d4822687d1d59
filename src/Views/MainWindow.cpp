#include "MainWindow.h"

#include "App/Theme.h"
#include "ViewModels/AppViewModel.h"
#include "Views/RootView.h"
#include "Views/SectionView.h"
#include "Views/Toolkit/Colors.h"
#include "Views/Toolkit/Refreshable.h"
#include "Views/Toolkit/RefreshAction.h"
#include "Views/Toolkit/Symbols.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QShowEvent>
#include <QToolBar>
#include <QWindow>

using namespace Qt::StringLiterals;

MainWindow::MainWindow(AppViewModel *model, QWidget *parent)
    : QMainWindow(parent)
    , m_model(model)
    , m_reloadAction(new RefreshAction(this))
{
    setObjectName(u"mainWindow"_s);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(Theme::appName());
    // Only the tint roles are set here; the rest keeps following the application's
    // palette, so a switch between light and dark still reaches this window. Set
    // before the content exists, which then starts out with it.
    setPalette(tinted(QPalette()));
    m_rootView = new RootView(model, this);
    setCentralWidget(m_rootView);
    // Only the size a new window takes: no minimum or maximum is imposed.
    resize(defaultWidth, defaultHeight);

    buildMenus();
    updateSymbols();

    connect(m_rootView, &RootView::currentDetailChanged, this, &MainWindow::retargetReload);
    retargetReload(m_rootView->currentDetail());
}

QPalette MainWindow::tinted(QPalette palette)
{
    const QColor &accent = Theme::accent();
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

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (m_wasShown)
        return;
    m_wasShown = true;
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
        // The expose is painted as soon as this filter returns; the load follows it.
        windowHandle()->removeEventFilter(this);
        QMetaObject::invokeMethod(this, &MainWindow::startFirstLoad, Qt::QueuedConnection);
    }
    return QMainWindow::eventFilter(watched, event);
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
    newWindow->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    connect(newWindow, &QAction::triggered, this, &MainWindow::newWindowRequested);

    file->addAction(m_reloadAction);
    file->addSeparator();

    QAction *closeWindow = file->addAction(tr("Close Window"));
    closeWindow->setObjectName(u"closeWindowAction"_s);
    closeWindow->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    connect(closeWindow, &QAction::triggered, this, &QWidget::close);

    QAction *quit = file->addAction(tr("Quit"));
    quit->setObjectName(u"quitAction"_s);
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setMenuRole(QAction::QuitRole);
    connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);

    // Find works on the section screens, which list items; elsewhere it is disabled.
    QMenu *edit = menuBar()->addMenu(tr("&Edit"));
    edit->setObjectName(u"editMenu"_s);
    QAction *find = edit->addAction(tr("Find"));
    find->setObjectName(u"findAction"_s);
    find->setShortcut(QKeySequence::Find);
    connect(find, &QAction::triggered, this, [this] {
        if (auto *section = qobject_cast<SectionView *>(m_rootView->currentDetail()))
            section->startFind();
    });
    const auto enableFind
        = [find](QWidget *detail) { find->setEnabled(qobject_cast<SectionView *>(detail)); };
    connect(m_rootView, &RootView::currentDetailChanged, find, enableFind);
    enableFind(m_rootView->currentDetail());

    QToolBar *toolbar = addToolBar(tr("Toolbar"));
    toolbar->setObjectName(u"mainToolBar"_s);
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toolbar->toggleViewAction()->setEnabled(false);
    toolbar->addAction(m_reloadAction);
}

void MainWindow::retargetReload(QWidget *detail)
{
    // Screens that cannot reload (the settings) leave the action disabled.
    m_reloadAction->setTarget(dynamic_cast<Refreshable *>(detail));
}

void MainWindow::updateSymbols()
{
    m_reloadAction->setIcon(Symbols::icon(u"arrow.clockwise"_s, Colors::primary(palette())));
}
