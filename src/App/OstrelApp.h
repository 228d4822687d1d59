#pragma once

#include "ViewModels/AppServices.h"

#include <QList>
#include <QObject>
#include <QPointer>

class AppViewModel;
class MainWindow;

// The application: owns the one model of the process and opens its windows, all
// over that model. Create it after the QApplication and destroy it before.
class OstrelApp : public QObject
{
    Q_OBJECT

public:
    explicit OstrelApp(QObject *parent = nullptr);
    // The model talks to `services` instead of the built-in ones.
    explicit OstrelApp(AppServices services, QObject *parent = nullptr);
    ~OstrelApp() override;

    AppViewModel *model() const;
    // Windows that are open now, oldest first.
    QList<MainWindow *> windows() const;

    // A new window over the shared model, shown; it loads when first shown.
    MainWindow *openWindow();

    // The accent colour as the tint of every control, over the platform's own light
    // or dark palette.
    static void applyTint();

private:
    AppViewModel *m_model;
    QList<QPointer<MainWindow>> m_windows;
};
