#include "AppTranslator.h"

#include <QCoreApplication>
#include <QLibraryInfo>

using namespace Qt::StringLiterals;

AppTranslator::AppTranslator(const QLocale &locale, QObject *parent)
    : QObject(parent)
{
    // uiLanguages() follows LANGUAGE, then LC_ALL, LC_MESSAGES and LANG, most wanted first.
    // Only the language counts: ostrel_de serves de-DE, de-AT and de-CH alike.
    const QStringList wanted = locale.uiLanguages();
    for (const QString &tag : wanted) {
        const QLocale::Language language = QLocale(tag).language();
        if (language == QLocale::English || language == QLocale::C)
            break;
        const QString code = QLocale::languageToCode(language);
        if (m_app.load(u":/i18n/ostrel_"_s + code)) {
            m_language = code;
            break;
        }
    }
    if (m_language.isEmpty())
        return;
    m_appInstalled = QCoreApplication::installTranslator(&m_app);
    // Qt's texts in the same language only, so that no screen mixes two languages.
    if (m_qt.load(u"qtbase_"_s + m_language, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        m_qtInstalled = QCoreApplication::installTranslator(&m_qt);
}

AppTranslator::~AppTranslator()
{
    if (m_qtInstalled)
        QCoreApplication::removeTranslator(&m_qt);
    if (m_appInstalled)
        QCoreApplication::removeTranslator(&m_app);
}

QString AppTranslator::language() const
{
    return m_language;
}

bool AppTranslator::hasQtTranslation() const
{
    return m_qtInstalled;
}
