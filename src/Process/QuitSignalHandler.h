#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM and SIGINT into an orderly QCoreApplication::quit(): the signal
// handler only writes a byte to a socket pair, and the event loop does the rest.
// One instance at a time; it restores the previous handlers when destroyed.
class QuitSignalHandler : public QObject
{
    Q_OBJECT

public:
    explicit QuitSignalHandler(QObject *parent = nullptr);
    ~QuitSignalHandler() override;

Q_SIGNALS:
    // Emitted in the event loop, once per signal received, before quit() is called.
    void signalReceived(int signalNumber);

private:
    void readSignal();

    QSocketNotifier *m_notifier = nullptr;
};
