#include "App/AppTranslator.h"
#include "App/OstrelApp.h"
#include "Services/AppIdentity.h"

#include <QApplication>
#include <QLocale>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    // Before anything reads the preferences or shows the name.
    AppIdentity::apply();
    // Before any widget, so that every text is built in the user's language.
    const AppTranslator translator(QLocale::system());
    int status = 0;
    {
        OstrelApp app;
        app.openWindow();
        status = QApplication::exec();
    }
    return status;
}
