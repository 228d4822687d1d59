// The update feed on any bytes: the decoder either rejects them with a DecodingError or
// decodes them, and the update check built on it hands the browser only http and https
// addresses. The feed arrives through a network manager that answers from memory, so the
// whole check runs as in the app, without a socket.
#include "FuzzCheck.h"
#include "Models/DecodingError.h"
#include "Models/UpdateFeed.h"
#include "Services/UpdateService.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace std::chrono_literals;

namespace {

QByteArray feedBody;

// A 200 answer with feedBody, delivered on the next pass of the event loop.
class MemoryReply : public QNetworkReply
{
public:
    MemoryReply(const QNetworkRequest &request, QObject *parent)
        : QNetworkReply(parent)
        , m_body(feedBody)
    {
        setRequest(request);
        setUrl(request.url());
        setOperation(QNetworkAccessManager::GetOperation);
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, 200);
        setHeader(QNetworkRequest::ContentLengthHeader, m_body.size());
        QTimer::singleShot(0, this, [this] {
            Q_EMIT metaDataChanged();
            Q_EMIT readyRead();
            setFinished(true);
            Q_EMIT finished();
        });
    }

    void abort() override { }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override
    {
        return m_body.size() - m_offset + QNetworkReply::bytesAvailable();
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 count = std::min(maxSize, qint64(m_body.size() - m_offset));
        std::memcpy(data, m_body.constData() + m_offset, size_t(count));
        m_offset += count;
        return count;
    }

private:
    QByteArray m_body;
    qsizetype m_offset = 0;
};

class MemoryNetwork : public QNetworkAccessManager
{
protected:
    QNetworkReply *createRequest(Operation, const QNetworkRequest &request, QIODevice *) override
    {
        return new MemoryReply(request, this);
    }
};

bool isWebAddress(const std::optional<QUrl> &url)
{
    return !url || (url->isValid() && (url->scheme() == u"http" || url->scheme() == u"https"));
}

QCoro::Task<> runCheck(QNetworkAccessManager *network, std::optional<AppUpdate> *update, bool *done)
{
    // The version a build of this project runs as.
    *update = co_await UpdateService::check(QUrl(QStringLiteral("https://updates.invalid/appcast.json")),
                                            QStringLiteral("1.0.0"), network, 5s);
    *done = true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    feedBody = QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
    std::optional<UpdateFeed> feed;
    try {
        feed = UpdateFeed::decode(feedBody);
    } catch (const DecodingError &) { }

    MemoryNetwork network;
    std::optional<AppUpdate> update;
    bool done = false;
    auto task = runCheck(&network, &update, &done);
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // Outside any event loop, objects left for deletion would pile up across runs.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (update) {
        // An update comes only from a feed that decodes, and only with a newer version.
        FUZZ_CHECK(feed && update->version == feed->version);
        FUZZ_CHECK(isWebAddress(update->downloadURL));
        FUZZ_CHECK(isWebAddress(update->appStoreURL));
    }
    return 0;
}
