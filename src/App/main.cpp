#include "App/OstrelApp.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    int status = 0;
    {
        OstrelApp app;
        app.openWindow();
        status = QApplication::exec();
    }
    return status;
}
