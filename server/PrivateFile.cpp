/*
 * Reads a small private file in one pass and hands back its bytes, or nothing and a one-line
 * reason in `*error`. Type and permissions are checked on the open descriptor before a byte is
 * read, and each early return after the open closes it first.
 */
#include "PrivateFile.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

std::optional<QByteArray> PrivateFile::read(const QString &path, const Kind &kind, QString *error)
{
    const QByteArray encoded = QFile::encodeName(path);
    const int fd = ::open(encoded.constData(), O_RDONLY | O_CLOEXEC | (kind.followsLinks ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        *error = u"Cannot read the %1 %2: %3"_s.arg(kind.name, path,
                                                    QString::fromLocal8Bit(std::strerror(errno)));
        return std::nullopt;
    }
    // fstat looks at the file that was opened, not at the path again, so a path replaced in
    // between cannot change the answer.
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        *error = u"The %1 %2 is not a regular file."_s.arg(kind.name, path);
        return std::nullopt;
    }
    // Any group or other bit refuses the file, execute included: 0600 and 0400 pass, 0640 does
    // not.
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        ::close(fd);
        *error
            = u"The %1 %2 can be read or changed by other users (mode %3); make it private with: chmod 600 %2"_s
                  .arg(kind.name, path, QString::number(st.st_mode & 07777, 8).rightJustified(4, u'0'));
        return std::nullopt;
    }
    // One byte beyond the limit is enough to tell a file that is too long from one of exactly
    // maxBytes.
    QByteArray bytes(kind.maxBytes + 1, Qt::Uninitialized);
    qint64 total = 0;
    while (total < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + total, size_t(bytes.size() - total));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        total += n;
    }
    ::close(fd);
    if (total > kind.maxBytes) {
        *error = u"The %1 %2 is larger than %3."_s.arg(kind.name, path, kind.largerThan);
        return std::nullopt;
    }
    bytes.truncate(total);
    return bytes;
}
