#pragma once

#include <QPointer>
#include <QToolButton>

class AppViewModel;

// The connection state in the window's toolbar, on every screen: "Connecting…" while a
// load waits for the snapshot, then "Updated 10:13" (when it was fetched), "Data from
// 10:05" (when the server says its data is older) or "Offline (demo)". Its tooltip and
// accessible description carry the failure's message, the server's reason its data is
// old, the time of the last successful load and a running update check;
// activating it (click, Space, Return) asks for the settings. Offline it is washed in
// the offline notice's warning colour, so a section full of sample items is never
// taken for real data. It shows "Connecting…" exactly as long as the snapshot request
// runs, however short: the status never claims a state that does not hold.
class ConnectionStatusButton : public QToolButton
{
    Q_OBJECT

public:
    static constexpr qreal offlineBackgroundOpacity = 0.18;
    static constexpr qreal cornerRadius = 6;

    explicit ConnectionStatusButton(AppViewModel *model, QWidget *parent = nullptr);

    bool showsOffline() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void showState();

    QPointer<AppViewModel> m_model;
    bool m_showsOffline = false;
};
