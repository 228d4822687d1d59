#pragma once

#include <QProxyStyle>

// The platform's own style with two changes that keep work out of a window's first
// frame: our symbols for the overflow arrows of menu bars and toolbars, and flat
// toolbars. Qt's arrows are PNG files, and reading the first one makes Qt look through
// and load every image-format plugin installed: work before the first frame for
// arrows that are hardly ever shown.
class AppStyle : public QProxyStyle
{
    Q_OBJECT

public:
    using QProxyStyle::QProxyStyle;

    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption *option = nullptr,
                       const QWidget *widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
};
