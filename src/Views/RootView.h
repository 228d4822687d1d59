#pragma once

#include <QHash>
#include <QWidget>

class AppViewModel;
class QLabel;
class QListWidget;
class QSplitter;
class QStackedWidget;

// The content of a window: a sidebar of places (the dashboard, one row per section,
// the settings) beside a detail area that shows the picked place, the dashboard until
// a pick is made.
class RootView : public QWidget
{
    Q_OBJECT

public:
    explicit RootView(AppViewModel *model, QWidget *parent = nullptr);

    QListWidget *sidebar() const;
    // The places in sidebar order: the dashboard, the sections, the settings.
    int placeCount() const;
    QString placeTitle(int place) const;
    // Shows a place as if its sidebar row were picked.
    void showPlace(int place);
    void showSettings();
    // The screen the detail area shows now.
    QWidget *currentDetail() const;

Q_SIGNALS:
    void currentDetailChanged(QWidget *detail);

private:
    void addRow(const QString &title, const QString &symbol, const QString &destination);
    void showPickedRow();
    void showDestination(const QString &destination);
    QWidget *makeScreen(const QString &destination);
    void updateSidebarColours();
    // Gives the detail area its room first: the sidebar narrows before it does.
    void placeSplitter();

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    AppViewModel *m_model;
    QWidget *m_sidebarPane = nullptr;
    QLabel *m_title = nullptr;
    QListWidget *m_sidebar = nullptr;
    QStackedWidget *m_detail = nullptr;
    QSplitter *m_splitter = nullptr;
    // The person dragged the divider: their width stays.
    bool m_sidebarSizedByUser = false;
    // One screen per place for the life of the window, built on its first visit, so a
    // place keeps its scroll position and its field's cursor when visited again.
    QHash<QString, QWidget *> m_screens;
};
