/*
 * Shows the shortcuts found in a menu bar as a two-column table. The constructor fills the table
 * once from rows(), so menu changes made later don't appear in an open dialog. rows() walks the
 * bar's menus, makes one row of each action that has shortcuts, and tidies the names with
 * withoutMnemonic().
 */
#include "ShortcutsDialog.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QString withoutMnemonic(QString text)
{
    // "&File" reads "File"; a literal "&&" stays one ampersand.
    text.replace(u"&&"_s, u"\x01"_s);
    // Doubled ampersands must already be parked as \x01 here, or they would vanish too: "Save &&
    // &Quit" ends as "Save & Quit".
    text.remove(u'&');
    text.replace(u"\x01"_s, u"&"_s);
    return text;
}

} // namespace

ShortcutsDialog::ShortcutsDialog(const QMenuBar *menus, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(u"shortcutsDialog"_s);
    setWindowTitle(tr("Keyboard Shortcuts"));

    auto *list = new QTreeWidget;
    list->setObjectName(u"shortcutsList"_s);
    list->setAccessibleName(tr("Keyboard Shortcuts"));
    list->setRootIsDecorated(false);
    list->setHeaderLabels({ tr("Command"), tr("Keys") });
    list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    for (const auto &[command, keys] : rows(menus))
        new QTreeWidgetItem(list, { command, keys });

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    // Close has the reject role, so its click arrives as rejected.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(list);
    layout->addWidget(buttons);
    resize(440, 420);
}

QList<QPair<QString, QString>> ShortcutsDialog::rows(const QMenuBar *menus)
{
    QList<QPair<QString, QString>> result;
    if (!menus)
        return result;
    for (const QAction *menuAction : menus->actions()) {
        const QMenu *menu = menuAction->menu();
        // An entry placed straight on the bar has no menu to walk.
        if (!menu)
            continue;
        for (const QAction *action : menu->actions()) {
            if (action->isSeparator() || action->shortcuts().isEmpty())
                continue;
            QStringList keys;
            for (const QKeySequence &sequence : action->shortcuts())
                keys << sequence.toString(QKeySequence::NativeText);
            // One arg() call fills both places, so a "%2" inside a menu name isn't taken for a
            // placeholder.
            result.append({ tr("%1: %2", "menu, then command")
                                .arg(withoutMnemonic(menuAction->text()), withoutMnemonic(action->text())),
                            keys.join(u", "_s) });
        }
    }
    return result;
}
