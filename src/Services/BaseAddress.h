#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// The backend's address as a person types or pastes it, and what the app makes of it.
// Nothing typed is changed behind the person's back: what is repaired here is shown.
namespace BaseAddress {

// The typed text as the address requests go to, or none when no address can be read
// from it. Surrounding white space is dropped; a host and port without a scheme stay
// without one (the request then says what is missing); a pasted snapshot address
// (".../api/v1/snapshot") gives its server's base.
std::optional<QUrl> parse(const QString &typed);

// "localhost:8084" or "192.168.1.5:8084", typed without a scheme: the address with
// http:// in front, offered as a one-click fix. None when the text has a scheme, or is
// not a host and port.
std::optional<QString> withScheme(const QString &typed);

// The base used in place of a pasted snapshot address, or none when the text is not one.
std::optional<QString> baseOfSnapshotAddress(const QString &typed);

} // namespace BaseAddress
