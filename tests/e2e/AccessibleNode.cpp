/*
 * Wraps reference-counted AT-SPI objects in a value type and turns the C library's calls into Qt
 * strings, lists and booleans. Each wrapper owns one reference, and single reads check for a null
 * object first and collect errors in a local sink instead of passing them on. Searches and the
 * printed outline are recursive walks built on the child list, so they inherit its handling of
 * vanished objects. Actions and selection work by index, which must be the index the application
 * uses.
 */
#include "AccessibleNode.h"

#include <memory>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// Deep enough for any window of the app; a bound keeps a broken tree (a loop) from
// hanging the walk.
constexpr int maximumDepth = 64;

// An error of a read is an empty answer: the object may have gone away meanwhile.
struct ErrorSink
{
    // Must start as null: GLib expects an out parameter for errors to point at a null pointer
    // before the call.
    GError *error = nullptr;
    ~ErrorSink() { g_clear_error(&error); }
    GError **out() { return &error; }
};

// Takes ownership of `text` and frees it after the copy. A null pointer, as a failed read may
// return, gives a null QString, and g_free ignores it.
QString takeString(gchar *text)
{
    const QString value = QString::fromUtf8(text);
    g_free(text);
    return value;
}

// Deleter for the interface pointers. It takes a gpointer so that one type serves them all, and
// unique_ptr does not call it for null.
struct ObjectUnref
{
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T> using Interface = std::unique_ptr<T, ObjectUnref>;

} // namespace

AccessibleNode::AccessibleNode(AtspiAccessible *object)
    : m_object(object)
{ }

// A copy takes a reference of its own, since both destructors will release one.
AccessibleNode::AccessibleNode(const AccessibleNode &other)
    : m_object(other.m_object ? static_cast<AtspiAccessible *>(g_object_ref(other.m_object)) : nullptr)
{ }

// The source is left null, so its destructor releases nothing and the reference count stays
// unchanged.
AccessibleNode::AccessibleNode(AccessibleNode &&other) noexcept
    : m_object(std::exchange(other.m_object, nullptr))
{ }

// The parameter is already a copy or a moved value, so swapping is enough: the old object leaves
// in `other` and is released when that is destroyed. Self-assignment therefore needs no check.
AccessibleNode &AccessibleNode::operator=(AccessibleNode other) noexcept
{
    std::swap(m_object, other.m_object);
    return *this;
}

AccessibleNode::~AccessibleNode()
{
    if (m_object)
        g_object_unref(m_object);
}

AccessibleNode AccessibleNode::desktop()
{
    return AccessibleNode(atspi_get_desktop(0));
}

bool AccessibleNode::answers() const
{
    if (!m_object)
        return false;
    ErrorSink error;
    // The count itself is ignored. Only the error matters, so an object with zero children still
    // counts as answering.
    atspi_accessible_get_child_count(m_object, error.out());
    return !error.error;
}

QString AccessibleNode::name() const
{
    if (!m_object)
        return {};
    ErrorSink error;
    return takeString(atspi_accessible_get_name(m_object, error.out()));
}

QString AccessibleNode::description() const
{
    if (!m_object)
        return {};
    ErrorSink error;
    return takeString(atspi_accessible_get_description(m_object, error.out()));
}

AtspiRole AccessibleNode::role() const
{
    if (!m_object)
        return ATSPI_ROLE_INVALID;
    ErrorSink error;
    return atspi_accessible_get_role(m_object, error.out());
}

QString AccessibleNode::roleName() const
{
    if (!m_object)
        return {};
    ErrorSink error;
    return takeString(atspi_accessible_get_role_name(m_object, error.out()));
}

bool AccessibleNode::hasState(AtspiStateType state) const
{
    if (!m_object)
        return false;
    AtspiStateSet *states = atspi_accessible_get_state_set(m_object);
    if (!states)
        return false;
    const bool has = atspi_state_set_contains(states, state);
    // The state set is a separate object owned by this call, so it is released after the lookup
    // and before returning.
    g_object_unref(states);
    return has;
}

qint64 AccessibleNode::processId() const
{
    if (!m_object)
        return 0;
    ErrorSink error;
    return atspi_accessible_get_process_id(m_object, error.out());
}

AccessibleNode AccessibleNode::parent() const
{
    if (!m_object)
        return {};
    ErrorSink error;
    return AccessibleNode(atspi_accessible_get_parent(m_object, error.out()));
}

QList<AccessibleNode> AccessibleNode::children() const
{
    QList<AccessibleNode> result;
    if (!m_object)
        return result;
    ErrorSink countError;
    const int count = atspi_accessible_get_child_count(m_object, countError.out());
    // A count of zero or below skips the loop. A child that comes back null is left out, so a
    // position in the result can be lower than the child's index on the bus; selectInParent() asks
    // for the index instead of deriving it from this list.
    for (int i = 0; i < count; ++i) {
        ErrorSink error;
        if (AtspiAccessible *child = atspi_accessible_get_child_at_index(m_object, i, error.out()))
            result.append(AccessibleNode(child));
    }
    return result;
}

void AccessibleNode::readWithoutCache() const
{
    if (m_object)
        atspi_accessible_set_cache_mask(m_object, ATSPI_CACHE_NONE);
}

void AccessibleNode::clearCache() const
{
    if (m_object)
        atspi_accessible_clear_cache(m_object);
}

QString AccessibleNode::text() const
{
    if (!m_object)
        return {};
    const Interface<AtspiText> text(atspi_accessible_get_text_iface(m_object));
    if (!text)
        return {};
    ErrorSink countError;
    // The count is the end offset of the read below: with 5 characters the range is 0 to 5.
    const int count = atspi_text_get_character_count(text.get(), countError.out());
    ErrorSink error;
    return takeString(atspi_text_get_text(text.get(), 0, count, error.out()));
}

bool AccessibleNode::setTextContents(const QString &text) const
{
    if (!m_object)
        return false;
    const Interface<AtspiEditableText> editable(atspi_accessible_get_editable_text_iface(m_object));
    if (!editable)
        return false;
    ErrorSink error;
    // The temporary UTF-8 array lives until the end of this full expression, so its data stays
    // valid during the call.
    return atspi_editable_text_set_text_contents(editable.get(), text.toUtf8().constData(), error.out());
}

QStringList AccessibleNode::actionNames() const
{
    QStringList names;
    if (!m_object)
        return names;
    const Interface<AtspiAction> action(atspi_accessible_get_action_iface(m_object));
    if (!action)
        return names;
    ErrorSink countError;
    const int count = atspi_action_get_n_actions(action.get(), countError.out());
    for (int i = 0; i < count; ++i) {
        ErrorSink error;
        // A name that cannot be read is still appended, as an empty string. Skipping it would
        // shift later names away from the action indexes that doAction() relies on.
        names.append(takeString(atspi_action_get_action_name(action.get(), i, error.out())));
    }
    return names;
}

bool AccessibleNode::doAction(const QStringList &names) const
{
    // For a null object this list is empty, so the loop never reaches the use of m_object below.
    const QStringList available = actionNames();
    for (int i = 0; i < available.size(); ++i) {
        // The object's own order decides, not the order of `names`. With actions "Press", "Focus"
        // and names "focus", "press", index 0 is done.
        if (!names.contains(available.at(i), Qt::CaseInsensitive))
            continue;
        const Interface<AtspiAction> action(atspi_accessible_get_action_iface(m_object));
        ErrorSink error;
        // Returns after the first match even when the action fails; later matches are not tried.
        return action && atspi_action_do_action(action.get(), i, error.out());
    }
    return false;
}

bool AccessibleNode::selectInParent() const
{
    if (!m_object)
        return false;
    const AccessibleNode parent = this->parent();
    if (parent.isNull())
        return false;
    const Interface<AtspiSelection> selection(atspi_accessible_get_selection_iface(parent.m_object));
    if (!selection)
        return false;
    ErrorSink indexError;
    const int index = atspi_accessible_get_index_in_parent(m_object, indexError.out());
    ErrorSink error;
    // The index is checked first because a negative one names no child to select.
    return index >= 0 && atspi_selection_select_child(selection.get(), index, error.out());
}

namespace {

// Every read is a round trip to the application, so a walk that wants one object
// stops at the first.
void collect(const AccessibleNode &node, const std::function<bool(const AccessibleNode &)> &matches,
             bool showingOnly, bool firstOnly, int depth, QList<AccessibleNode> &found)
{
    // The starting node's children are read at depth 0 and the last ones at depth 64, so objects
    // up to 65 levels down are visited.
    if (depth > maximumDepth)
        return;
    const QList<AccessibleNode> children = node.children();
    for (const AccessibleNode &child : children) {
        // Tested before `matches`, so a child that is not showing is dropped with everything below
        // it, even descendants that report themselves as showing.
        if (showingOnly && !child.isShowing())
            continue;
        if (matches(child)) {
            found.append(child);
            if (firstOnly)
                return;
        }
        // A match is searched as well, so nested matches are all found, each after the ancestor
        // that contains it.
        collect(child, matches, showingOnly, firstOnly, depth + 1, found);
        // A non-empty list is the signal that a deeper call found its object, and it ends the loop
        // at each level on the way up. This needs `found` to be empty when the walk starts.
        if (firstOnly && !found.isEmpty())
            return;
    }
}

} // namespace

QList<AccessibleNode> AccessibleNode::findAll(const std::function<bool(const AccessibleNode &)> &matches,
                                              bool showingOnly) const
{
    QList<AccessibleNode> found;
    collect(*this, matches, showingOnly, false, 0, found);
    return found;
}

// Without a match the result is a null node, whose reads give empty answers, so callers can tell
// by isNull().
AccessibleNode AccessibleNode::findFirst(const std::function<bool(const AccessibleNode &)> &matches,
                                         bool showingOnly) const
{
    QList<AccessibleNode> found;
    collect(*this, matches, showingOnly, true, 0, found);
    return found.isEmpty() ? AccessibleNode() : found.first();
}

QString AccessibleNode::outline(int depth) const
{
    QString lines;
    if (depth > maximumDepth)
        return lines;
    const QList<AccessibleNode> children = this->children();
    for (const AccessibleNode &child : children) {
        if (!child.isShowing())
            continue;
        // The depth also sets the indent, two spaces a level. At depth 1 a role "button" named
        // "Save" with the description "Stores" gives two spaces, then [button] "Save" ("Stores").
        lines += QString(depth * 2, u' ') + u'[' + child.roleName() + u"] \""_s + child.name() + u'"';
        if (const QString description = child.description(); !description.isEmpty())
            lines += u" (\""_s + description + u"\")"_s;
        lines += u'\n' + child.outline(depth + 1);
    }
    return lines;
}
