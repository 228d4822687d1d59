#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

// The access token of an ostrel-server on this machine, which it keeps in the
// person's configuration folder: read so that someone running both types nothing.
namespace LocalServerToken {

// $XDG_CONFIG_HOME/ostrel/server-token
QString defaultPath();

// Whether `url` names this machine (localhost, 127.0.0.0/8, ::1): only then is a token
// from the local file sent to it.
bool isLoopback(const QUrl &url);

// The token in `path`, one line. Absent when the file is missing, empty, not a regular
// file of this user, or readable by others (a token anyone may read is no secret, and
// the server refuses such a file too).
std::optional<QByteArray> read(const QString &path);

} // namespace LocalServerToken
