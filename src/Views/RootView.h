#pragma once

#include "Models/AppSection.h"

#include <QList>
#include <QWidget>

#include <optional>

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
    // Where the settings stand in the sidebar: desktops give them a shortcut of their own.
    int settingsPlace() const;
    void showSettings();
    // The screen the detail area shows now.
    QWidget *currentDetail() const;

Q_SIGNALS:
    void currentDetailChanged(QWidget *detail);

private:
    // What a sidebar row shows: the dashboard, one section, or the settings.
    struct Place
    {
        enum class Kind
        {
            dashboard,
            section,
            settings,
        };
        Kind kind;
        std::optional<AppSection> section;
    };

    void addPlace(const QString &title, const QString &symbol, Place place);
    void showPickedRow();
    void showScreenOf(int place);
    QWidget *makeScreen(const Place &place);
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
    // The widest row title in m_widestTitleFont; -1 until measured.
    int m_widestTitle = -1;
    QFont m_widestTitleFont;
    // In sidebar order: a row's place is the place of the same number.
    QList<Place> m_places;
    // One screen per place for the life of the window, built on its first visit, so a
    // place keeps its scroll position and its field's cursor when visited again.
    QList<QWidget *> m_screens;
};
