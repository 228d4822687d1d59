#pragma once

#include <QDeadlineTimer>
#include <QMainWindow>
#include <QMargins>
#include <QPalette>

class AppViewModel;
class ConnectionStatusButton;
class QAction;
class RefreshAction;
class RootView;

// One window over the shared model: the root view, the File, View and Help menus and
// a toolbar with Reload and the connection status. Showing it the first time starts one load; closing it
// deletes it and leaves any load it started running for the windows that remain.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    static constexpr int defaultWidth = 1000;
    static constexpr int defaultHeight = 680;

    explicit MainWindow(AppViewModel *model, QWidget *parent = nullptr);

    // The window's title while `screenTitle` is on display: the app's name alone for a
    // screen without a title of its own (the dashboard), else "<screen> — <app>".
    static QString titleFor(const QString &screenTitle);
    // The size a new window takes on `available` (a screen's free area) with a window
    // frame of `frame`: the default, shrunk to fit.
    static QSize firstSize(const QSize &available, const QMargins &frame = {});

    // `palette` with the accent colour as the tint of controls: selection, links and
    // prominent buttons. Every other role is left as it is, light or dark.
    static QPalette tinted(QPalette palette);

    RootView *rootView() const;
    RefreshAction *reloadAction() const;
    ConnectionStatusButton *connectionStatus() const;

Q_SIGNALS:
    // "New Window": another window over the same model is wanted.
    void newWindowRequested();

protected:
    void showEvent(QShowEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void buildMenus();
    void showShortcuts();
    void showAbout();
    void startFirstLoad();
    void retargetReload(QWidget *detail);
    void followScreen(QWidget *detail);
    void updateSymbols();
    // Shrinks and moves the window, frame included, into its screen's free area.
    void fitIntoScreen();

    AppViewModel *m_model;
    RefreshAction *m_reloadAction;
    RootView *m_rootView = nullptr;
    ConnectionStatusButton *m_connectionStatus = nullptr;
    bool m_wasShown = false;
    // Until then the window manager's first placement is still being settled: a move
    // may come with the frame, which only then is known.
    QDeadlineTimer m_fitUntil;
    QMetaObject::Connection m_screenTitleConnection;
};
