#include "AppStyle.h"

#include "Colors.h"
#include "Symbols.h"

#include <QApplication>
#include <QStyleOption>
#include <QWidget>

using namespace Qt::StringLiterals;

QIcon AppStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption *option,
                             const QWidget *widget) const
{
    QString symbol;
    if (standardIcon == SP_ToolBarHorizontalExtensionButton)
        symbol = u"chevron.right.2"_s;
    else if (standardIcon == SP_ToolBarVerticalExtensionButton)
        symbol = u"chevron.down.2"_s;
    if (symbol.isEmpty())
        return QProxyStyle::standardIcon(standardIcon, option, widget);

    const QPalette palette = option ? option->palette : widget ? widget->palette() : QApplication::palette();
    return Symbols::icon(symbol, Colors::primary(palette));
}

void AppStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                           const QWidget *widget) const
{
    // Toolbars lie flat on the window's own colour. The bevel some styles draw
    // (Fusion's light and dark lines across the whole width) goes through Qt's
    // threaded span filling, which starts its worker threads for it: a first frame
    // should not wait on threads for two lines.
    if (element == CE_ToolBar)
        return;
    QProxyStyle::drawControl(element, option, painter, widget);
}
