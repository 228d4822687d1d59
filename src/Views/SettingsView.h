#pragma once

#include "Views/Toolkit/Refreshable.h"

#include <QList>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <optional>

class AppViewModel;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class StyledLabel;

// The settings screen: update state, the backend address, the connection status and
// the app's identity, in one scrolling form. It holds no state of its own; every row
// follows the model's change signals.
class SettingsView : public QWidget, public Refreshable
{
    Q_OBJECT

public:
    explicit SettingsView(AppViewModel *model, QWidget *parent = nullptr);

    // The window's Reload here does what "Reconnect" does.
    QCoro::Task<> refresh() override;

protected:
    void changeEvent(QEvent *event) override;

private:
    void buildUpdatesSection(QFormLayout *form);
    void buildBackendSection(QFormLayout *form);
    void buildStatusSection(QFormLayout *form);
    void buildAboutSection(QFormLayout *form);

    void showUpdateState();
    void showBaseURL(const QString &baseURL);
    void storeBaseURL(const QString &text);
    StyledLabel *makeNote(const QString &objectName, const QString &text) const;
    // Shows or hides the row of `field`; rows that come and go are made hidden with the form.
    void setRowShown(QFormLayout *form, QWidget *field, bool shown);
    void showSaveState();
    void showAddressHints();
    void showTokenState();
    void showStatus();
    void openDownload();
    void alignLabelColumns();
    void orderTabStops();

    QPointer<AppViewModel> m_model;

    QList<QFormLayout *> m_forms;
    QFormLayout *m_updatesForm = nullptr;
    QLabel *m_currentVersionValue = nullptr;
    QLabel *m_latestValue = nullptr;
    QPushButton *m_downloadButton = nullptr;
    StyledLabel *m_upToDateLabel = nullptr;
    StyledLabel *m_checkFailedLabel = nullptr;
    // What the download button opens, taken when the button was last updated.
    std::optional<QUrl> m_downloadTarget;

    QFormLayout *m_backendForm = nullptr;
    QLineEdit *m_baseURLField = nullptr;
    // True while the field shows a change made elsewhere, which is stored already.
    bool m_showingStoredAddress = false;
    QLabel *m_saveErrorLabel = nullptr;
    // Under the field: what the app makes of the typed address, and a one-click fix.
    StyledLabel *m_addressHint = nullptr;
    QPushButton *m_addressFixButton = nullptr;
    QString m_addressFix;
    QLineEdit *m_tokenField = nullptr;
    QPushButton *m_showTokenButton = nullptr;
    QLabel *m_tokenNotice = nullptr;

    QFormLayout *m_statusForm = nullptr;
    QLabel *m_connectionValue = nullptr;
    QLabel *m_detailValue = nullptr;

    QFormLayout *m_aboutForm = nullptr;
};
