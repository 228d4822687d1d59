/*
 * Builds a file tree on disk, picks percentiles from timing samples and fetches a snapshot over a
 * plain socket. The three functions share no state. Tree building uses POSIX calls to set file
 * times directly, and the fetch blocks on its socket, so it needs no running event loop.
 */
#include "ServerBench.h"

#include <QByteArray>
#include <QFile>
#include <QHostAddress>
#include <QTcpSocket>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int subfolderCount = 10;
constexpr int filesPerSubfolder = 100;

} // namespace

bool ServerBench::makeTree(const QString &root, int folderCount)
{
    const QByteArray base = QFile::encodeName(root);
    const time_t now = ::time(nullptr);
    int index = 0;
    for (int f = 0; f < folderCount; ++f) {
        const QByteArray folder = base + "/Folder " + QByteArray::number(f);
        // An existing folder also fails here, so root must exist and hold no Folder 0 and so on
        // yet.
        if (::mkdir(folder.constData(), 0755) != 0)
            return false;
        for (int s = 0; s < subfolderCount; ++s) {
            const QByteArray subfolder = folder + "/Sub " + QByteArray::number(s);
            if (::mkdir(subfolder.constData(), 0755) != 0)
                return false;
            for (int i = 0; i < filesPerSubfolder; ++i, ++index) {
                const QByteArray path = subfolder + "/file-" + QByteArray::number(i) + ".txt";
                const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
                if (fd < 0 || ::write(fd, "data", 4) != 4)
                    return false;
                // index runs on across folders, so file 3 of Sub 2 in Folder 1 is number 1203 and
                // dated 1203 minutes back. The times are set after the write, which would
                // otherwise reset them.
                const time_t when = now - time_t(index) * 60;
                const timespec times[2] = { { when, 0 }, { when, 0 } };
                ::futimens(fd, times);
                ::close(fd);
            }
        }
    }
    return true;
}

double ServerBench::percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    // Nearest position, halves rounded up: ten values at 0.5 give 4.5, so index 5.
    const auto index
        = std::min(values.size() - 1, std::size_t(std::lround(fraction * double(values.size() - 1))));
    return values[index];
}

bool ServerBench::fetchSnapshot(quint16 port, qint64 *bodyBytes)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return false;
    socket.write("GET /api/v1/snapshot HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: "
                 "application/json\r\nConnection: close\r\n\r\n");
    QByteArray received;
    // The five seconds limit each wait for data, not the whole transfer.
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(5000))
        received += socket.readAll();
    // Picks up bytes that arrived together with the close, after which the loop no longer runs.
    received += socket.readAll();
    const qsizetype headEnd = received.indexOf("\r\n\r\n");
    if (!received.startsWith("HTTP/1.1 200 ") || headEnd < 0)
        return false;
    if (bodyBytes)
        *bodyBytes = received.size() - headEnd - 4;
    return true;
}
