/*
 * Turns the parsed command line and the environment into one checked set of connection settings
 * for an S3 gateway, or into a message saying what is wrong. fromOptions drives the rest: it
 * settles the address, then the bucket names, the keys, the region and the certificates, filling a
 * local object as it goes. The first problem ends the work, so a caller gets finished settings or
 * none. Mind the two conventions: addressProblem and loadCredentials return nullopt when all is
 * well and a message otherwise, while fromOptions returns nullopt on failure and puts the message
 * in *error, which must not be null.
 */
#include "S3Settings.h"

#include "PrivateFile.h"
#include "ServerOptions.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>

using namespace Qt::StringLiterals;

namespace {

// The shared credentials file: a regular file only its owner may read.
PrivateFile::Kind credentialsFile()
{
    return { u"credentials file"_s, qint64(1024) * 1024, u"such a file can be"_s, true };
}

bool isLoopbackHost(const QString &host)
{
    if (host.compare(u"localhost"_s, Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// The `[profile]` section's keys of an INI-style credentials file.
QList<std::pair<QByteArray, QByteArray>> profileEntries(const QByteArray &file, const QByteArray &profile,
                                                        bool *found)
{
    QList<std::pair<QByteArray, QByteArray>> entries;
    bool inProfile = false;
    *found = false;
    for (QByteArray line : file.split('\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#') || line.startsWith(';'))
            continue;
        if (line.startsWith('[') && line.endsWith(']')) {
            // A header switches collecting on or off for the lines below it. *found stays true
            // once the profile was seen, so a profile without keys can be told from a missing one,
            // and a section that appears twice has its entries joined.
            inProfile = line.mid(1, line.size() - 2).trimmed() == profile;
            *found = *found || inProfile;
            continue;
        }
        // Splits at the first '=', so a value that itself contains '=' stays whole: "Key = ab=c"
        // gives "key" and "ab=c". Lowercasing the name lets loadCredentials compare it exactly. A
        // line without '=' or with nothing before it is skipped.
        const qsizetype equals = line.indexOf('=');
        if (inProfile && equals > 0)
            entries.append({ line.left(equals).trimmed().toLower(), line.mid(equals + 1).trimmed() });
    }
    return entries;
}

} // namespace

QString S3Settings::displayUrl() const
{
    return endpoint.toDisplayString(QUrl::RemoveUserInfo);
}

std::optional<QString> S3Settings::addressProblem(const QUrl &url, bool allowHttp)
{
    // The messages below quote the address, and two of them are reached before the check for user
    // info, so any name and password are cut out first.
    const QString shown = url.toDisplayString(QUrl::RemoveUserInfo);
    if (!url.isValid() || url.host().isEmpty())
        return u"--s3 wants the gateway's address, such as https://s3.example:7480/, not \"%1\"."_s.arg(
            shown);
    if (url.scheme() != u"https" && url.scheme() != u"http")
        return u"--s3 wants an http or https address, not \"%1\"."_s.arg(shown);
    if (!url.userInfo().isEmpty()) {
        return u"The --s3 address must not hold keys; give them in AWS_ACCESS_KEY_ID and "
               u"AWS_SECRET_ACCESS_KEY or in ~/.aws/credentials."_s;
    }
    if (url.hasQuery() || url.hasFragment())
        return u"The --s3 address must not have a ?query or #fragment: \"%1\"."_s.arg(shown);
    if (url.scheme() == u"http" && !allowHttp && !isLoopbackHost(url.host())) {
        return u"Refusing to talk S3 over plain http to %1: anyone on the way could read the listings and "
               u"replay the signed requests. Use https (add --s3-ca FILE for a private certificate "
               u"authority), or give --s3-allow-http if the network between is yours."_s.arg(url.host());
    }
    return std::nullopt;
}

std::optional<QString> S3Settings::loadCredentials(S3Settings *settings, const QString &profile,
                                                   const QProcessEnvironment &environment)
{
    const QString id = environment.value(u"AWS_ACCESS_KEY_ID"_s);
    const QString secret = environment.value(u"AWS_SECRET_ACCESS_KEY"_s);
    // One variable being set is enough to choose the environment over the file. Half a pair is an
    // error instead of a reason to read the file, so an id from one source is not silently
    // replaced by a key from another.
    if (!id.isEmpty() || !secret.isEmpty()) {
        if (id.isEmpty() || secret.isEmpty())
            return u"Give both AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY, or neither."_s;
        settings->accessKeyId = id.toUtf8();
        settings->secretAccessKey = secret.toUtf8();
        settings->sessionToken = environment.value(u"AWS_SESSION_TOKEN"_s).toUtf8();
        return std::nullopt;
    }
    QString path = environment.value(u"AWS_SHARED_CREDENTIALS_FILE"_s);
    if (path.isEmpty()) {
        const QString home = environment.value(u"HOME"_s, QDir::homePath());
        path = home + u"/.aws/credentials"_s;
    }
    const QString name = !profile.isEmpty() ? profile : environment.value(u"AWS_PROFILE"_s, u"default"_s);
    // Tested ahead of the read so that somebody with no keys at all is told how to supply them.
    if (!QFile::exists(path)) {
        return u"No S3 keys: set AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY, or write them to %1 "
               u"(profile [%2], chmod 600)."_s.arg(path, name);
    }
    QString error;
    const auto file = PrivateFile::read(path, credentialsFile(), &error);
    if (!file)
        return error;
    bool found = false;
    const auto entries = profileEntries(*file, name.toUtf8(), &found);
    if (!found)
        return u"The credentials file %1 has no profile [%2]."_s.arg(path, name);
    // Entries come in file order, so the last of a repeated key wins. Other names in the profile
    // are ignored.
    for (const auto &[key, value] : entries)
        if (key == "aws_access_key_id")
            settings->accessKeyId = value;
        else if (key == "aws_secret_access_key")
            settings->secretAccessKey = value;
        else if (key == "aws_session_token")
            settings->sessionToken = value;
    // Also catches a key that is present with nothing after its '='.
    if (settings->accessKeyId.isEmpty() || settings->secretAccessKey.isEmpty())
        return u"The profile [%1] in %2 lacks aws_access_key_id or aws_secret_access_key."_s.arg(name, path);
    return std::nullopt;
}

std::optional<S3Settings> S3Settings::fromOptions(const ServerOptions &options,
                                                  const QProcessEnvironment &environment, QString *error)
{
    S3Settings settings;
    settings.endpoint = options.s3Url;
    if (!settings.endpoint.path().endsWith(u'/'))
        settings.endpoint.setPath(settings.endpoint.path() + u'/');
    if (const auto problem = addressProblem(settings.endpoint, options.s3AllowHttp)) {
        *error = *problem;
        return std::nullopt;
    }
    for (const QString &bucket : options.s3Buckets) {
        if (bucket.isEmpty() || bucket.contains(u'/')) {
            *error = u"--s3-bucket wants a bucket's name, not \"%1\"."_s.arg(bucket);
            return std::nullopt;
        }
        // Naming a bucket twice must not list it twice: a, b, a becomes a, b, in the order first
        // given.
        if (!settings.buckets.contains(bucket))
            settings.buckets.append(bucket);
    }
    if (const auto problem = loadCredentials(&settings, options.s3Profile, environment)) {
        *error = *problem;
        return std::nullopt;
    }
    // The option wins over AWS_REGION, which wins over the built-in name. The region becomes part
    // of the signature's scope and key.
    QString region = options.s3Region;
    if (region.isEmpty())
        region = environment.value(u"AWS_REGION"_s, u"us-east-1"_s);
    settings.region = region.toUtf8();
    settings.virtualHost = options.s3VirtualHost;
    if (!options.s3CaFile.isEmpty()) {
        QFile file(options.s3CaFile);
        if (!file.open(QIODevice::ReadOnly)) {
            *error = u"Cannot read the certificate file %1: %2"_s.arg(options.s3CaFile, file.errorString());
            return std::nullopt;
        }
        // fromData gives an empty list for text that holds no PEM block, so a wrong file is
        // reported here, before any connection is tried.
        settings.extraCertificates = QSslCertificate::fromData(file.readAll(), QSsl::Pem);
        if (settings.extraCertificates.isEmpty()) {
            *error = u"The certificate file %1 holds no PEM certificate."_s.arg(options.s3CaFile);
            return std::nullopt;
        }
    }
    return settings;
}
