#include "App/AppTranslator.h"
#include "App/OstrelApp.h"
#include "Services/AppIdentity.h"
#include "Services/AppSettings.h"
#include "ViewModels/AppViewModel.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QLocale>

#include <cstdio>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    // Before anything reads the preferences or shows the name.
    AppIdentity::apply();
    // Before any widget, so that every text is built in the user's language.
    const AppTranslator translator(QLocale::system());

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QCoreApplication::translate("main", "Shows the state of your Ostrel storage."));
    const QCommandLineOption helpOption = parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption baseURLOption(
        u"base-url"_s,
        QCoreApplication::translate("main",
                                    "Use the Ostrel server at <url> for this run; the saved address "
                                    "is left as it is."),
        u"url"_s);
    parser.addOption(baseURLOption);
    // Qt's own options (-style, ...) were taken by QApplication already; anything else
    // unknown is said, not fatal.
    if (!parser.parse(QCoreApplication::arguments()))
        std::fprintf(stderr, "ostrel: %s\n", qPrintable(parser.errorText()));
    if (parser.isSet(helpOption))
        parser.showHelp(0);
    if (parser.isSet(u"version"_s))
        parser.showVersion();

    int status = 0;
    {
        OstrelApp app;
        if (parser.isSet(baseURLOption))
            app.model()->settings()->useForThisRun(parser.value(baseURLOption));
        app.openWindow();
        status = QApplication::exec();
    }
    return status;
}
