/*
 * Turns the server's options and environment into checked settings for the WebDAV walk.
 * fromOptions() completes the address, has addressProblem() judge it, then finds the password,
 * matches it with the user name, loads extra certificates and copies the limits. It stops at the
 * first problem, returning nothing and leaving a message in *error, so callers must pass a valid
 * pointer. isLoopbackHost() also serves the scanner, which applies the same rule before it logs
 * in.
 */
#include "WebDavSettings.h"

#include "PrivateFile.h"
#include "ServerOptions.h"

#include <QFile>
#include <QHostAddress>

using namespace Qt::StringLiterals;

namespace {

// Reads the password file, which must be a regular file that only its owner can read.
std::optional<QString> readPasswordFile(const QString &path, QString *error)
{
    std::optional<QByteArray> bytes
        = PrivateFile::read(path, { u"password file"_s, 4096, u"a password can be"_s, false }, error);
    // No message is added here or in fromOptions(); the caller sees what PrivateFile::read() put
    // in *error.
    if (!bytes)
        return std::nullopt;
    // Editors end the file with a line break; it is not part of the password.
    if (bytes->endsWith('\n')) {
        // Exactly one line break goes: "secret\r\n" becomes "secret", while "secret\n\n" keeps one
        // "\n". Other spaces are left, as they may belong to the password.
        bytes->chop(1);
        if (bytes->endsWith('\r'))
            bytes->chop(1);
    }
    return QString::fromUtf8(*bytes);
}

} // namespace

bool WebDavSettings::isLoopbackHost(const QString &host)
{
    if (host.compare(u"localhost"_s, Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QString WebDavSettings::displayUrl() const
{
    return url.toDisplayString(QUrl::RemoveUserInfo);
}

// Returns the first problem as a message for the user, or nothing if the address can be used.
// withCredentials adds the check that a password would not travel over plain http.
std::optional<QString> WebDavSettings::addressProblem(const QUrl &url, bool withCredentials)
{
    const QString shown = url.toDisplayString(QUrl::RemoveUserInfo);
    if (shown.isEmpty() && !url.isEmpty()) {
        // QUrl keeps nothing of an address it could not parse but the reason, which quotes it.
        return u"--webdav wants an address such as https://cloud.example/dav/files/me/: %1"_s.arg(
            url.errorString());
    }
    if (!url.isValid() || url.host().isEmpty()) {
        return u"--webdav wants an address such as https://cloud.example/dav/files/me/, not \"%1\"."_s.arg(
            shown);
    }
    if (url.scheme() != u"https" && url.scheme() != u"http")
        return u"--webdav wants an http or https address, not \"%1\"."_s.arg(shown);
    if (!url.userInfo().isEmpty()) {
        return u"The --webdav address must not hold a user name or password; give the user with "
               u"--webdav-user "
               u"and the password in a file (--webdav-password-file) or in OSTREL_WEBDAV_PASSWORD."_s;
    }
    if (url.hasQuery() || url.hasFragment())
        return u"The --webdav address must be a collection without ?query or #fragment: \"%1\"."_s.arg(shown);
    // A server reads "a//b" and "a/../b" as it likes; the walk compares paths segment by
    // segment and would find none of the hrefs below such an address.
    const QByteArrayList segments = url.path(QUrl::FullyEncoded).toLatin1().split('/');
    // The path begins with "/", so segment 0 is empty and is passed over; the last may be empty
    // because of the closing slash. /dav/me/ splits into "", "dav", "me", "" and passes, while
    // /dav//me/ has an empty segment in the middle and is refused.
    for (qsizetype i = 1; i < segments.size(); ++i) {
        // Decoded first, so that a dot segment written as %2E%2E is caught as well.
        const QByteArray segment = QByteArray::fromPercentEncoding(segments.at(i));
        if ((segment.isEmpty() && i + 1 < segments.size()) || segment == "." || segment == "..") {
            return u"The --webdav address must not hold \"//\", \"/./\" or \"/../\" in its path: \"%1\"."_s
                .arg(shown);
        }
    }
    if (withCredentials && url.scheme() == u"http" && !isLoopbackHost(url.host())) {
        return u"Refusing to send the WebDAV password over plain http to %1: anyone on the way could read "
               u"it. "
               u"Use an https address (add --webdav-ca FILE for a home server's own certificate)."_s.arg(
                   url.host());
    }
    return std::nullopt;
}

std::optional<WebDavSettings> WebDavSettings::fromOptions(const ServerOptions &options,
                                                          const QProcessEnvironment &environment,
                                                          QString *error)
{
    WebDavSettings settings;
    settings.url = options.webdavUrl;
    // The scanner appends segments directly to this path, so it has to end in a slash: /dav/me
    // becomes /dav/me/.
    QString path = settings.url.path();
    if (!path.endsWith(u'/'))
        settings.url.setPath(path + u'/');
    settings.user = options.webdavUser;
    // Comes before the password is read, so a bad address is reported first. A user name is what
    // marks the walk as having credentials.
    if (const auto problem = addressProblem(settings.url, !settings.user.isEmpty())) {
        *error = *problem;
        return std::nullopt;
    }
    // The file wins over the environment variable, which is not looked at when a file is given.
    if (!options.webdavPasswordFile.isEmpty()) {
        const auto password = readPasswordFile(options.webdavPasswordFile, error);
        if (!password)
            return std::nullopt;
        settings.password = *password;
    } else if (environment.contains(u"OSTREL_WEBDAV_PASSWORD"_s)) {
        settings.password = environment.value(u"OSTREL_WEBDAV_PASSWORD"_s);
    } else if (!settings.user.isEmpty()) {
        *error = u"--webdav-user needs a password, from --webdav-password-file FILE or from the "
                 u"OSTREL_WEBDAV_PASSWORD environment variable (never from the command line)."_s;
        return std::nullopt;
    }
    // Without a user name the scanner does not answer a login request, so the password would go
    // unused.
    if (settings.user.isEmpty() && !settings.password.isEmpty()) {
        *error = u"A WebDAV password was given without --webdav-user."_s;
        return std::nullopt;
    }
    // Basic login joins name and password with a colon, and the server splits at the first one;
    // part of such a name would be read as password.
    if (settings.user.contains(u':')) {
        *error = u"A WebDAV user name cannot contain ':'."_s;
        return std::nullopt;
    }
    if (!options.webdavCaFile.isEmpty()) {
        QFile file(options.webdavCaFile);
        if (!file.open(QIODevice::ReadOnly)) {
            *error
                = u"Cannot read the certificate file %1: %2"_s.arg(options.webdavCaFile, file.errorString());
            return std::nullopt;
        }
        settings.extraCertificates = QSslCertificate::fromData(file.readAll(), QSsl::Pem);
        // fromData() reports unreadable input only as an empty list. Stopping here names the file,
        // where the walk would merely fail to verify the server.
        if (settings.extraCertificates.isEmpty()) {
            *error = u"The certificate file %1 holds no PEM certificate."_s.arg(options.webdavCaFile);
            return std::nullopt;
        }
    }
    settings.maxDepth = options.webdavMaxDepth;
    settings.maxEntries = options.webdavMaxEntries;
    settings.maxRequests = options.webdavMaxRequests;
    settings.walkTimeout = options.webdavWalkTimeout;
    return settings;
}
