#include "SettingsView.h"

#include "Services/AccessTokenStore.h"
#include "Services/AppIdentity.h"
#include "Services/AppSettings.h"
#include "Services/BaseAddress.h"
#include "ViewModels/AppViewModel.h"
#include "Views/ScreenReload.h"
#include "Views/Toolkit/FocusWash.h"
#include "Views/Toolkit/StyledLabel.h"
#include "Views/Toolkit/UrlOpener.h"

#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int maximumFormWidth = 720;

// Values are shown exactly as held: plain text, so an address or a message that
// happens to contain markup is not rendered as rich text.
QLabel *makeValueLabel(const QString &objectName)
{
    auto *label = new QLabel;
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A value wraps at the form's edge rather than pushing the form wider than the
    // window (large fonts, a narrow window, a long version or message).
    label->setWordWrap(true);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return label;
}

// A screen reader reads the value with its row label, as a person sees them side by side.
void setValue(QLabel *label, const QString &rowLabel, const QString &value)
{
    label->setText(value);
    //: What a screen reader says for a settings row: %1 is the row's label, %2 its value.
    label->setAccessibleName(SettingsView::tr("%1: %2").arg(rowLabel, value));
}

QPushButton *makeButton(const QString &objectName, const QString &title)
{
    auto *button = new QPushButton(title);
    button->setObjectName(objectName);
    button->setAutoDefault(false);
    return button;
}

// A mnemonic marker in data (a version such as "2&3") must show as itself.
QString escapedForButton(QString text)
{
    return text.replace(u'&', u"&&"_s);
}

QFormLayout *addSection(QVBoxLayout *column, const QString &objectName, const QString &title)
{
    auto *group = new QGroupBox(title);
    group->setObjectName(objectName);
    auto *form = new QFormLayout(group);
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    // Side by side while they fit; a label goes above its field when they do not.
    form->setRowWrapPolicy(QFormLayout::WrapLongRows);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The standard controls' own focus marks are faint; the row with the focus is marked
    // as a focused list row is.
    new FocusWash(group);
    column->addWidget(group);
    return form;
}

} // namespace

SettingsView::SettingsView(AppViewModel *model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(u"settingsView"_s);
    setWindowTitle(tr("Settings"));

    // A form reads best at a moderate width: the sections keep to a column that is
    // centred in a wide window and shrinks with a narrow one.
    auto *form = new QWidget;
    form->setObjectName(u"settingsForm"_s);
    form->setMaximumWidth(maximumFormWidth);
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    buildUpdatesSection(addSection(column, u"updatesSection"_s, tr("Updates")));
    buildBackendSection(addSection(column, u"backendSection"_s, tr("Backend")));
    buildStatusSection(addSection(column, u"statusSection"_s, tr("Status")));
    buildAboutSection(addSection(column, u"aboutSection"_s, tr("About")));
    column->addStretch(1);
    m_forms = { m_updatesForm, m_backendForm, m_statusForm, m_aboutForm };
    alignLabelColumns();
    orderTabStops();

    auto *content = new QWidget;
    content->setObjectName(u"settingsContent"_s);
    auto *centred = new QHBoxLayout(content);
    centred->addStretch(0);
    centred->addWidget(form, 1);
    centred->addStretch(0);

    auto *scroll = new QScrollArea;
    scroll->setObjectName(u"settingsScrollArea"_s);
    // The area takes the focus to scroll, and a screen reader then names the screen.
    scroll->setAccessibleName(tr("Settings"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The form wraps to the width it gets: it scrolls down, never sideways.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);

    connect(m_model, &AppViewModel::updateChanged, this, &SettingsView::showUpdateState);
    connect(m_model, &AppViewModel::didCheckUpdatesChanged, this, &SettingsView::showUpdateState);
    connect(m_model, &AppViewModel::didUpdateCheckFailChanged, this, &SettingsView::showUpdateState);
    connect(m_model->settings(), &AppSettings::baseURLChanged, this, &SettingsView::showBaseURL);
    connect(m_model, &AppViewModel::isOfflineChanged, this, &SettingsView::showStatus);
    connect(m_model, &AppViewModel::errorMessageChanged, this, &SettingsView::showStatus);
    connect(m_model, &AppViewModel::dataTimeChanged, this, &SettingsView::showStatus);
    connect(m_model, &AppViewModel::sourceErrorChanged, this, &SettingsView::showStatus);
    connect(m_model, &AppViewModel::lastUpdatedChanged, this, &SettingsView::showStatus);
}

QCoro::Task<> SettingsView::refresh()
{
    return ScreenReload::loadModel(m_model);
}

void SettingsView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        alignLabelColumns();
}

void SettingsView::buildUpdatesSection(QFormLayout *form)
{
    m_updatesForm = form;
    m_currentVersionValue = makeValueLabel(u"currentVersionValue"_s);
    form->addRow(tr("Current version"), m_currentVersionValue);

    // Every row that comes and goes has its place from the start, hidden until it applies,
    // so a button that keeps its place keeps the focus.
    m_latestValue = makeValueLabel(u"latestValue"_s);
    form->addRow(tr("Latest"), m_latestValue);
    m_downloadButton = makeButton(u"downloadButton"_s, QString());
    connect(m_downloadButton, &QPushButton::clicked, this, &SettingsView::openDownload);
    form->addRow(QString(), m_downloadButton);
    m_upToDateLabel = makeNote(u"upToDateLabel"_s, tr("You're up to date."));
    form->addRow(m_upToDateLabel);
    m_checkFailedLabel = makeNote(u"updateCheckFailedLabel"_s, tr("Could not check for updates."));
    form->addRow(m_checkFailedLabel);
    for (QWidget *row :
         { static_cast<QWidget *>(m_latestValue), static_cast<QWidget *>(m_downloadButton),
           static_cast<QWidget *>(m_upToDateLabel), static_cast<QWidget *>(m_checkFailedLabel) })
        form->setRowVisible(row, false);

    QPushButton *check = makeButton(u"checkForUpdatesButton"_s, tr("Check for updates"));
    // Not awaited here: the check runs to its end even when this screen is gone, and
    // the rows above follow the model's signals.
    connect(check, &QPushButton::clicked, m_model, [model = m_model] { model->checkForUpdates(); });
    form->addRow(QString(), check);

    showUpdateState();
}

void SettingsView::buildBackendSection(QFormLayout *form)
{
    m_backendForm = form;
    m_baseURLField = new QLineEdit;
    m_baseURLField->setObjectName(u"baseURLField"_s);
    m_baseURLField->setAccessibleName(tr("Base URL"));
    m_baseURLField->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase
                                        | Qt::ImhNoPredictiveText);
    m_baseURLField->setText(m_model->settings()->baseURL());
    // Whatever changes the text is stored at once, exactly as shown: typing, paste, undo,
    // drag and drop, an input method, or an assistive tool setting it through the
    // accessibility interface (which edits without a "textEdited"). Editing alone never
    // reconnects; Return does, as a form's default action.
    connect(m_baseURLField, &QLineEdit::textChanged, this, &SettingsView::storeBaseURL);
    connect(m_baseURLField, &QLineEdit::returnPressed, m_model, [model = m_model] { model->load(); });
    form->addRow(tr("Base URL"), m_baseURLField);

    // Under the field: what the app makes of the typed address (the words wrap, the
    // address with them), a one-click fix under them (a short button fits however narrow
    // the form is), and whether the address could be saved.
    m_addressHint = makeNote(u"addressHintLabel"_s, QString());
    m_addressHint->setWordWrap(true);
    m_addressHint->setTextFormat(Qt::PlainText);
    m_addressHint->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    form->addRow(QString(), m_addressHint);
    m_addressFixButton = makeButton(u"addressFixButton"_s, tr("Use This Address"));
    connect(m_addressFixButton, &QPushButton::clicked, this,
            [this] { m_baseURLField->setText(m_addressFix); });
    form->addRow(QString(), m_addressFixButton);
    m_saveErrorLabel = new QLabel(tr("This address could not be saved. It is used until Ostrel quits."));
    m_saveErrorLabel->setObjectName(u"saveErrorLabel"_s);
    m_saveErrorLabel->setWordWrap(true);
    m_saveErrorLabel->setAccessibleName(m_saveErrorLabel->text());
    form->addRow(QString(), m_saveErrorLabel);
    for (QWidget *row : { static_cast<QWidget *>(m_addressHint), static_cast<QWidget *>(m_addressFixButton),
                          static_cast<QWidget *>(m_saveErrorLabel) })
        form->setRowVisible(row, false);
    connect(m_model->settings(), &AppSettings::didSaveFailChanged, this, &SettingsView::showSaveState);
    showSaveState();
    connect(m_model->settings(), &AppSettings::baseURLChanged, this, &SettingsView::showAddressHints);
    showAddressHints();

    // The token is a secret: dots unless the person asks to see it, never in a tooltip,
    // and saved in the keyring only (AccessTokenStore).
    auto *tokenRow = new QWidget;
    tokenRow->setObjectName(u"accessTokenRow"_s);
    auto *tokenLayout = new QHBoxLayout(tokenRow);
    tokenLayout->setContentsMargins(0, 0, 0, 0);
    m_tokenField = new QLineEdit;
    m_tokenField->setObjectName(u"accessTokenField"_s);
    m_tokenField->setAccessibleName(tr("Access token"));
    m_tokenField->setEchoMode(QLineEdit::Password);
    m_tokenField->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    m_tokenField->setText(QString::fromUtf8(m_model->accessTokens()->token()));
    m_showTokenButton = makeButton(u"showAccessTokenButton"_s, tr("Show"));
    m_showTokenButton->setCheckable(true);
    m_showTokenButton->setAccessibleName(tr("Show the access token"));
    connect(m_showTokenButton, &QPushButton::toggled, this, [this](bool shown) {
        m_tokenField->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
        m_showTokenButton->setText(shown ? tr("Hide") : tr("Show"));
    });
    tokenLayout->addWidget(m_tokenField, 1);
    tokenLayout->addWidget(m_showTokenButton);
    connect(
        m_tokenField, &QLineEdit::textEdited, m_model->accessTokens(),
        [tokens = m_model->accessTokens()](const QString &text) {
            tokens->setToken(text.trimmed().toUtf8());
        });
    connect(m_tokenField, &QLineEdit::returnPressed, m_model, [model = m_model] { model->load(); });
    // A token read from the keyring after the screen was built.
    connect(m_model->accessTokens(), &AccessTokenStore::tokenChanged, this, [this] {
        const QString stored = QString::fromUtf8(m_model->accessTokens()->token());
        if (m_tokenField->text().trimmed() != stored)
            m_tokenField->setText(stored);
    });
    form->addRow(tr("Access token"), tokenRow);
    m_tokenNotice = new QLabel(tr("The access token cannot be saved: no keyring is running."));
    m_tokenNotice->setObjectName(u"accessTokenNotice"_s);
    m_tokenNotice->setWordWrap(true);
    m_tokenNotice->setAccessibleName(m_tokenNotice->text());
    form->addRow(QString(), m_tokenNotice);
    form->setRowVisible(m_tokenNotice, false);
    connect(m_model->accessTokens(), &AccessTokenStore::isKeptForThisRunOnlyChanged, this,
            &SettingsView::showTokenState);
    showTokenState();

    QPushButton *reset = makeButton(u"resetButton"_s, tr("Reset to default"));
    connect(reset, &QPushButton::clicked, m_model->settings(),
            [settings = m_model->settings()] { settings->setBaseURL(AppSettings::defaultBaseURL()); });
    form->addRow(QString(), reset);

    QPushButton *reconnect = makeButton(u"reconnectButton"_s, tr("Reconnect"));
    connect(reconnect, &QPushButton::clicked, m_model, [model = m_model] { model->load(); });
    form->addRow(QString(), reconnect);
}

void SettingsView::buildStatusSection(QFormLayout *form)
{
    m_statusForm = form;
    m_connectionValue = makeValueLabel(u"connectionValue"_s);
    form->addRow(tr("Connection"), m_connectionValue);
    // Offline, why the load failed; online, what the backend says of its data's age.
    m_detailValue = makeValueLabel(u"detailValue"_s);
    m_detailValue->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    form->addRow(tr("Detail"), m_detailValue);
    form->setRowVisible(m_detailValue, false);
    showStatus();
}

void SettingsView::buildAboutSection(QFormLayout *form)
{
    m_aboutForm = form;
    QLabel *app = makeValueLabel(u"appValue"_s);
    setValue(app, tr("App"), AppIdentity::name());
    form->addRow(tr("App"), app);

    // The about box states the release it describes; the running build's version is
    // the one under "Updates".
    QLabel *version = makeValueLabel(u"versionValue"_s);
    setValue(version, tr("Version"), u"1.0.0"_s);
    form->addRow(tr("Version"), version);
}

void SettingsView::showUpdateState()
{
    setValue(m_currentVersionValue, tr("Current version"), m_model->currentVersion());

    const std::optional<AppUpdate> &update = m_model->update();
    const bool showsUpToDate = !update && m_model->didCheckUpdates();

    if (update)
        setValue(m_latestValue, tr("Latest"), update->version);
    setRowShown(m_updatesForm, m_latestValue, update.has_value());

    m_downloadTarget = update ? update->downloadTarget() : std::nullopt;
    if (m_downloadTarget) {
        //: The download button; %1 is the new version number, e.g. 1.2.0.
        const QString title = tr("Download v%1").arg(update->version);
        m_downloadButton->setText(escapedForButton(title));
        m_downloadButton->setAccessibleName(title);
    }
    setRowShown(m_updatesForm, m_downloadButton, m_downloadTarget.has_value());

    // A failed check found nothing either, but it is not "up to date".
    const bool checkFailed = showsUpToDate && m_model->didUpdateCheckFail();
    setRowShown(m_updatesForm, m_upToDateLabel, showsUpToDate && !checkFailed);
    setRowShown(m_updatesForm, m_checkFailedLabel, checkFailed);
    // Why, for whoever wants to know, without crowding the form.
    const QString reason = checkFailed ? m_model->updateCheckError().value_or(QString()) : QString();
    m_checkFailedLabel->setToolTip(reason);
    m_checkFailedLabel->setAccessibleDescription(reason);
}

StyledLabel *SettingsView::makeNote(const QString &objectName, const QString &text) const
{
    auto *note = new StyledLabel(text, TextStyle::body, std::nullopt, StyledLabel::Foreground::secondary);
    note->setObjectName(objectName);
    note->setAccessibleName(text);
    return note;
}

void SettingsView::setRowShown(QFormLayout *form, QWidget *field, bool shown)
{
    int row = -1;
    QFormLayout::ItemRole role;
    form->getWidgetPosition(field, &row, &role);
    if (row < 0 || form->isRowVisible(row) == shown)
        return;
    form->setRowVisible(row, shown);
    // A label that came or went may change the label column's width, and a control the
    // order of Tab.
    alignLabelColumns();
    orderTabStops();
}

void SettingsView::showBaseURL(const QString &baseURL)
{
    // The field's own edits come back here unchanged; only a change made elsewhere
    // replaces the text. That text is stored already, so it is not stored again, and
    // the cursor stays where it was (as far as the new text reaches).
    if (m_baseURLField->text() == baseURL)
        return;
    const int cursor = m_baseURLField->cursorPosition();
    m_showingStoredAddress = true;
    m_baseURLField->setText(baseURL);
    m_showingStoredAddress = false;
    m_baseURLField->setCursorPosition(qMin(cursor, int(baseURL.size())));
}

void SettingsView::storeBaseURL(const QString &text)
{
    if (!m_showingStoredAddress)
        m_model->settings()->setBaseURL(text);
}

void SettingsView::showSaveState()
{
    // The field keeps what was typed and the app uses it until it quits; only the
    // next start would not know it.
    setRowShown(m_backendForm, m_saveErrorLabel, m_model->settings()->didSaveFail());
}

void SettingsView::showTokenState()
{
    setRowShown(m_backendForm, m_tokenNotice, m_model->accessTokens()->isKeptForThisRunOnly());
}

void SettingsView::showAddressHints()
{
    const QString typed = m_model->settings()->baseURL();
    const std::optional<QString> fix = BaseAddress::withScheme(typed);
    QString hint;
    if (fix)
        //: Under the address field; %1 is the typed address with http:// in front.
        hint = tr("Did you mean %1? Server addresses start with http:// or https://.").arg(*fix);
    else if (const auto base = BaseAddress::baseOfSnapshotAddress(typed))
        //: Under the address field when a snapshot's full address was pasted; %1 is the base used.
        hint = tr("This is the snapshot’s own address; its server’s base %1 is used.").arg(*base);
    else if (m_model->settings()->isForThisRunOnly())
        hint = tr("Used for this run only (--base-url); not saved.");

    if (!hint.isEmpty()) {
        m_addressHint->setText(hint);
        m_addressHint->setAccessibleName(hint);
    }
    setRowShown(m_backendForm, m_addressHint, !hint.isEmpty());

    if (fix) {
        m_addressFix = *fix;
        //: What a screen reader says for the fix button; %1 is the address it puts in the field.
        m_addressFixButton->setAccessibleName(tr("Use %1").arg(*fix));
    }
    setRowShown(m_backendForm, m_addressFixButton, fix.has_value());
}

void SettingsView::showStatus()
{
    setValue(m_connectionValue, tr("Connection"),
             m_model->isOffline() ? tr("Offline (demo)") : tr("Connected"));

    const std::optional<QString> message
        = m_model->isOffline() ? m_model->errorMessage() : m_model->serverDataNote();
    if (message)
        setValue(m_detailValue, tr("Detail"), *message);
    setRowShown(m_statusForm, m_detailValue, message.has_value());
}

void SettingsView::openDownload()
{
    if (m_downloadTarget)
        UrlOpener::open(*m_downloadTarget);
}

void SettingsView::orderTabStops()
{
    // Rows come and go (the download button, the address fix, the detail): Tab goes down
    // the screen as it reads, not in the order the controls were made.
    if (m_forms.contains(nullptr))
        return;
    QList<QWidget *> stops;
    const auto addStops = [&stops](QWidget *widget) {
        if (widget->focusPolicy() & Qt::TabFocus)
            stops << widget;
        for (QWidget *inner : widget->findChildren<QWidget *>())
            if (inner->focusPolicy() & Qt::TabFocus)
                stops << inner;
    };
    for (QFormLayout *form : std::as_const(m_forms)) {
        for (int row = 0; row < form->rowCount(); ++row) {
            for (const auto role :
                 { QFormLayout::LabelRole, QFormLayout::FieldRole, QFormLayout::SpanningRole })
                if (QLayoutItem *item = form->itemAt(row, role); item && item->widget())
                    addStops(item->widget());
        }
    }
    for (qsizetype i = 1; i < stops.size(); ++i)
        QWidget::setTabOrder(stops.at(i - 1), stops.at(i));
}

void SettingsView::alignLabelColumns()
{
    // Each section is a form of its own; one label width for all of them lines their
    // values up down the whole screen.
    QList<QWidget *> labels;
    int width = 0;
    for (QFormLayout *form : std::as_const(m_forms)) {
        if (!form)
            continue;
        for (int row = 0; row < form->rowCount(); ++row) {
            if (!form->isRowVisible(row))
                continue;
            QLayoutItem *item = form->itemAt(row, QFormLayout::LabelRole);
            if (QWidget *label = item ? item->widget() : nullptr) {
                label->setMinimumWidth(0);
                width = qMax(width, label->sizeHint().width());
                labels << label;
            }
        }
    }
    for (QWidget *label : std::as_const(labels))
        label->setMinimumWidth(width);
}
