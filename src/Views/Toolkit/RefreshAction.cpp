#include "RefreshAction.h"

#include "Refreshable.h"
#include "StandardShortcuts.h"

RefreshAction::RefreshAction(QObject *parent)
    : QAction(parent)
{
    setObjectName(QStringLiteral("reloadAction"));
    setShortcuts(StandardShortcuts::keys(QKeySequence::Refresh, QKeySequence(Qt::CTRL | Qt::Key_R)));
    connect(this, &QAction::triggered, this, &RefreshAction::start);
    updateState();
}

void RefreshAction::setTarget(Refreshable *target)
{
    disconnect(m_destroyedConnection);
    m_target = target;
    m_targetObject = dynamic_cast<QObject *>(target);
    if (!m_targetObject)
        m_target = nullptr;
    else
        m_destroyedConnection = connect(m_targetObject, &QObject::destroyed, this, [this] {
            m_target = nullptr;
            updateState();
        });
    updateState();
}

Refreshable *RefreshAction::target() const
{
    return m_targetObject ? m_target : nullptr;
}

bool RefreshAction::isBusy() const
{
    return m_busy;
}

void RefreshAction::start()
{
    Refreshable *refreshable = target();
    if (m_busy || !refreshable)
        return;
    setBusy(true);
    // The task is kept by run()'s frame; the action may go away before it ends.
    run(QPointer<RefreshAction>(this), refreshable->refresh());
}

QCoro::Task<> RefreshAction::run(QPointer<RefreshAction> action, QCoro::Task<> refresh)
{
    try {
        co_await refresh;
    } catch (...) {
        // A screen's refresh is not supposed to throw; if one does, the command must
        // not stay busy for ever.
    }
    if (action)
        action->setBusy(false);
}

void RefreshAction::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    updateState();
    Q_EMIT busyChanged(busy);
}

void RefreshAction::updateState()
{
    setText(m_busy ? tr("Reloading…") : tr("Reload"));
    setEnabled(!m_busy && target() != nullptr);
}
