#pragma once

#include <QUrl>

#include <functional>

// Hands web addresses to the system (the default browser). Tests replace the
// handler to see what would have been opened.
namespace UrlOpener {

using Handler = std::function<void(const QUrl &)>;

void open(const QUrl &url);
// An empty handler restores the system's one.
void setHandler(Handler replacement);

} // namespace UrlOpener
