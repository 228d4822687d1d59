#include "Views/Toolkit/Refreshable.h"
#include "Views/Toolkit/RefreshAction.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <qcoro/qcorosignal.h>

#include <memory>

using namespace Qt::StringLiterals;

// Holds every refresh until it is opened; outlives the screens that wait on it.
class Gate : public QObject
{
    Q_OBJECT

public:
    // Refreshes that went through once it opened.
    int passed = 0;

Q_SIGNALS:
    void opened();
};

// A screen whose refresh waits for the gate.
class GatedScreen : public QObject, public Refreshable
{
    Q_OBJECT

public:
    explicit GatedScreen(Gate *gate)
        : m_gate(gate)
    { }

    QCoro::Task<> refresh() override
    {
        ++calls;
        Gate *gate = m_gate;
        co_await qCoro(gate, &Gate::opened);
        // The screen may be gone by now; the gate is not.
        ++gate->passed;
    }

    int calls = 0;

private:
    Gate *m_gate;
};

// A screen whose refresh is over at once.
class InstantScreen : public QObject, public Refreshable
{
    Q_OBJECT

public:
    QCoro::Task<> refresh() override
    {
        ++calls;
        co_return;
    }

    int calls = 0;
};

// Not a QObject: the action cannot watch its lifetime, so it refuses it.
class PlainScreen : public Refreshable
{
public:
    QCoro::Task<> refresh() override { co_return; }
};

class tst_RefreshAction : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void describesItself();
    void disabledWithoutTarget();
    void busyUntilTheRefreshEnds();
    void triggerWhileBusyDoesNothing();
    void instantRefreshLeavesItIdle();
    void targetDestroyedMidRefresh();
    void actionDestroyedMidRefresh();
    void retargetingWhileBusy();
};

void tst_RefreshAction::describesItself()
{
    RefreshAction action;
    QCOMPARE(action.objectName(), u"reloadAction"_s);
    QCOMPARE(action.text(), u"Reload"_s);
    const QList<QKeySequence> shortcuts = action.shortcuts();
    QVERIFY(shortcuts.contains(QKeySequence(Qt::CTRL | Qt::Key_R)));
    for (const QKeySequence &refresh : QKeySequence::keyBindings(QKeySequence::Refresh))
        QVERIFY(shortcuts.contains(refresh));
}

void tst_RefreshAction::disabledWithoutTarget()
{
    RefreshAction action;
    QVERIFY(!action.isEnabled());
    PlainScreen plain;
    action.setTarget(&plain);
    QVERIFY(!action.isEnabled());
    QCOMPARE(action.target(), nullptr);
    InstantScreen screen;
    action.setTarget(&screen);
    QVERIFY(action.isEnabled());
    action.setTarget(nullptr);
    QVERIFY(!action.isEnabled());
    action.trigger();
    QCOMPARE(screen.calls, 0);
}

void tst_RefreshAction::busyUntilTheRefreshEnds()
{
    Gate gate;
    GatedScreen screen(&gate);
    RefreshAction action;
    action.setTarget(&screen);
    QSignalSpy busy(&action, &RefreshAction::busyChanged);

    action.trigger();
    QCOMPARE(screen.calls, 1);
    QVERIFY(action.isBusy());
    QVERIFY(!action.isEnabled());
    QCOMPARE(action.text(), u"Reloading…"_s);
    QCOMPARE(busy.size(), 1);
    QCOMPARE(busy.at(0).at(0).toBool(), true);

    Q_EMIT gate.opened();
    QTRY_VERIFY(!action.isBusy());
    QVERIFY(action.isEnabled());
    QCOMPARE(action.text(), u"Reload"_s);
    QCOMPARE(busy.size(), 2);
    QCOMPARE(busy.at(1).at(0).toBool(), false);

    // Ready for the next one.
    action.trigger();
    QCOMPARE(screen.calls, 2);
    Q_EMIT gate.opened();
    QTRY_VERIFY(!action.isBusy());
}

void tst_RefreshAction::triggerWhileBusyDoesNothing()
{
    Gate gate;
    GatedScreen screen(&gate);
    RefreshAction action;
    action.setTarget(&screen);
    action.trigger();
    action.trigger();
    // Also past the disabled state, as a shortcut handler racing the update might.
    QMetaObject::invokeMethod(&action, "triggered", Q_ARG(bool, false));
    QCOMPARE(screen.calls, 1);
    Q_EMIT gate.opened();
    QTRY_VERIFY(!action.isBusy());
}

void tst_RefreshAction::instantRefreshLeavesItIdle()
{
    InstantScreen screen;
    RefreshAction action;
    action.setTarget(&screen);
    QSignalSpy busy(&action, &RefreshAction::busyChanged);
    action.trigger();
    action.trigger();
    QCOMPARE(screen.calls, 2);
    QVERIFY(!action.isBusy());
    QVERIFY(action.isEnabled());
    QCOMPARE(busy.size(), 4);
}

void tst_RefreshAction::targetDestroyedMidRefresh()
{
    Gate gate;
    auto screen = std::make_unique<GatedScreen>(&gate);
    RefreshAction action;
    action.setTarget(screen.get());
    action.trigger();
    QVERIFY(action.isBusy());
    screen.reset();
    QCOMPARE(action.target(), nullptr);
    QVERIFY(!action.isEnabled());
    Q_EMIT gate.opened();
    QTRY_VERIFY(!action.isBusy());
    QVERIFY(!action.isEnabled());
    action.trigger();
}

void tst_RefreshAction::actionDestroyedMidRefresh()
{
    Gate gate;
    GatedScreen screen(&gate);
    auto action = std::make_unique<RefreshAction>();
    action->setTarget(&screen);
    action->trigger();
    action.reset();
    // The refresh ends after the action is gone; nothing may touch it.
    Q_EMIT gate.opened();
    // The action's own part of the refresh runs on as the screen's ends.
    QTRY_COMPARE(gate.passed, 1);
    QCOMPARE(screen.calls, 1);
}

void tst_RefreshAction::retargetingWhileBusy()
{
    Gate gate;
    GatedScreen first(&gate);
    InstantScreen second;
    RefreshAction action;
    action.setTarget(&first);
    action.trigger();
    action.setTarget(&second);
    // Still busy with the first screen's refresh.
    QVERIFY(action.isBusy());
    QVERIFY(!action.isEnabled());
    action.trigger();
    QCOMPARE(second.calls, 0);
    Q_EMIT gate.opened();
    QTRY_VERIFY(action.isEnabled());
    action.trigger();
    QCOMPARE(second.calls, 1);
}

QTEST_MAIN(tst_RefreshAction)
#include "tst_refreshaction.moc"
