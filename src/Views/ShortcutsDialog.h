#pragma once

#include <QDialog>

class QMenuBar;

// Help → Keyboard Shortcuts: every command of the window's menus with its keys, read
// from the menus themselves so the list can never disagree with them.
class ShortcutsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ShortcutsDialog(const QMenuBar *menus, QWidget *parent = nullptr);

    // "Menu: Command" and its key sequences in the platform's words, one row each.
    static QList<QPair<QString, QString>> rows(const QMenuBar *menus);
};
