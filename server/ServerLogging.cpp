#include "ServerLogging.h"

Q_LOGGING_CATEGORY(lcServer, "ostrel.server", QtInfoMsg)
Q_LOGGING_CATEGORY(lcServerRequest, "ostrel.server.request", QtInfoMsg)

void ServerLogging::usePlainLines()
{
    // QT_MESSAGE_PATTERN, when set, still takes precedence over this.
    qSetMessagePattern(QStringLiteral("%{if-debug}%{category}: %{endif}%{message}"));
}
