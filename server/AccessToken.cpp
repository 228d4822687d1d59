/*
 * Gets the server's secret from its file, or makes both. loadOrCreate is the way in: a path with
 * nothing at it goes to create, anything else must pass privateFileRefusal before it is opened,
 * and the text read from it must pass isTokenText. A failure comes back as an empty optional with
 * a message in `error`.
 */
#include "AccessToken.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Must stay a multiple of 4, as the generator fills whole 32-bit words: 32 bytes are 8 words and
// give 43 characters of text without padding.
constexpr int tokenBytes = 32;
// Far more than any token of ours; a larger file is not one.
constexpr qsizetype maxFileBytes = 4096;

// Reads errno, so call it before anything else can change that.
QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

bool isTokenText(const QByteArray &token)
{
    return !token.isEmpty()
        && std::all_of(
            token.begin(), token.end(),
            [](char c) {
                return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                    || std::strchr("-._~+/=", c) != nullptr;
            });
}

std::optional<QByteArray> create(const QString &path, QString *error)
{
    const QString folder = QFileInfo(path).absolutePath();
    // Only the last folder gets mode 0700; those above it are made by mkpath with the default
    // permissions.
    if (!QFileInfo::exists(folder)
        && (!QDir().mkpath(QFileInfo(folder).absolutePath())
            || ::mkdir(QFile::encodeName(folder).constData(), 0700) != 0)) {
        *error = u"cannot make the folder %1 for the access token: %2"_s.arg(folder, systemError());
        return std::nullopt;
    }
    QByteArray random(tokenBytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(reinterpret_cast<quint32 *>(random.data()),
                                         reinterpret_cast<quint32 *>(random.data() + random.size()));
    const QByteArray token = random.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    // O_EXCL: never through a file or link someone else put there meanwhile.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        *error = u"cannot make the access token file %1: %2"_s.arg(path, systemError());
        return std::nullopt;
    }
    const QByteArray line = token + '\n';
    const bool written = ::write(fd, line.constData(), size_t(line.size())) == line.size();
    // Taken before close and unlink, which may change errno.
    const QString writeError = systemError();
    ::close(fd);
    // A file left half written would be read as the token file next time, so it is removed.
    if (!written) {
        ::unlink(QFile::encodeName(path).constData());
        *error = u"cannot write the access token file %1: %2"_s.arg(path, writeError);
        return std::nullopt;
    }
    return token;
}

} // namespace

QString AccessToken::defaultPath()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative value counts as unset.
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + u"/.config"_s;
    return config + u"/ostrel/server-token"_s;
}

std::optional<QString> AccessToken::privateFileRefusal(const QString &path, const QString &what)
{
    struct stat status
    {
    };
    // stat follows links, so a link is judged by the file it leads to.
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return u"cannot read %1 %2: %3"_s.arg(what, path, systemError());
    if (!S_ISREG(status.st_mode))
        return u"%1 %2 is not a regular file"_s.arg(what, path);
    // Any group or other bit refuses the file: 0644 fails, 0600 and 0400 pass.
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        return u"%1 %2 can be read by other users (mode %3); make it yours alone with chmod 600 %2"_s.arg(
            what, path, QString::number(status.st_mode & 0777, 8).rightJustified(4, u'0'));
    }
    return std::nullopt;
}

std::optional<QByteArray> AccessToken::loadOrCreate(const QString &path, bool *created, QString *error)
{
    *created = false;
    // exists() is false for a link that leads nowhere; the second test sends such a link to
    // privateFileRefusal, where stat fails, rather than to create.
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) {
        *created = true;
        return create(path, error);
    }
    if (const auto refusal = privateFileRefusal(path, u"the access token file"_s)) {
        *error = *refusal;
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = u"cannot read the access token file %1: %2"_s.arg(path, file.errorString());
        return std::nullopt;
    }
    // Trimming drops the newline that create writes; a space or line break further in fails
    // isTokenText.
    const QByteArray token = file.read(maxFileBytes).trimmed();
    if (!isTokenText(token)) {
        *error = u"the access token file %1 holds no token (one line of letters, digits and -._~+/=); "
                 u"delete it to get a new one"_s.arg(path);
        return std::nullopt;
    }
    return token;
}
