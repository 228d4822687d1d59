#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The secret a client sends as "Authorization: Bearer <token>", kept in a file that only
// its owner may read.
namespace AccessToken {

// $XDG_CONFIG_HOME/ostrel/server-token (~/.config when the variable is unset).
QString defaultPath();

// The token in `path`; when the file does not exist, a new one of 32 random bytes
// (base64url) written there, in a file made 0600 (and its folder, if made, 0700).
// `created` tells which. Nothing, and `error` set, when the file cannot be used: others
// may read it, it is empty, or it cannot be read or written.
std::optional<QByteArray> loadOrCreate(const QString &path, bool *created, QString *error);

// Why a file holding a secret must not be used (group or others may read it, or it is
// not a regular file), or nothing when it is private. `what` names it in the message.
std::optional<QString> privateFileRefusal(const QString &path, const QString &what);

} // namespace AccessToken
