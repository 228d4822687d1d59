/*
 * Walks a WebDAV collection depth first as a state machine driven by network replies and timers.
 * start() queues the top as an empty path; pump() takes collections off the queue and send()
 * issues a PROPFIND for each. replyFinished() hands an answer to handle(), which tallies the
 * files, queues the subcollections and leaves the next step to pump() again. Failures go through
 * fail(), which keeps the first reason and aborts what is running. Both endings meet in
 * complete(), reached from pump() once no reply is in flight. All progress lives in State.
 */
#include "WebDavScanner.h"

#include "FolderScanTally.h"
#include "Models/HttpWire.h"
#include "MultistatusParser.h"
#include "WalkThread.h"

#include <QAuthenticator>
#include <QDeadlineTimer>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSet>
#include <QSslConfiguration>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <vector>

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

// Works on the encoded form: the base path is kept as it stands and each decoded segment is
// percent-encoded, so a "/" inside a name becomes %2F and not a separator. Base path /dav/ with
// segments "a b" and "c" gives /dav/a%20b/c/. The base path must end in "/", or the first segment
// would run into its last one.
QUrl collectionUrl(const QUrl &base, const QByteArrayList &path)
{
    QByteArray encoded = base.path(QUrl::FullyEncoded).toLatin1();
    for (const QByteArray &segment : path)
        encoded += segment.toPercentEncoding() + '/';
    QUrl url = base;
    // The path is already percent-encoded. The default mode would take it as decoded text and
    // encode each "%" a second time.
    url.setPath(QString::fromLatin1(encoded), QUrl::StrictMode);
    return url;
}

// Searches from the back for the last segment that is not empty: /dav/files/me/ splits into "",
// "dav", "files", "me", "" and gives "me". A base of just "/" has none, so the host name stands
// in.
QString rootDisplayName(const QUrl &base)
{
    const QByteArrayList segments = base.path(QUrl::FullyEncoded).toLatin1().split('/');
    for (auto it = segments.crbegin(); it != segments.crend(); ++it)
        if (!it->isEmpty())
            return QString::fromUtf8(QByteArray::fromPercentEncoding(*it));
    return base.host();
}

// The login schemes a 401 answer offers ("Digest", "Basic"), from its challenges.
QStringList offeredSchemes(const QByteArray &challenges)
{
    QStringList schemes;
    for (const QByteArray &piece : challenges.split(',')) {
        for (const QByteArray &line : piece.split('\n')) {
            // Splitting at commas also cuts a challenge's parameters apart, so only a first word
            // without "=" or a quote counts as a scheme. From Digest realm="x", nonce="y", Basic
            // realm="z" the first words are Digest, nonce="y" and Basic, and the middle one is
            // dropped. split() returns at least one element, so constFirst() is valid on an empty
            // line too.
            const QByteArray token = line.trimmed().split(' ').constFirst();
            if (!token.isEmpty() && !token.contains('=') && !token.contains('"'))
                schemes.append(QString::fromLatin1(token.left(40)));
        }
    }
    schemes.removeDuplicates();
    return schemes;
}

// Transport failures after which the same request may well succeed: the server closed the
// connection in the middle of this answer (Apache does so for a folder it cannot read).
bool isDroppedConnection(QNetworkReply::NetworkError error)
{
    // The answer decides between a second try and the end of the walk: an error not named here,
    // such as a refused connection, makes handle() fail the whole walk at once.
    switch (error) {
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::ProtocolFailure:
    case QNetworkReply::UnknownNetworkError:
        return true;
    default:
        return false;
    }
}

// Calls are chained, each starting from the hash the last one returned. The closing 0xff step
// marks where a field ends; without it "ab" then "c" would hash the same as "a" then "bc".
quint64 mix(quint64 hash, QByteArrayView bytes)
{
    // FNV-1a, 64 bits: stable across runs, and a collision only costs a folder not walked.
    for (const char c : bytes)
        hash = (hash ^ quint8(c)) * 0x100000001b3ULL;
    return (hash ^ 0xff) * 0x100000001b3ULL;
}

} // namespace

// One collection to be listed. It moves from the queue into the in-flight table and, for a retry,
// back into the queue.
struct WebDavScanner::Pending
{
    QByteArrayList path; // decoded segments below the base
    std::vector<quint64> ancestry; // listing signatures of the collections above, the top first
    // The tally's bucket for everything below one child of the top. handle() assigns it there and
    // deeper collections inherit it; files directly in the top are tallied with -1.
    int bucket = -1;
    bool shared = false;
    // 0 on the first request, 1 on the only retry.
    int attempt = 0;

    // What it holds on the heap, roughly, for the bound on the queue.
    qint64 cost() const
    {
        // Example: path "a", "bc" with two signatures costs 64 + 16 + 33 + 34 = 147. An item must
        // cost the same when pushed and when popped, or queueBytes drifts; so path and ancestry
        // must not change while it waits.
        qint64 bytes = 64 + qint64(ancestry.size() * sizeof(quint64));
        for (const QByteArray &segment : path)
            bytes += 32 + segment.size();
        return bytes;
    }
};

struct WebDavScanner::State
{
    struct InFlight
    {
        Pending collection;
        // Limits the whole answer, however steadily it trickles in. The request's own transfer
        // timeout only notices silence.
        QDeadlineTimer deadline;
        bool credentialsGiven = false;
    };

    State(WebDavSettings settings, const QDateTime &now, int listLimit)
        : settings(std::move(settings))
        , tally(now, listLimit)
    { }

    WebDavSettings settings;
    FolderScanTally tally;
    std::unique_ptr<QNetworkAccessManager> ownNetwork;
    // Points to ownNetwork or to the caller's manager; as a QPointer it turns null if the caller's
    // is deleted.
    QPointer<QNetworkAccessManager> network;
    QSslConfiguration ssl;
    const std::atomic_bool *cancelFlag = nullptr;
    QTimer watch; // the cancel flag and the deadlines of answers
    QTimer walkDeadline;
    std::deque<Pending> queue; // taken from the back: depth first keeps it short
    // Sum of cost() over the queue; each push and pop has to adjust it.
    qint64 queueBytes = 0;
    QHash<QNetworkReply *, InFlight> inFlight;
    // The first reason the walk failed. A text here stops further requests and keeps later answers
    // from being handled.
    QString failure;
    // Filled by complete(), and only when the walk did not fail.
    WebDavScan result;
    VolumeUsage quota;
    qint64 entries = 0;
    qint64 requests = 0;
    qint64 depthSkipped = 0;
    qint64 queueSkipped = 0;
    qint64 unreadable = 0;
    qint64 dropped = 0;
    qint64 loops = 0;
    QString firstUnreadable;
    QString firstDropped;
    QString firstLoop;
    bool entriesHit = false;
    bool requestsHit = false;
    bool started = false;
    // Set while fail() aborts replies, so that the nested pump() calls do not complete the walk
    // halfway through that loop.
    bool aborting = false;
    bool done = false;
};

WebDavScanner::WebDavScanner(WebDavSettings settings, const QDateTime &now, QNetworkAccessManager *network,
                             int listLimit, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<State>(std::move(settings), now, listLimit))
{
    d->network = network;
    d->ssl = QSslConfiguration::defaultConfiguration();
    d->ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    // These are added to the default authorities, so publicly signed servers still verify.
    if (!d->settings.extraCertificates.isEmpty())
        d->ssl.addCaCertificates(d->settings.extraCertificates);
    // A cancel request or an expired answer deadline is noticed within about this many
    // milliseconds, as long as the event loop runs.
    d->watch.setInterval(50);
    connect(&d->watch, &QTimer::timeout, this, &WebDavScanner::checkDeadlines);
    d->walkDeadline.setSingleShot(true);
    connect(&d->walkDeadline, &QTimer::timeout, this, [this] {
        fail(u"the walk of %1 did not complete within %2 s (--webdav-walk-timeout)"_s.arg(
            d->settings.displayUrl(), QString::number(double(d->settings.walkTimeout.count()) / 1000.0)));
    });
}

WebDavScanner::~WebDavScanner()
{
    // Set first, so that fail() and pump() do nothing from here on.
    d->done = true;
    // Replies of a manager that is not ours outlive this walk; none may call back into it.
    const QList<QNetworkReply *> running = d->inFlight.keys();
    d->inFlight.clear();
    for (QNetworkReply *reply : running) {
        // abort() emits finished() before it returns, so the connection has to go first.
        reply->disconnect(this);
        if (!reply->isFinished())
            reply->abort();
        reply->deleteLater();
    }
}

void WebDavScanner::setCancelFlag(const std::atomic_bool *flag)
{
    d->cancelFlag = flag;
}

void WebDavScanner::start()
{
    // A second run would queue the top twice and connect authenticate() twice.
    if (d->started)
        return;
    d->started = true;
    if (!d->network) {
        d->ownNetwork = std::make_unique<QNetworkAccessManager>();
        d->ownNetwork->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        d->network = d->ownNetwork.get();
    }
    connect(d->network, &QNetworkAccessManager::authenticationRequired, this, &WebDavScanner::authenticate);
    d->watch.start();
    d->walkDeadline.start(d->settings.walkTimeout);
    // The empty path stands for the base address itself; path.isEmpty() is how the other methods
    // recognise the top.
    Pending top;
    d->queueBytes += top.cost();
    d->queue.push_back(std::move(top));
    pump();
}

void WebDavScanner::cancel()
{
    // finished() may be emitted before this returns, since aborted replies finish at once.
    fail(u"The walk was stopped."_s);
}

bool WebDavScanner::isFinished() const
{
    return d->done;
}

QString WebDavScanner::error() const
{
    return d->failure;
}

WebDavScan WebDavScanner::result() const
{
    return d->result;
}

// The one place that sends requests and the one that completes the walk, so each change of state
// ends with a call to it.
void WebDavScanner::pump()
{
    if (d->done || d->aborting)
        return;
    // At least one request is allowed: with a concurrency of 0 nothing would be sent, and the
    // check after the loop would complete the walk with its queue still full.
    while (d->failure.isEmpty() && !d->entriesHit && !d->requestsHit
           && d->inFlight.size() < std::max(1, d->settings.concurrency) && !d->queue.empty()) {
        // Reached only with a collection still waiting. A walk that needs exactly maxRequests
        // requests ends with an empty queue and without the note about the limit.
        if (d->requests >= d->settings.maxRequests) {
            d->requestsHit = true;
            break;
        }
        Pending next = std::move(d->queue.back());
        d->queue.pop_back();
        d->queueBytes -= next.cost();
        send(std::move(next));
    }
    // An empty queue alone does not end the walk, because an answer still under way may add
    // collections.
    if (d->inFlight.isEmpty())
        complete();
}

void WebDavScanner::send(Pending collection)
{
    // Retries pass through here too and count against maxRequests.
    ++d->requests;
    QNetworkRequest request(collectionUrl(d->settings.url, collection.path));
    request.setRawHeader("Depth", "1");
    request.setRawHeader("Content-Type", "application/xml; charset=utf-8");
    request.setSslConfiguration(d->ssl);
    request.setTransferTimeout(int(d->settings.requestTimeout.count()));
    // Set on each request because a caller's manager may follow redirects. This way a 3xx status
    // reaches handle(), which skips the collection or, for the top, names the new address.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    const bool isTop = collection.path.isEmpty();
    QNetworkReply *reply
        = d->network->sendCustomRequest(request, "PROPFIND", isTop ? topPropfindBody() : propfindBody());
    // The reply is the key by which authenticate() and replyFinished() find their collection; a
    // reply not entered here is ignored by both.
    d->inFlight.insert(reply,
                       State::InFlight { std::move(collection), QDeadlineTimer(d->settings.answerTimeout) });
    connect(
        reply, &QNetworkReply::downloadProgress, this,
        [this, reply](qint64 received, qint64 total) {
            // Stops an oversized listing while it is arriving, or as soon as its announced length
            // is known. An unknown total is reported as -1 and passes, leaving the received count
            // to decide.
            if (received > d->settings.maxResponseBytes || total > d->settings.maxResponseBytes)
                fail(u"the listing of %1 is larger than %2 bytes; it is not read"_s
                         .arg(reply->url().toDisplayString(QUrl::RemoveUserInfo))
                         .arg(d->settings.maxResponseBytes));
        });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { replyFinished(reply); });
}

// Only the first reason is kept. The replies aborted here come back through replyFinished(), which
// drops their answers because the failure is already set.
void WebDavScanner::fail(const QString &reason)
{
    if (d->done || !d->failure.isEmpty())
        return;
    d->failure = reason;
    // Aborting finishes a reply at once; the walk completes after the last, below.
    d->aborting = true;
    // A copy of the keys, since each abort removes its entry from inFlight while the loop runs.
    const QList<QNetworkReply *> running = d->inFlight.keys();
    for (QNetworkReply *reply : running) {
        // One that already failed finishes by itself; aborting it again only makes Qt complain.
        if (!reply->isFinished() && reply->error() == QNetworkReply::NoError)
            reply->abort();
    }
    d->aborting = false;
    // Completes the walk if nothing is left in flight. A reply passed over above is still in the
    // table, and its own finished() brings the walk here later.
    pump();
}

void WebDavScanner::complete()
{
    if (d->done)
        return;
    d->done = true;
    d->watch.stop();
    d->walkDeadline.stop();
    // The swap releases the queue's memory, which clear() may hold on to.
    std::deque<Pending>().swap(d->queue);
    d->queueBytes = 0;
    if (d->failure.isEmpty()) {
        const WebDavSettings &settings = d->settings;
        const QString where = settings.displayUrl();
        WebDavScan &result = d->result;
        // The tally is emptied into the result, which works once; the done flag above guards
        // against a second time.
        result.scan = d->tally.take();
        result.scan.rootName = rootDisplayName(settings.url);
        result.quota = d->quota;
        if (d->depthSkipped > 0) {
            result.notes.append(
                u"the walk of %1 reached the depth limit (%2 levels, --webdav-max-depth): %3 "
                u"collections below it were not listed and their files are not counted"_s.arg(where)
                    .arg(settings.maxDepth)
                    .arg(d->depthSkipped));
        }
        if (d->entriesHit) {
            result.notes.append(
                u"the walk of %1 stopped at %2 entries (--webdav-max-entries): the counts cover "
                u"only the part that was listed"_s.arg(where)
                    .arg(settings.maxEntries));
        }
        if (d->requestsHit) {
            result.notes.append(
                u"the walk of %1 stopped after %2 requests (--webdav-max-requests): the counts "
                u"cover only the part that was listed"_s.arg(where)
                    .arg(settings.maxRequests));
        }
        if (d->queueSkipped > 0) {
            result.notes.append(
                u"the walk of %1 found more collections than it keeps waiting to be listed "
                u"(%2 bytes of names): %3 collections were not listed and their files are not "
                u"counted"_s.arg(where)
                    .arg(settings.maxPendingBytes)
                    .arg(d->queueSkipped));
        }
        if (d->unreadable > 0) {
            result.notes.append(
                u"the walk of %1 skipped %2 collection(s) the server could not list (a server "
                u"error or a dropped connection, twice), such as %3"_s.arg(where)
                    .arg(d->unreadable)
                    .arg(d->firstUnreadable));
        }
        if (d->dropped > 0) {
            result.notes.append(
                u"the walk of %1 left out %2 entries whose hrefs lie outside the collection or "
                u"cannot be used, such as \"%3\""_s.arg(where)
                    .arg(d->dropped)
                    .arg(d->firstDropped));
        }
        if (d->loops > 0) {
            result.notes.append(u"the walk of %1 did not enter %2 collection(s) that list the same as a "
                                u"collection above them (a link loop), such as %3"_s.arg(where)
                                    .arg(d->loops)
                                    .arg(d->firstLoop));
        }
    }
    // Comes last, so a slot can already read isFinished(), error() and result().
    Q_EMIT finished();
}

void WebDavScanner::replyFinished(QNetworkReply *reply)
{
    const auto it = d->inFlight.find(reply);
    if (it == d->inFlight.end())
        return;
    // Taken out before the entry is removed, which invalidates the iterator.
    Pending collection = std::move(it->collection);
    // Removed before handle() runs: a fail() from there must not abort this reply, and pump() must
    // see its slot as free.
    d->inFlight.remove(reply);
    // Deletion waits for the event loop, so handle() can still read the reply.
    reply->deleteLater();
    // Answers that arrive after a failure or after the entry limit are discarded unread.
    if (d->failure.isEmpty() && !d->done && !d->entriesHit)
        handle(reply, collection);
    pump();
}

// Puts a collection back for its one retry and returns true. The second time it is counted as
// skipped and false is returned, except for the top, without which there is nothing to report and
// the walk fails.
bool WebDavScanner::retryOrSkip(Pending &collection, const QString &why)
{
    if (collection.attempt == 0) {
        ++collection.attempt;
        d->queueBytes += collection.cost();
        // The back is taken first, so the retry comes before the other waiting collections.
        d->queue.push_back(std::move(collection));
        return true;
    }
    const QString where
        = collectionUrl(d->settings.url, collection.path).toDisplayString(QUrl::RemoveUserInfo);
    if (collection.path.isEmpty()) {
        fail(u"cannot list %1: %2 (tried twice)"_s.arg(where, why));
        return false;
    }
    d->tally.addSkipped();
    if (d->unreadable++ == 0)
        d->firstUnreadable = u"%1 (%2)"_s.arg(where, why);
    return false;
}

// Judges an answer from the outside in: transport, login, status, completeness, then content. Only
// a listing that passes all of these reaches the tally, so a retried collection is not counted
// twice.
void WebDavScanner::handle(QNetworkReply *reply, Pending &collection)
{
    const WebDavSettings &settings = d->settings;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString where = reply->url().toDisplayString(QUrl::RemoveUserInfo);
    const bool isTop = collection.path.isEmpty();
    const QNetworkReply::NetworkError error = reply->error();
    if (error == QNetworkReply::OperationCanceledError) {
        // Ours are aborted only after the walk failed; this one is Qt's transfer timeout.
        fail(u"%1 sent nothing for %2 s"_s.arg(where).arg(double(settings.requestTimeout.count()) / 1000.0));
        return;
    }
    // Checked ahead of the general error test and for subcollections too: a refused login ends the
    // walk wherever it happens.
    if (status == 401) {
        const QStringList schemes = offeredSchemes(reply->rawHeader("WWW-Authenticate"));
        const QString asked = schemes.isEmpty() ? QString() : u", it asks for "_s + schemes.join(u" or "_s);
        // A 401 that names no scheme is treated as a refused password, as nothing shows that
        // another kind of login is wanted.
        const bool speaks = schemes.isEmpty() || schemes.contains(u"Basic"_s, Qt::CaseInsensitive)
            || schemes.contains(u"Digest"_s, Qt::CaseInsensitive);
        if (settings.user.isEmpty()) {
            fail(u"%1 asks for a user name and password (HTTP 401%2); give --webdav-user and the password"_s
                     .arg(where, asked));
        } else if (!speaks) {
            fail(u"%1 asks for a login of another kind (HTTP 401%2); the walk logs in with Basic or Digest"_s
                     .arg(where, asked));
        } else {
            fail(u"%1 refused the user name or password (HTTP 401%2)"_s.arg(where, asked));
        }
        return;
    }
    // Qt also reports an error for statuses such as 404 or 500. Those pass this test and are
    // judged by number below; here the connection failed before a status (0) or during a
    // successful answer.
    if (error != QNetworkReply::NoError && (status == 0 || (status >= 200 && status < 300))) {
        if (isDroppedConnection(error))
            retryOrSkip(collection, reply->errorString());
        else
            fail(u"cannot list %1: %2"_s.arg(where, reply->errorString()));
        return;
    }
    // One forbidden, vanished or redirected subcollection does not spoil the rest of the walk. The
    // same answers for the top fall through to a failure.
    if (!isTop && (status == 403 || status == 404 || (status >= 300 && status < 400))) {
        d->tally.addSkipped();
        return;
    }
    if (status >= 300 && status < 400) {
        fail(u"%1 redirects to %2 (HTTP %3); give that address to --webdav"_s
                 .arg(where, QString::fromLatin1(reply->rawHeader("Location")).left(200))
                 .arg(status));
        return;
    }
    if (status >= 500) {
        retryOrSkip(collection, u"HTTP %1"_s.arg(status));
        return;
    }
    // Any other status, 200 included, means that no listing was sent, and it ends the walk even
    // below the top.
    if (status != 207) {
        fail(u"%1 answered HTTP %2 to PROPFIND, not a WebDAV listing (207)"_s.arg(where).arg(status));
        return;
    }
    const QByteArray body = reply->readAll();
    bool hasLength = false;
    const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&hasLength);
    // A length is passed on only if the header held a number. The encoding goes along because
    // Content-Length counts encoded bytes, while readAll() returns what Qt has decoded.
    if (HttpWire::isCutShort(body.size(), hasLength ? std::optional(announced) : std::nullopt,
                             reply->rawHeader("Content-Encoding"))) {
        retryOrSkip(collection,
                    u"the listing was cut short (%1 of %2 bytes)"_s.arg(body.size()).arg(announced));
        return;
    }
    if (body.size() > settings.maxResponseBytes) {
        fail(u"the listing of %1 is larger than %2 bytes; it is not read"_s.arg(where).arg(
            settings.maxResponseBytes));
        return;
    }
    const MultistatusParser::Listing listing = MultistatusParser::parse(body, reply->url(), settings.url);
    if (!listing.error.isEmpty()) {
        fail(u"the listing of %1 cannot be used: %2"_s.arg(where, listing.error));
        return;
    }
    // Going on would report an empty collection. Hrefs that all lie elsewhere suggest the server
    // knows itself by another address.
    if (listing.resources.isEmpty() && listing.ignoredCount > 0) {
        fail(u"none of the %1 entries listed for %2 lies in the collection (such as \"%3\"); is the address "
             u"the one the server calls itself?"_s.arg(listing.ignoredCount)
                 .arg(where, listing.firstIgnoredHref));
        return;
    }
    if (listing.ignoredCount > 0 && d->dropped == 0)
        d->firstDropped = listing.firstIgnoredHref;
    d->dropped += listing.ignoredCount;

    // Depth 1 lists the children; anything else a server adds is not walked from here.
    std::vector<const MultistatusParser::Resource *> children;
    QSet<QByteArray> names;
    for (const MultistatusParser::Resource &resource : listing.resources) {
        // A Depth 1 listing includes the collection itself, which is not its own child. At the top
        // this entry carries the quota: 30 used and 70 available become a total of 100. A negative
        // figure or an overflowing sum leaves the quota unset.
        if (resource.path == collection.path) {
            qint64 total = 0;
            if (isTop && resource.quotaUsedBytes >= 0 && resource.quotaAvailableBytes >= 0
                && !qAddOverflow(resource.quotaUsedBytes, resource.quotaAvailableBytes, &total))
                d->quota = VolumeUsage { resource.quotaUsedBytes, total };
            continue;
        }
        // A child has exactly one segment more and the same ones before it: for a/b, a/b/c is
        // taken, while a/b/c/d and a/x/c are not.
        if (resource.path.size() != collection.path.size() + 1
            || !std::equal(collection.path.cbegin(), collection.path.cend(), resource.path.cbegin()))
            continue;
        // A name listed twice would otherwise be counted twice.
        if (names.contains(resource.path.constLast()))
            continue;
        names.insert(resource.path.constLast());
        children.push_back(&resource);
    }

    // A server that follows links lists a loop's folder with the very entries of a folder above
    // it, and would do so again at every level below.
    std::sort(children.begin(), children.end(),
              [](const auto *a, const auto *b) { return a->path.constLast() < b->path.constLast(); });
    // Hashes name, kind, size and time of each child. The children are sorted by name first, so
    // the order in which the server lists them does not matter.
    quint64 signature = 0xcbf29ce484222325ULL;
    for (const MultistatusParser::Resource *child : children) {
        const qint64 fields[] = { child->isCollection ? 1 : 0, child->size, child->modifiedMs };
        signature = mix(signature, child->path.constLast());
        signature = mix(signature, QByteArrayView(reinterpret_cast<const char *>(fields), sizeof(fields)));
    }
    // If a/link leads back to a, both listings hold the same entries and have the same signature,
    // so a/link is left before any of its files is tallied. An empty collection has nothing to
    // enter and is not taken for a loop.
    if (!children.empty()
        && std::find(collection.ancestry.cbegin(), collection.ancestry.cend(), signature)
            != collection.ancestry.cend()) {
        if (d->loops++ == 0)
            d->firstLoop = where;
        return;
    }

    // Empty but never null at the top: the tally compares folders byte by byte.
    const QByteArray folder = collection.path.isEmpty() ? QByteArray("", 0) : collection.path.join('/');
    for (const MultistatusParser::Resource *child : children) {
        // With a limit of 3 the fourth entry sets the flag and is not counted, while exactly three
        // entries do not. Files and collections count alike, and what was tallied before stays in
        // the result.
        if (++d->entries > settings.maxEntries) {
            d->entriesHit = true;
            return;
        }
        const QByteArray &name = child->path.constLast();
        if (!child->isCollection) {
            d->tally.addFile(folder, name, std::max<qint64>(0, child->size),
                             std::max<qint64>(0, child->modifiedMs), collection.bucket, collection.shared);
            continue;
        }
        Pending next { child->path, collection.ancestry, collection.bucket, collection.shared, 0 };
        next.ancestry.push_back(signature);
        // Each collection directly below the top opens a bucket, even one that the limits below
        // keep from being listed; deeper ones keep what they inherited.
        if (isTop) {
            next.bucket = d->tally.addBucket(name);
            next.shared = name == FolderScan::sharedFolderName;
        }
        // The top has no segments, so a limit of 2 still lists a/b but not a/b/c.
        if (child->path.size() > settings.maxDepth) {
            ++d->depthSkipped;
            continue;
        }
        const qint64 cost = next.cost();
        // Passes over this collection only; smaller ones may still fit, and room returns as the
        // queue is worked off.
        if (d->queueBytes + cost > settings.maxPendingBytes) {
            ++d->queueSkipped;
            continue;
        }
        d->queueBytes += cost;
        d->queue.push_back(std::move(next));
    }
}

void WebDavScanner::authenticate(QNetworkReply *reply, QAuthenticator *authenticator)
{
    // A shared manager signals for its other users' requests as well; those are not in the table
    // and are left alone.
    const auto it = d->inFlight.find(reply);
    if (it == d->inFlight.end() || d->settings.user.isEmpty())
        return;
    // Asked again for the same request: the server refused what was given. Unanswered, the
    // request ends with the 401, which says so.
    if (it->credentialsGiven)
        return;
    const QUrl url = reply->url();
    // The password goes only over https or to this machine, the rule
    // WebDavSettings::addressProblem() applies to the address at the start.
    if (url.scheme() != u"https" && !WebDavSettings::isLoopbackHost(url.host()))
        return;
    it->credentialsGiven = true;
    authenticator->setUser(d->settings.user);
    authenticator->setPassword(d->settings.password);
}

void WebDavScanner::checkDeadlines()
{
    if (d->cancelFlag && d->cancelFlag->load(std::memory_order_relaxed)) {
        fail(u"The walk was stopped."_s);
        return;
    }
    for (auto it = d->inFlight.cbegin(); it != d->inFlight.cend(); ++it) {
        if (it->deadline.hasExpired()) {
            fail(u"%1 did not send a complete answer within %2 s"_s.arg(
                it.key()->url().toDisplayString(QUrl::RemoveUserInfo),
                QString::number(double(d->settings.answerTimeout.count()) / 1000.0)));
            // Leaving at once is necessary: fail() removes entries from the table this loop is
            // iterating over.
            return;
        }
    }
}

WebDavScan WebDavScanner::scan(const WebDavSettings &settings, const QDateTime &now, int listLimit,
                               const std::atomic_bool *cancel)
{
    // The null network makes start() create a manager of its own for this walk.
    return WalkThread::run<WebDavScanner>(
        [&] { return std::make_unique<WebDavScanner>(settings, now, nullptr, listLimit); }, cancel);
}
