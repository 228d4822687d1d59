#pragma once

#include <QLoggingCategory>

// ostrel.server: start-up, documents reloaded or rejected, rescans; warnings and info
// are on by default, debug is off unless QT_LOGGING_RULES turns it on.
Q_DECLARE_LOGGING_CATEGORY(lcServer)
// ostrel.server.request: one line per request (time, peer, method, path, status, body
// bytes, duration); on by default, QT_LOGGING_RULES="ostrel.server.request=false"
// silences it.
Q_DECLARE_LOGGING_CATEGORY(lcServerRequest)

namespace ServerLogging {

// Log lines carry only their message, unless QT_MESSAGE_PATTERN asks for more: the
// request lines hold their own time, and tests read the lines as they are. Debug lines
// name their category.
void usePlainLines();

} // namespace ServerLogging
