#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Files that hold secrets (a WebDAV password, S3 keys) are read only when they are regular
// files that no one but their owner may read or change: a secret that others could read is
// refused rather than used.
namespace PrivateFile {

struct Kind
{
    QString name; // what the errors call the file: "password file"
    qint64 maxBytes; // a longer file is refused
    QString largerThan; // the end of that error: "The <name> <path> is larger than <largerThan>."
    bool followsLinks; // whether the path may be a symbolic link
};

// The file's bytes, or nothing with `*error` saying why in one line.
std::optional<QByteArray> read(const QString &path, const Kind &kind, QString *error);

} // namespace PrivateFile
