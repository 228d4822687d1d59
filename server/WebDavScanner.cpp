#include "WebDavScanner.h"

#include "FolderScanTally.h"
#include "Models/LocalizedError.h"
#include "MultistatusParser.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSet>
#include <QSslConfiguration>
#include <QTimer>

#include <algorithm>
#include <deque>

using namespace Qt::StringLiterals;

namespace {

// Only the properties the dashboard needs, so servers do not compute the others. The quota
// is asked for only at the top: some servers add up a folder's contents to answer it.
QByteArray propfindBody()
{
    return QByteArrayLiteral(R"(<?xml version="1.0" encoding="utf-8"?>
<propfind xmlns="DAV:"><prop><resourcetype/><getcontentlength/><getlastmodified/></prop></propfind>
)");
}
QByteArray topPropfindBody()
{
    return QByteArrayLiteral(R"(<?xml version="1.0" encoding="utf-8"?>
<propfind xmlns="DAV:"><prop><resourcetype/><getcontentlength/><getlastmodified/><quota-used-bytes/><quota-available-bytes/></prop></propfind>
)");
}

struct PendingCollection
{
    QByteArrayList path; // decoded segments below the base
    int bucket = -1;
    bool shared = false;
};

QUrl collectionUrl(const QUrl &base, const QByteArrayList &path)
{
    QByteArray encoded = base.path(QUrl::FullyEncoded).toLatin1();
    for (const QByteArray &segment : path)
        encoded += segment.toPercentEncoding() + '/';
    QUrl url = base;
    url.setPath(QString::fromLatin1(encoded), QUrl::StrictMode);
    return url;
}

QString rootDisplayName(const QUrl &base)
{
    const QByteArrayList segments = base.path(QUrl::FullyEncoded).toLatin1().split('/');
    for (auto it = segments.crbegin(); it != segments.crend(); ++it)
        if (!it->isEmpty())
            return QString::fromUtf8(QByteArray::fromPercentEncoding(*it));
    return base.host();
}

class Walk
{
public:
    Walk(const WebDavSettings &settings, const QDateTime &now, int listLimit, const std::atomic_bool *cancel)
        : m_settings(settings)
        , m_cancel(cancel)
        , m_tally(now, listLimit)
    {
        m_ssl = QSslConfiguration::defaultConfiguration();
        m_ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
        if (!settings.extraCertificates.isEmpty())
            m_ssl.addCaCertificates(settings.extraCertificates);
        if (!settings.user.isEmpty())
            m_authorization = "Basic " + (settings.user + u':' + settings.password).toUtf8().toBase64();
        m_nam.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        m_cancelCheck.setInterval(50);
        QObject::connect(&m_cancelCheck, &QTimer::timeout, &m_cancelCheck, [this] {
            if (m_cancel && m_cancel->load(std::memory_order_relaxed))
                fail(u"The walk was stopped."_s);
        });
    }

    WebDavScan run()
    {
        m_queue.push_back(PendingCollection {});
        m_seen.insert(QByteArray());
        pump();
        if (!m_inFlight.isEmpty()) {
            m_cancelCheck.start();
            m_loop.exec();
            m_cancelCheck.stop();
        }
        if (!m_failure.isEmpty())
            throw LocalizedError(m_failure);
        WebDavScan result;
        result.scan = m_tally.take();
        result.scan.rootName = rootDisplayName(m_settings.url);
        result.quota = m_quota;
        if (m_depthSkipped > 0) {
            result.notes.append(u"the walk of %1 reached the depth limit (%2 levels, --webdav-max-depth): %3 "
                                u"collections below it were not listed and their files are not counted"_s
                                    .arg(m_settings.displayUrl())
                                    .arg(m_settings.maxDepth)
                                    .arg(m_depthSkipped));
        }
        if (m_entriesHit) {
            result.notes.append(
                u"the walk of %1 stopped at %2 entries (--webdav-max-entries): the counts cover "
                u"only the part that was listed"_s.arg(m_settings.displayUrl())
                    .arg(m_settings.maxEntries));
        }
        return result;
    }

private:
    void pump()
    {
        while (m_failure.isEmpty() && !m_entriesHit && m_inFlight.size() < std::max(1, m_settings.concurrency)
               && !m_queue.empty()) {
            PendingCollection next = std::move(m_queue.front());
            m_queue.pop_front();
            send(next);
        }
        if (m_inFlight.isEmpty())
            m_loop.quit();
    }

    void send(const PendingCollection &collection)
    {
        QNetworkRequest request(collectionUrl(m_settings.url, collection.path));
        request.setRawHeader("Depth", "1");
        request.setRawHeader("Content-Type", "application/xml; charset=utf-8");
        if (!m_authorization.isEmpty())
            request.setRawHeader("Authorization", m_authorization);
        request.setSslConfiguration(m_ssl);
        request.setTransferTimeout(int(m_settings.requestTimeout.count()));
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply *reply = m_nam.sendCustomRequest(
            request, "PROPFIND", collection.path.isEmpty() ? topPropfindBody() : propfindBody());
        m_inFlight.append(reply);
        QObject::connect(
            reply, &QNetworkReply::downloadProgress, reply,
            [this, reply](qint64 received, qint64 total) {
                if (received > m_settings.maxResponseBytes || total > m_settings.maxResponseBytes)
                    fail(u"the listing of %1 is larger than %2 bytes; it is not read"_s
                             .arg(reply->url().toDisplayString(QUrl::RemoveUserInfo))
                             .arg(m_settings.maxResponseBytes));
            });
        QObject::connect(reply, &QNetworkReply::finished, reply,
                         [this, reply, collection] { finished(reply, collection); });
    }

    void fail(const QString &reason)
    {
        if (!m_failure.isEmpty())
            return;
        m_failure = reason;
        const QList<QNetworkReply *> running = m_inFlight;
        for (QNetworkReply *reply : running) {
            // One that already failed finishes by itself; aborting it again only makes Qt complain.
            if (!reply->isFinished() && reply->error() == QNetworkReply::NoError)
                reply->abort();
        }
        pump();
    }

    void finished(QNetworkReply *reply, const PendingCollection &collection)
    {
        if (!m_inFlight.removeOne(reply))
            return;
        reply->deleteLater();
        if (m_failure.isEmpty() && !m_entriesHit)
            handle(reply, collection);
        pump();
    }

    void handle(QNetworkReply *reply, const PendingCollection &collection)
    {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QString where = reply->url().toDisplayString(QUrl::RemoveUserInfo);
        const bool isTop = collection.path.isEmpty();
        if (reply->error() != QNetworkReply::NoError && (status == 0 || (status >= 200 && status < 300))) {
            if (reply->error() == QNetworkReply::OperationCanceledError) {
                fail(
                    u"%1 sent nothing for %2 s"_s.arg(where).arg(m_settings.requestTimeout.count() / 1000.0));
            } else {
                fail(u"cannot list %1: %2"_s.arg(where, reply->errorString()));
            }
            return;
        }
        if (status == 401) {
            fail(
                m_authorization.isEmpty()
                    ? u"%1 asks for a user name and password (HTTP 401); give --webdav-user and the password"_s
                          .arg(where)
                    : u"%1 refused the user name or password (HTTP 401)"_s.arg(where));
            return;
        }
        if (!isTop && (status == 403 || status == 404 || (status >= 300 && status < 400))) {
            m_tally.addSkipped();
            return;
        }
        if (status >= 300 && status < 400) {
            fail(u"%1 redirects to %2 (HTTP %3); give that address to --webdav"_s
                     .arg(where, QString::fromLatin1(reply->rawHeader("Location")).left(200))
                     .arg(status));
            return;
        }
        if (status != 207) {
            fail(u"%1 answered HTTP %2 to PROPFIND, not a WebDAV listing (207)"_s.arg(where).arg(status));
            return;
        }
        const QByteArray body = reply->readAll();
        // A connection closed early is not always reported as an error; a short body is one.
        // (A compressed body arrives decompressed, so its announced length says nothing.)
        bool hasLength = false;
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&hasLength);
        const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
        if (hasLength && (encoding.isEmpty() || encoding == "identity") && announced != body.size()) {
            fail(u"the listing of %1 was cut short (%2 of %3 bytes)"_s.arg(where)
                     .arg(body.size())
                     .arg(announced));
            return;
        }
        if (body.size() > m_settings.maxResponseBytes) {
            fail(u"the listing of %1 is larger than %2 bytes; it is not read"_s.arg(where).arg(
                m_settings.maxResponseBytes));
            return;
        }
        const MultistatusParser::Listing listing
            = MultistatusParser::parse(body, reply->url(), m_settings.url);
        if (!listing.error.isEmpty()) {
            fail(u"the listing of %1 cannot be used: %2"_s.arg(where, listing.error));
            return;
        }
        const QByteArray folder = collection.path.join('/');
        for (const MultistatusParser::Resource &resource : listing.resources) {
            if (resource.path == collection.path) {
                if (isTop && resource.quotaUsedBytes >= 0 && resource.quotaAvailableBytes >= 0) {
                    m_quota = VolumeUsage { resource.quotaUsedBytes,
                                            resource.quotaUsedBytes + resource.quotaAvailableBytes };
                }
                continue;
            }
            // Depth 1 lists the children; anything else a server adds is not walked from here.
            if (resource.path.size() != collection.path.size() + 1
                || !std::equal(collection.path.cbegin(), collection.path.cend(), resource.path.cbegin()))
                continue;
            if (++m_entries > m_settings.maxEntries) {
                m_entriesHit = true;
                m_queue.clear();
                return;
            }
            const QByteArray &name = resource.path.constLast();
            if (resource.isCollection) {
                const QByteArray key = resource.path.join('/');
                if (m_seen.contains(key))
                    continue;
                m_seen.insert(key);
                PendingCollection child { resource.path, collection.bucket, collection.shared };
                if (isTop) {
                    child.bucket = m_tally.addBucket(name);
                    child.shared = name == "Shared";
                }
                if (resource.path.size() > m_settings.maxDepth) {
                    ++m_depthSkipped;
                    continue;
                }
                m_queue.push_back(std::move(child));
            } else {
                m_tally.addFile(folder, name, std::max<qint64>(0, resource.size),
                                std::max<qint64>(0, resource.modifiedMs), collection.bucket,
                                collection.shared);
            }
        }
    }

    const WebDavSettings &m_settings;
    const std::atomic_bool *m_cancel;
    FolderScanTally m_tally;
    QSslConfiguration m_ssl;
    QByteArray m_authorization;
    QNetworkAccessManager m_nam;
    QEventLoop m_loop;
    QTimer m_cancelCheck;
    std::deque<PendingCollection> m_queue;
    QSet<QByteArray> m_seen;
    QList<QNetworkReply *> m_inFlight;
    QString m_failure;
    VolumeUsage m_quota;
    qint64 m_entries = 0;
    qint64 m_depthSkipped = 0;
    bool m_entriesHit = false;
};

} // namespace

namespace WebDavScanner {

WebDavScan scan(const WebDavSettings &settings, const QDateTime &now, int listLimit,
                const std::atomic_bool *cancel)
{
    Walk walk(settings, now, listLimit, cancel);
    return walk.run();
}

} // namespace WebDavScanner
