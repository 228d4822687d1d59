#pragma once

#include <QNetworkAccessManager>

// The process-wide network manager every request goes through by default: it lives
// on the main thread and honours the system's proxy configuration.
namespace NetworkSession {

QNetworkAccessManager *shared();

} // namespace NetworkSession
