#include "OstrelApp.h"

#include "Process/QuitSignalHandler.h"
#include "ViewModels/AppViewModel.h"
#include "Views/MainWindow.h"
#include "Views/Toolkit/AppStyle.h"
#include "Views/Toolkit/SvgIconEngine.h"

#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QPalette>

#include <utility>

using namespace Qt::StringLiterals;

OstrelApp::OstrelApp(QObject *parent)
    : OstrelApp(AppServices {}, parent)
{ }

namespace {

AppServices readingKeyringAtFirstLoad(AppServices services)
{
    // The first load asks for the token right after the window's first frame; opening
    // the keyring before that frame would only hold it up.
    services.keyringFirstRead = AccessTokenStore::FirstRead::whenAsked;
    return services;
}

} // namespace

OstrelApp::OstrelApp(AppServices services, QObject *parent)
    : QObject(parent)
    , m_model(new AppViewModel(readingKeyringAtFirstLoad(std::move(services)), this))
{
    // Lives as long as the application: SIGTERM and SIGINT end it in order.
    new QuitSignalHandler(this);
    // Before any widget exists, so that none has to be polished twice.
    QApplication::setStyle(new AppStyle);
    QGuiApplication::setWindowIcon(QIcon(new SvgIconEngine(u":/icons/ostrel.svg"_s)));
    // Matches the installed ostrel.desktop, so the desktop shows our icon and name.
    QGuiApplication::setDesktopFileName(u"ostrel"_s);
    applyTint();
}

OstrelApp::~OstrelApp()
{
    // Windows hold the model; they go first. A load still waiting for an answer ends
    // when the network manager goes, after us, and touches nothing of ours.
    for (const QPointer<MainWindow> &window : std::as_const(m_windows))
        delete window.data();
}

AppViewModel *OstrelApp::model() const
{
    return m_model;
}

QList<MainWindow *> OstrelApp::windows() const
{
    QList<MainWindow *> open;
    for (const QPointer<MainWindow> &window : m_windows)
        if (window)
            open.append(window);
    return open;
}

MainWindow *OstrelApp::openWindow()
{
    m_windows.removeAll(nullptr);
    auto *window = new MainWindow(m_model);
    connect(window, &MainWindow::newWindowRequested, this, &OstrelApp::openWindow);
    m_windows.append(window);
    window->show();
    return window;
}

void OstrelApp::applyTint()
{
    // Menus and dialogs are windows of their own and take the application's palette.
    // Only the tint roles are set, so the others still follow the platform's light or
    // dark palette when it changes.
    QApplication::setPalette(MainWindow::tinted(QPalette()));
}
