/*
 * Walks the accessibility tree of the real main window and checks that whatever needs a name has
 * one and that no text is heard twice without reason. Each data row picks a sidebar place and a
 * backend status, and FakeNetworkManager answers in place of a server. Once the window has
 * settled, collect() flattens the tree into a list of elements linked by parent index, and the
 * checks run over that list. Missing and repeated names are gathered first and reported together
 * after the loop.
 */
#include "FakeNetworkManager.h"
#include "Fixtures.h"
#include "ViewModels/AppViewModel.h"
#include "Views/Components/FeedRow.h"
#include "Views/Components/MetricCard.h"
#include "Views/MainWindow.h"
#include "Views/RootView.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QLabel>
#include <QListWidget>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Nothing is filed under Recent, which is why that screen has to show `No Files yet`. The items
// differ in their optional fields: `meta` is set, absent and empty in turn.
const QByteArray backendDocument
    = R"({"owner_name":"Owner","headline":"Everything is in sync",)"
      R"("metrics":[{"id":"m0","label":"Files","value":"1,284","detail":"total"},)"
      R"({"id":"m1","label":"Storage","value":"61 GB"}],)"
      R"("items":[{"id":"f","section":"Files","title":"report.pdf","subtitle":"Edited today","meta":"10:42",)"
      R"("badge":"New","unread":true},)"
      R"({"id":"s","section":"Shared","title":"Holiday plans","subtitle":"Shared with Maren"},)"
      R"({"id":"b","section":"Storage","title":"Backups","subtitle":"40 GB","meta":""}]})";

// Newer than the 1.0.0 the app reports, so an update is offered.
const QByteArray newerVersion
    = R"({"version":"2.0","notes":"Faster sync","downloadUrl":"https://d.example/2"})";

// One element as a screen reader meets it.
struct Element
{
    QAccessible::Role role;
    QString name;
    // Read after the name.
    QString description;
    // Null for elements with no QObject of their own, such as list rows. qobject_cast accepts
    // that, and described() checks for it.
    QObject *object;
    QString path;
    bool focusable;
    // The element this one is inside, as an index into the same list; -1 for the window.
    qsizetype parent;
};

QString roleName(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::StaticText:
        return u"text"_s;
    case QAccessible::PushButton:
        return u"button"_s;
    case QAccessible::EditableText:
        return u"field"_s;
    case QAccessible::ListItem:
        return u"list row"_s;
    case QAccessible::Grouping:
        return u"group"_s;
    default:
        return u"role %1"_s.arg(role);
    }
}

// Every element on screen below `interface`, depth first; hidden subtrees are left
// out, as a screen reader leaves them out.
void collect(QAccessibleInterface *interface, const QString &path, QList<Element> &into,
             qsizetype parent = -1)
{
    if (!interface || !interface->isValid() || interface->state().invisible)
        return;
    const QString here = path + u'/' + roleName(interface->role());
    // Taken before the append, so it is this element's own position, which its children get as
    // `parent`. A parent's index is therefore smaller than its children's, and following `parent`
    // upwards ends at -1: from a label at 2 in a group at 1 in the window at 0, the steps are 1,
    // 0, -1.
    const qsizetype index = into.size();
    into << Element { interface->role(),
                      interface->text(QAccessible::Name),
                      interface->text(QAccessible::Description),
                      interface->object(),
                      here,
                      bool(interface->state().focusable),
                      parent };
    for (int i = 0; i < interface->childCount(); ++i)
        collect(interface->child(i), here, into, index);
}

QString described(const Element &element)
{
    return element.path + u" ("_s + (element.object ? element.object->objectName() : QString()) + u')';
}

QString strippedMnemonic(QString text)
{
    // `&&` is a literal ampersand, while a single `&` marks the mnemonic. The placeholder keeps
    // the first from being removed with the second: `Save && &Quit` becomes `Save & Quit`.
    return text.replace(u"&&"_s, u"\x01"_s).remove(u'&').replace(u'\x01', u'&');
}

} // namespace

class tst_Accessibility : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void everyScreenNamesWhatItShows_data();
    void everyScreenNamesWhatItShows();

private:
    QTemporaryDir m_settingsDir;
};

void tst_Accessibility::initTestCase()
{
    QVERIFY(m_settingsDir.isValid());
    Fixtures::keepSettingsIn(m_settingsDir);
}

void tst_Accessibility::everyScreenNamesWhatItShows_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("row");
    QTest::addColumn<QStringList>("mustRead");

    // These have to equal the sidebar texts, since the test finds its row by text.
    const QStringList rows {
        u"Dashboard"_s, u"Files"_s, u"Shared"_s, u"Recent"_s, u"Storage"_s, u"Settings"_s
    };
    const QHash<QString, QStringList> online {
        { u"Dashboard"_s, { u"Ostrel"_s, u"Everything is in sync"_s, u"1,284"_s, u"Download"_s } },
        { u"Files"_s, { u"report.pdf"_s } },
        { u"Shared"_s, { u"Holiday plans"_s } },
        { u"Recent"_s, { u"No Files yet"_s } },
        { u"Storage"_s, { u"Backups"_s } },
        { u"Settings"_s,
          { u"Base URL"_s, u"Access token"_s, u"Show the access token"_s, u"Connection: Connected"_s,
            u"Latest: 2.0"_s, u"Download v2.0"_s, u"Check for updates"_s, u"Reset to default"_s,
            u"Reconnect"_s, u"App: Ostrel"_s, u"Version: 1.0.0"_s } },
    };
    const QHash<QString, QStringList> offline {
        { u"Dashboard"_s, { u"Offline — showing sample data. Start the backend to sync."_s } },
        { u"Files"_s, { u"Q2-forecast.xlsx"_s } },
        { u"Shared"_s, { u"Q2-forecast.xlsx"_s } },
        { u"Recent"_s, { u"Q2-forecast.xlsx"_s } },
        { u"Storage"_s, { u"Marketing assets"_s } },
        { u"Settings"_s,
          { u"Connection: Offline (demo)"_s, u"Detail: The Ostrel server returned status 500."_s } },
    };
    for (const QString &row : rows) {
        // Six places with two statuses make twelve rows. For a place missing from a hash, value()
        // gives an empty list, and its row would then run only the general checks.
        QTest::addRow("online, %s", qPrintable(row)) << 200 << row << online.value(row);
        QTest::addRow("offline, %s", qPrintable(row)) << 500 << row << offline.value(row);
    }
}

void tst_Accessibility::everyScreenNamesWhatItShows()
{
    QFETCH(int, status);
    QFETCH(QString, row);
    QFETCH(QStringList, mustRead);

    FakeNetworkManager network;
    // The same document goes with either status, so the status alone separates the online rows
    // from the offline ones. The update feed is set up alike for both.
    network.setRoute(Fixtures::snapshotURL(), FakeAnswer::json(backendDocument, status));
    network.setRoute(Fixtures::feedURL(), FakeAnswer::json(newerVersion));
    AppViewModel model(Fixtures::servicesOn(&network));
    // Set before the window is shown, so that its requests go to the addresses routed above.
    model.settings()->setBaseURL(Fixtures::backendURL().toString());

    std::unique_ptr<MainWindow> window(new MainWindow(&model));
    // The unique_ptr owns the window, and a window that also deleted itself on close would be
    // destroyed twice. Being declared after `model`, it is destroyed first, while the model still
    // exists.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    QSignalSpy checked(&model, &AppViewModel::didCheckUpdatesChanged);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QVERIFY(checked.wait(5000));
    QTRY_VERIFY(!model.isLoading());

    QListWidget *sidebar = window->rootView()->sidebar();
    sidebar->setCurrentItem(sidebar->findItems(row, Qt::MatchExactly).value(0));
    // Queued rebuilds and the lists' delayed layouts.
    Fixtures::processQueuedEvents();

    QList<Element> elements;
    collect(QAccessible::queryAccessibleInterface(window.get()), QString(), elements);

    QStringList names;
    QStringList read;
    QSet<qsizetype> focusInside;
    // Collects each element that has something focusable below it, at any depth. Its own
    // focusability does not count here; the check for repeats asks about that separately.
    for (qsizetype i = 0; i < elements.size(); ++i) {
        if (!elements.at(i).focusable)
            continue;
        for (qsizetype outer = elements.at(i).parent; outer >= 0; outer = elements.at(outer).parent)
            focusInside.insert(outer);
    }

    QStringList unnamed;
    QStringList repeated;
    for (const Element &element : std::as_const(elements)) {
        names << element.name;
        // Joined, so an expected text counts as read whether it is in the name or in the
        // description.
        read << element.name + u' ' + element.description;
        // What takes the focus is announced by its name when it gets it.
        const bool mustBeNamed = element.focusable || element.role == QAccessible::StaticText
            || element.role == QAccessible::PushButton || element.role == QAccessible::EditableText
            || element.role == QAccessible::ListItem || element.role == QAccessible::Grouping
            || qobject_cast<MetricCard *>(element.object) || qobject_cast<FeedRow *>(element.object);
        // A name made only of spaces counts as missing. Such an element skips the checks below,
        // which would end the test at once instead of adding to the list.
        if (mustBeNamed && element.name.trimmed().isEmpty()) {
            unnamed << described(element);
            continue;
        }
        // A text is said once: a box around it says it again only where that gives the
        // focus its context (a button or link, said when focused, with the label inside it;
        // a banner or window whose name is said as the focus moves into it).
        for (qsizetype outer = element.parent; outer >= 0; outer = elements.at(outer).parent) {
            const Element &around = elements.at(outer);
            // Two empty names are not a repeat, hence the isEmpty() test. A `Storage` group
            // holding just a `Storage` label is reported; a `Download` button around its own label
            // is not, because the button is focusable.
            if (!element.name.isEmpty() && around.name == element.name && !around.focusable
                && !focusInside.contains(outer))
                repeated << described(around) + u" around "_s + described(element) + u": "_s + element.name;
        }
        // A text or a button is read as what it shows, perhaps with its row label.
        if (const auto *label = qobject_cast<QLabel *>(element.object);
            label && element.role == QAccessible::StaticText)
            QVERIFY2(element.name.contains(label->text()),
                     qPrintable(element.name + u" / "_s + label->text()));
        // Mnemonic marks are not spoken, so they are stripped before comparing. A button with only
        // an icon has an empty text, which any name contains, so for it only the check for a
        // missing name counts.
        if (const auto *button = qobject_cast<QAbstractButton *>(element.object))
            QVERIFY2(element.name.contains(strippedMnemonic(button->text())), qPrintable(element.name));
    }
    QVERIFY2(unnamed.isEmpty(), qPrintable(u"no name: "_s + unnamed.join(u", "_s)));
    QVERIFY2(repeated.isEmpty(), qPrintable(u"said twice: "_s + repeated.join(u"; "_s)));

    // The sidebar reads as its six places, whatever is on screen.
    for (const QString &place :
         { u"Dashboard"_s, u"Files"_s, u"Shared"_s, u"Recent"_s, u"Storage"_s, u"Settings"_s })
        QVERIFY2(names.contains(place), qPrintable(place));
    // Each text must lie within a single element; pieces spread over several do not match.
    for (const QString &expected : mustRead) {
        const bool found = std::any_of(read.cbegin(), read.cend(),
                                       [&](const QString &text) { return text.contains(expected); });
        QVERIFY2(found, qPrintable(expected + u" not in: "_s + read.join(u" | "_s)));
    }
}

QTEST_MAIN(tst_Accessibility)
#include "tst_accessibility.moc"
