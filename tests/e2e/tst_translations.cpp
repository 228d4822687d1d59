/*
 * Starts the app under a chosen locale and compares the texts its widgets hold with the expected
 * translations. A local HTTP server, new for each data row, answers the snapshot request with 503
 * and offers update 9.9.9, so offline and update texts turn up too. makeApp() points the app's
 * update check at that server, show() picks a sidebar row and returns its screen, and textsOf()
 * collects what that screen says. A translator works only while it is in scope, so it has to be
 * created before the app and outlive it.
 */
#include "App/AppTranslator.h"
#include "App/OstrelApp.h"
#include "Fixtures.h"
#include "Models/AppSection.h"
#include "TestHttpServer.h"
#include "ViewModels/AppViewModel.h"
#include "Views/MainWindow.h"
#include "Views/RootView.h"
#include "Views/SectionView.h"
#include "Views/Toolkit/RefreshAction.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QByteArray snapshotPath = "/api/v1/snapshot";
const QByteArray feedPath = "/apps/ostrel/appcast.json";

// Every text a person can read or hear on `screen`: labels, buttons, group titles and
// accessible names.
QStringList textsOf(const QWidget *screen)
{
    QStringList texts;
    for (const QWidget *widget : screen->findChildren<QWidget *>()) {
        // isVisibleTo() asks whether the widget would show if `screen` did, so this also works
        // before the window is exposed. Plain isVisible() would drop everything then.
        if (!widget->isVisibleTo(screen))
            continue;
        if (const auto *label = qobject_cast<const QLabel *>(widget))
            texts << label->text();
        if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
            texts << button->text();
        if (const auto *group = qobject_cast<const QGroupBox *>(widget))
            texts << group->title();
        // Added for every widget besides its shown text, so one text can come up twice. Callers
        // only look for a text in the list or print it.
        texts << widget->accessibleName();
    }
    texts.removeAll(QString());
    return texts;
}

// Rows come from top to bottom, so comparing the whole list also catches a missing, extra or moved
// row.
QStringList sidebarTexts(MainWindow *window)
{
    QStringList texts;
    const QListWidget *sidebar = window->rootView()->sidebar();
    for (int row = 0; row < sidebar->count(); ++row)
        texts << sidebar->item(row)->text();
    return texts;
}

// The detail is read right after the selection changes, with no event processing between, so the
// switch has to happen within setCurrentRow(). Rows count from 0: 1 is Files, 4 is Storage and 5
// is Settings.
QWidget *show(MainWindow *window, int sidebarRow)
{
    window->rootView()->sidebar()->setCurrentRow(sidebarRow);
    return window->rootView()->currentDetail();
}

} // namespace

// The app in German and French, as a user whose system speaks them sees it, and in
// English wherever a text has no translation.
class tst_Translations : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    // Qt Test runs init() and cleanup() around each data row, not just around each function, so no
    // row sees a server that another row has used.
    void init();
    void cleanup();
    void picksTheLanguage_data();
    void picksTheLanguage();
    void screensSpeakTheLanguage_data();
    void screensSpeakTheLanguage();
    void untranslatedTextsStayEnglish();

private:
    std::unique_ptr<OstrelApp> makeApp();

    QTemporaryDir m_settingsDir;
    std::unique_ptr<TestHttpServer> m_server;
};

void tst_Translations::initTestCase()
{
    QVERIFY(m_settingsDir.isValid());
    Fixtures::keepSettingsIn(m_settingsDir);
}

void tst_Translations::init()
{
    // A backend that fails, so the screens show their offline texts and the error
    // message, and an update feed that offers a newer version.
    m_server = std::make_unique<TestHttpServer>();
    // The settings screen quotes this status in its error text, so the expected strings change
    // with it.
    m_server->setRoute(snapshotPath, ScriptedResponse::json("{}", 503));
    m_server->setRoute(feedPath, ScriptedResponse::json(R"({"version":"9.9.9","notes":"Notes"})"));
    // The backend address reaches the app through the stored settings, while makeApp() passes only
    // the feed's. It is stored again each time because the server is new.
    Fixtures::storeBaseURL(m_server->url().toString());
}

void tst_Translations::cleanup()
{
    // The test function has returned by now and its app is gone, so no window is left using the
    // server.
    m_server.reset();
}

std::unique_ptr<OstrelApp> tst_Translations::makeApp()
{
    AppServices services;
    services.updateFeedURL = m_server->url(QString::fromLatin1(feedPath));
    // Both timeouts stay below the 10 s that screensSpeakTheLanguage() waits, so a stuck request
    // can time out before the test gives up.
    services.snapshotTimeout = 5s;
    services.updateTimeout = 5s;
    services.keyringService.clear();
    return std::make_unique<OstrelApp>(services);
}

void tst_Translations::picksTheLanguage_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("language");

    // The territory must not matter: Switzerland gets the same `de` as Germany. An empty language
    // in the rows below means that the source texts are used as they are.
    QTest::newRow("German, Germany") << QLocale(QLocale::German, QLocale::Germany) << u"de"_s;
    QTest::newRow("German, Switzerland") << QLocale(QLocale::German, QLocale::Switzerland) << u"de"_s;
    QTest::newRow("French, Canada") << QLocale(QLocale::French, QLocale::Canada) << u"fr"_s;
    QTest::newRow("English: the sources") << QLocale(QLocale::English, QLocale::UnitedKingdom) << QString();
    QTest::newRow("Japanese: no translation") << QLocale(QLocale::Japanese, QLocale::Japan) << QString();
    QTest::newRow("C") << QLocale::c() << QString();
}

void tst_Translations::picksTheLanguage()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, language);

    {
        // The inner block ends the translator's life, so the checks after it run with none
        // installed.
        const AppTranslator translator(locale);
        QCOMPARE(translator.language(), language);
        // Qt's own dialogs and messages come in the same language (qt6-translations-l10n).
        QCOMPARE(translator.hasQtTranslation(), !language.isEmpty());
        // This context and text belong to Qt, not to the app, so the answer comes from Qt's own
        // catalogue.
        const QString cancel = QCoreApplication::translate("QPlatformTheme", "Cancel");
        if (language == u"de")
            QCOMPARE(cancel, u"Abbrechen"_s);
        else if (language == u"fr")
            QCOMPARE(cancel, u"Annuler"_s);
        else
            QCOMPARE(cancel, u"Cancel"_s);
    }
    // Gone with the translator.
    QCOMPARE(SectionView::emptyTitle(AppSection::files), u"No Files yet"_s);
    // Both catalogues have to go, so one app text and one Qt text are asked for. A leftover would
    // carry over into the next row.
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), u"Cancel"_s);
}

void tst_Translations::screensSpeakTheLanguage_data()
{
    // For `dashboard`, `emptyFilesSection` and `settings` the lists name texts that must be on the
    // screen, which may show others too. `sidebar` is compared whole and in order.
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QStringList>("sidebar");
    QTest::addColumn<QString>("fileMenu");
    QTest::addColumn<QString>("reload");
    QTest::addColumn<QStringList>("dashboard");
    QTest::addColumn<QStringList>("storageSection");
    QTest::addColumn<QStringList>("emptyFilesSection");
    QTest::addColumn<QStringList>("settings");

    // `v9.9.9` and the 503 come from the answers set in init(). In `v9.9.9 herunterladen` the
    // version stands before the verb, so the translation has to place the number itself.
    QTest::newRow("German")
        << QLocale(QLocale::German, QLocale::Germany)
        << QStringList { u"Übersicht"_s, u"Dateien"_s,  u"Geteilt"_s,
                         u"Zuletzt"_s,   u"Speicher"_s, u"Einstellungen"_s }
        << u"&Datei"_s << u"Neu laden"_s
        << QStringList { u"Offline – Beispieldaten werden angezeigt. Starten Sie das Backend zum "
                         u"Synchronisieren."_s,
                         u"Aktualisierung verfügbar — v9.9.9"_s, u"Herunterladen"_s, u"Speicher"_s }
        << QStringList { u"Speicher"_s }
        << QStringList { u"Noch keine Dateien"_s, u"Neue Dateien erscheinen hier."_s }
        << QStringList { u"Aktualisierungen"_s,
                         u"Aktuelle Version"_s,
                         u"Nach Aktualisierungen suchen"_s,
                         u"v9.9.9 herunterladen"_s,
                         u"Basis-URL"_s,
                         u"Auf Standard zurücksetzen"_s,
                         u"Neu verbinden"_s,
                         u"Verbindung"_s,
                         u"Offline (Demo)"_s,
                         u"Der Ostrel-Server hat den Status 503 gemeldet."_s,
                         u"Über"_s,
                         u"Verbindung: Offline (Demo)"_s };
    QTest::newRow("French")
        << QLocale(QLocale::French, QLocale::France)
        << QStringList { u"Tableau de bord"_s, u"Fichiers"_s, u"Partagés"_s,
                         u"Récents"_s,         u"Stockage"_s, u"Paramètres"_s }
        << u"&Fichier"_s << u"Recharger"_s
        << QStringList { u"Hors ligne — données d’exemple affichées. Démarrez le serveur pour "
                         u"synchroniser."_s,
                         u"Mise à jour disponible — v9.9.9"_s, u"Télécharger"_s, u"Stockage"_s }
        << QStringList { u"Stockage"_s }
        << QStringList { u"Aucun fichier pour l’instant"_s, u"Les nouveaux fichiers apparaîtront ici."_s }
        << QStringList { u"Mises à jour"_s,
                         u"Version actuelle"_s,
                         u"Rechercher des mises à jour"_s,
                         u"Télécharger la v9.9.9"_s,
                         u"URL de base"_s,
                         u"Se reconnecter"_s,
                         u"Hors ligne (démo)"_s,
                         u"Le serveur Ostrel a renvoyé le statut 503."_s,
                         u"À propos"_s,
                         u"Connexion\u00a0: Hors ligne (démo)"_s };
}

void tst_Translations::screensSpeakTheLanguage()
{
    QFETCH(QLocale, locale);
    QFETCH(QStringList, sidebar);
    QFETCH(QString, fileMenu);
    QFETCH(QString, reload);
    QFETCH(QStringList, dashboard);
    QFETCH(QStringList, storageSection);
    QFETCH(QStringList, emptyFilesSection);
    QFETCH(QStringList, settings);

    // As main() does it: the translator first, then the app and its windows.
    const AppTranslator translator(locale);
    QVERIFY(!translator.language().isEmpty());
    // Built after the translator and therefore destroyed before it, so the windows are gone by the
    // time the translation is.
    const auto app = makeApp();

    // A section screen before anything is loaded: the empty state.
    MainWindow *window = app->openWindow();
    // Nothing has waited for events yet, so no answer from the server has been handled and Files
    // is still empty. Below the wait, this check would no longer meet the empty state.
    QWidget *files = show(window, 1);
    QCOMPARE(files->windowTitle(), sidebar.at(1));
    for (const QString &text : emptyFilesSection)
        QVERIFY2(textsOf(files).contains(text), qPrintable(text + u" in "_s + textsOf(files).join(u" | ")));

    QVERIFY(QTest::qWaitForWindowExposed(window));
    // The snapshot and the update check are separate requests, and the texts below need both
    // results: the offline banner and the offered version.
    QTRY_VERIFY_WITH_TIMEOUT(app->model()->isOffline() && app->model()->update().has_value(), 10000);

    QCOMPARE(sidebarTexts(window), sidebar);
    // The menu text keeps its `&`, so the mnemonic letter is checked as well.
    QCOMPARE(window->menuBar()->actions().value(0)->text(), fileMenu);
    QCOMPARE(window->reloadAction()->text(), reload);

    QWidget *overview = show(window, 0);
    // The dashboard has no title of its own: the window shows the app's name.
    QCOMPARE(window->windowTitle(), u"Ostrel"_s);
    for (const QString &text : dashboard)
        QVERIFY2(textsOf(overview).contains(text),
                 qPrintable(text + u" in "_s + textsOf(overview).join(u" | ")));

    QWidget *storage = show(window, 4);
    QCOMPARE(storage->windowTitle(), storageSection.first());
    // For German this reads `Speicher — Ostrel`: section title, em dash, app name.
    QCOMPARE(window->windowTitle(), storageSection.first() + QString::fromUtf8(" \u2014 Ostrel"));

    QWidget *settingsScreen = show(window, 5);
    QCOMPARE(settingsScreen->windowTitle(), sidebar.at(5));
    for (const QString &text : settings)
        QVERIFY2(textsOf(settingsScreen).contains(text),
                 qPrintable(text + u" in "_s + textsOf(settingsScreen).join(u" | ")));
}

void tst_Translations::untranslatedTextsStayEnglish()
{
    // A text added to the sources after the last translation, as from another branch.
    {
        const AppTranslator german(QLocale(QLocale::German, QLocale::Germany));
        QCOMPARE(german.language(), u"de"_s);
        // Shows that the German catalogue is in use, so the English answer below can only mean
        // that this one text is missing from it.
        QCOMPARE(SectionView::emptyTitle(AppSection::storage), u"Noch keine Buckets"_s);
        QCOMPARE(QCoreApplication::translate("SettingsView", "A text no translator has seen yet"),
                 u"A text no translator has seen yet"_s);
    }

    // A language the app has no translation for: every screen stays in English.
    const AppTranslator japanese(QLocale(QLocale::Japanese, QLocale::Japan));
    const auto app = makeApp();
    MainWindow *window = app->openWindow();
    QCOMPARE(
        sidebarTexts(window),
        (QStringList { u"Dashboard"_s, u"Files"_s, u"Shared"_s, u"Recent"_s, u"Storage"_s, u"Settings"_s }));
    QCOMPARE(window->menuBar()->actions().value(0)->text(), u"&File"_s);
    QWidget *storage = show(window, 4);
    // No events have been waited for here either, so the section is still in its empty state.
    QVERIFY(textsOf(storage).contains(u"No Buckets yet"_s));
    QVERIFY(textsOf(storage).contains(u"New buckets will appear here."_s));
    QWidget *settingsScreen = show(window, 5);
    QVERIFY(textsOf(settingsScreen).contains(u"Reconnect"_s));
    // Still the state before any answer. Once the 503 is handled the connection reads as offline,
    // so a wait added above would break this check.
    QVERIFY(textsOf(settingsScreen).contains(u"Connection: Connected"_s));
}

QTEST_MAIN(tst_Translations)
#include "tst_translations.moc"
