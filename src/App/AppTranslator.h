#pragma once

#include <QLocale>
#include <QObject>
#include <QString>
#include <QTranslator>

// The app's own texts and Qt's (dialogs, network errors) in the first of the user's
// languages that the app has a translation for, for as long as this object lives.
// English is the language of the sources: a user who puts it first gets no translation.
// Create it after the application object and before the first window.
class AppTranslator : public QObject
{
    Q_OBJECT

public:
    explicit AppTranslator(const QLocale &locale, QObject *parent = nullptr);
    ~AppTranslator() override;
    AppTranslator(const AppTranslator &) = delete;
    AppTranslator &operator=(const AppTranslator &) = delete;

    // The language code picked ("de", "fr"), or empty when the app stays in English.
    QString language() const;
    // Whether Qt's own translation for that language was found and installed.
    bool hasQtTranslation() const;

private:
    QTranslator m_app;
    QTranslator m_qt;
    QString m_language;
    bool m_appInstalled = false;
    bool m_qtInstalled = false;
};
