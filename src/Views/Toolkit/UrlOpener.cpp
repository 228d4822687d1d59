/*
 * Sends each address to the replacement handler when one is set, and to the desktop's URL service
 * while it is empty.
 */
#include "UrlOpener.h"

#include <QDesktopServices>

namespace {

UrlOpener::Handler &handler()
{
    static UrlOpener::Handler current;
    return current;
}

} // namespace

void UrlOpener::open(const QUrl &url)
{
    if (const auto &current = handler())
        current(url);
    else
        QDesktopServices::openUrl(url);
}

void UrlOpener::setHandler(Handler replacement)
{
    handler() = std::move(replacement);
}
