#include "ConnectionStatusButton.h"

#include "ViewModels/AppViewModel.h"
#include "Views/Toolkit/Colors.h"
#include "Views/Toolkit/RoundedBackground.h"
#include "Views/Toolkit/Symbols.h"

#include <QAccessible>
#include <QEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QPainter>

using namespace Qt::StringLiterals;

ConnectionStatusButton::ConnectionStatusButton(AppViewModel *model, QWidget *parent)
    : QToolButton(parent)
    , m_model(model)
{
    setObjectName(u"connectionStatus"_s);
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Reached with Tab like any other control, not only with the mouse.
    setFocusPolicy(Qt::StrongFocus);
    if (m_model) {
        connect(m_model, &AppViewModel::isFetchingChanged, this, &ConnectionStatusButton::showState);
        connect(m_model, &AppViewModel::isCheckingForUpdatesChanged, this,
                &ConnectionStatusButton::showState);
        connect(m_model, &AppViewModel::dataTimeChanged, this, &ConnectionStatusButton::showState);
        connect(m_model, &AppViewModel::sourceErrorChanged, this, &ConnectionStatusButton::showState);
        connect(m_model, &AppViewModel::isOfflineChanged, this, &ConnectionStatusButton::showState);
        connect(m_model, &AppViewModel::errorMessageChanged, this, &ConnectionStatusButton::showState);
        connect(m_model, &AppViewModel::lastUpdatedChanged, this, &ConnectionStatusButton::showState);
    }
    showState();
}

bool ConnectionStatusButton::showsOffline() const
{
    return m_showsOffline;
}

void ConnectionStatusButton::showState()
{
    const bool fetching = !m_model || m_model->isFetching();
    const bool offline = !fetching && m_model->isOffline();
    // Nothing has been loaded yet: the window's first load is about to start.
    const bool connected = !fetching && !offline && m_model->lastUpdated();
    const std::optional<QString> dataNote = connected ? m_model->serverDataNote() : std::nullopt;

    QString text = tr("Connecting…");
    if (offline) {
        text = tr("Offline (demo)");
    } else if (connected && m_model->dataTime() && dataNote) {
        //: The toolbar status when the server's data is older than the fetch; %1 e.g. 10:05.
        text = tr("Data from %1").arg(AppViewModel::shortTime(*m_model->dataTime()));
    } else if (connected) {
        //: The toolbar status; %1 is when the data was fetched, e.g. 10:13.
        text = tr("Updated %1").arg(AppViewModel::shortTime(*m_model->lastUpdated()));
    }

    QStringList details;
    if (m_model) {
        if (connected)
            details << tr("Connected");
        if (offline && m_model->errorMessage())
            details << *m_model->errorMessage();
        if (dataNote)
            details << *dataNote;
        if (const auto &updated = m_model->lastUpdated())
            details << tr("Updated at %1").arg(QLocale().toString(updated->time(), QLocale::ShortFormat));
        // Its own quiet state: the snapshot's outcome above stands while it runs.
        if (!fetching && m_model->isCheckingForUpdates())
            details << tr("Checking for updates…");
    }
    const QString description = details.join(u'\n');

    const bool changed = text != this->text() || description != toolTip();
    setText(text);
    setToolTip(description);
    setAccessibleName(tr("Connection: %1").arg(text));
    setAccessibleDescription(description);
    if (offline)
        setIcon(Symbols::icon(u"wifi.slash"_s, Colors::primary(palette())));
    else if (dataNote)
        setIcon(Symbols::icon(u"clock"_s, Colors::primary(palette())));
    else
        setIcon(QIcon());
    if (m_showsOffline != offline) {
        m_showsOffline = offline;
        update();
    }
    if (changed) {
        // A screen reader hears the change without moving to the button.
        QAccessibleEvent event(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
}

void ConnectionStatusButton::paintEvent(QPaintEvent *event)
{
    if (m_showsOffline) {
        QPainter painter(this);
        RoundedBackground::paintRoundedRect(
            &painter, rect(), cornerRadius,
            Colors::withOpacity(Colors::systemYellow(palette()), offlineBackgroundOpacity));
    }
    QToolButton::paintEvent(event);
}

void ConnectionStatusButton::keyPressEvent(QKeyEvent *event)
{
    // Return and Enter activate it too, as they do a focused push button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        animateClick();
        return;
    }
    QToolButton::keyPressEvent(event);
}

void ConnectionStatusButton::changeEvent(QEvent *event)
{
    QToolButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        showState();
}
