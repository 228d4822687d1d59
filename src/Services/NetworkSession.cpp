#include "NetworkSession.h"

#include <QCoreApplication>
#include <QNetworkProxyFactory>
#include <QPointer>
#include <QThread>

QNetworkAccessManager *NetworkSession::shared()
{
    static QPointer<QNetworkAccessManager> manager;
    if (!manager) {
        auto *app = QCoreApplication::instance();
        Q_ASSERT_X(app && QThread::currentThread() == app->thread(), "NetworkSession::shared",
                   "needs the application object and its thread");
        QNetworkProxyFactory::setUseSystemConfiguration(true);
        // Owned by the application object, so it goes (with its open replies) before
        // the application does and the process ends cleanly.
        manager = new QNetworkAccessManager(app);
    }
    return manager;
}
