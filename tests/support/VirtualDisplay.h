#pragma once

#include <QProcess>
#include <QSize>
#include <QString>

// An X server of our own (Xvfb) on a display number it picks itself, running for as
// long as this object lives, so that the real app can be started as on a desktop.
class VirtualDisplay
{
public:
    VirtualDisplay() = default;
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay &) = delete;
    VirtualDisplay &operator=(const VirtualDisplay &) = delete;

    // Starts the X server `program` with one screen of `size`; false, with errorString(),
    // if it did not come up.
    bool start(const QString &program, const QSize &size = QSize(1280, 800));
    // ":<number>", for DISPLAY.
    QString name() const;
    QString errorString() const;

private:
    QProcess m_server;
    QString m_name;
    QString m_error;
};
