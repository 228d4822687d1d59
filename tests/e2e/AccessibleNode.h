#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <atspi/atspi.h>
#include <functional>

// One object of the accessibility tree as an assistive tool reads it over the
// accessibility bus (AT-SPI): its name, role, states and what it can do. Every read
// asks the application again, so a value is the one on display now; an object that
// has gone away reads as empty.
class AccessibleNode
{
public:
    AccessibleNode() = default;
    // Takes over the reference `object` holds.
    explicit AccessibleNode(AtspiAccessible *object);
    AccessibleNode(const AccessibleNode &other);
    AccessibleNode(AccessibleNode &&other) noexcept;
    AccessibleNode &operator=(AccessibleNode other) noexcept;
    ~AccessibleNode();

    // The root of the bus: every application that registered is one of its children.
    static AccessibleNode desktop();

    bool isNull() const { return !m_object; }
    // Whether whoever serves this object (an application, or the registry for the
    // desktop) answers a read.
    bool answers() const;
    bool operator==(const AccessibleNode &other) const { return m_object == other.m_object; }

    QString name() const;
    QString description() const;
    AtspiRole role() const;
    QString roleName() const;
    bool hasState(AtspiStateType state) const;
    bool isShowing() const { return hasState(ATSPI_STATE_SHOWING); }
    // The process behind an application object (a child of the desktop); 0 if unknown.
    qint64 processId() const;
    AccessibleNode parent() const;
    QList<AccessibleNode> children() const;

    // Stops the client library from keeping anything of this application (call it on
    // an application object), so that every later read goes to the application.
    void readWithoutCache() const;
    // Forgets what the client library keeps of this object and those below it.
    void clearCache() const;

    // Its text, through the Text interface; empty without one.
    QString text() const;
    // Through the EditableText interface; false without one or when refused.
    bool setTextContents(const QString &text) const;
    // The names of its actions, and doing the first one whose name is in `names`
    // (compared case-insensitively); false when it has none of them or it failed.
    QStringList actionNames() const;
    bool doAction(const QStringList &names) const;
    // Selects this object in its parent through the parent's Selection interface;
    // false when the parent has none.
    bool selectInParent() const;

    // Every object below this one (itself excluded) that `matches`, depth first in
    // tree order. With `showingOnly` the walk does not enter objects that are not on
    // screen, which is what a person and a screen reader's review of the screen see.
    QList<AccessibleNode> findAll(const std::function<bool(const AccessibleNode &)> &matches,
                                  bool showingOnly) const;
    AccessibleNode findFirst(const std::function<bool(const AccessibleNode &)> &matches,
                             bool showingOnly) const;
    // The showing part of the tree below this one, one object a line, for failure
    // messages.
    QString outline(int depth = 0) const;

private:
    AtspiAccessible *m_object = nullptr;
};
