#pragma once

#include <QAction>
#include <QPointer>

#include <qcoro/qcorotask.h>

class Refreshable;

// The window's "Reload" command (Ctrl+R, F5). Each trigger calls the target's
// refresh() once; until that task ends the action is busy: disabled, reading
// "Reloading…", and further triggers do nothing.
class RefreshAction : public QAction
{
    Q_OBJECT

public:
    explicit RefreshAction(QObject *parent = nullptr);

    // The target must be a QObject; null (or a destroyed target) disables the action.
    void setTarget(Refreshable *target);
    Refreshable *target() const;
    bool isBusy() const;

Q_SIGNALS:
    void busyChanged(bool busy);

private:
    static QCoro::Task<> run(QPointer<RefreshAction> action, QCoro::Task<> refresh);
    void start();
    void setBusy(bool busy);
    void updateState();

    Refreshable *m_target = nullptr;
    QPointer<QObject> m_targetObject;
    QMetaObject::Connection m_destroyedConnection;
    bool m_busy = false;
};
