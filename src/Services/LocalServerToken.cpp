#include "LocalServerToken.h"

#include "Logging.h"

#include <QFile>
#include <QHostAddress>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

QString LocalServerToken::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + u"/ostrel/server-token"_s;
}

bool LocalServerToken::isLoopback(const QUrl &url)
{
    const QString host = url.host();
    if (host.compare(u"localhost"_s, Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

std::optional<QByteArray> LocalServerToken::read(const QString &path)
{
    // Opened once and judged by what was opened, so the file cannot change between the
    // look and the read.
    const QByteArray name = QFile::encodeName(path);
    const int descriptor = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (descriptor < 0)
        return std::nullopt;
    QFile file;
    if (!file.open(descriptor, QIODevice::ReadOnly, QFile::AutoCloseHandle)) {
        ::close(descriptor);
        return std::nullopt;
    }
    struct stat status
    {
    };
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid())
        return std::nullopt;
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        qCWarning(lcNetwork).noquote()
            << "not using the server's token file" << path << "because others may read it (it must be 0600)";
        return std::nullopt;
    }
    // A token is one short line; anything longer is not a token file.
    const QByteArray token = file.read(4096).trimmed();
    if (token.isEmpty())
        return std::nullopt;
    // Sent in a header: printable ASCII without spaces only.
    for (const char c : token)
        if (c < 0x21 || c > 0x7e)
            return std::nullopt;
    return token;
}
