/*
 * Walks S3 buckets with asynchronous requests and adds each object to a folder tally. The first
 * request lists the buckets; after that each bucket goes through a chain of its own: find out
 * whether it is public, then list page after page. Answers pass through replyFinished, which weeds
 * out general failures, calls the handler stored with the request and then lets pump start more
 * buckets or finish. The walk ends once, in complete or in fail, and both emit finished(). All
 * state sits in State and is changed from the callbacks, so nothing here takes a lock.
 */
#include "S3Scanner.h"

#include "FolderScanTally.h"
#include "Models/HttpWire.h"
#include "S3ListParser.h"
#include "S3Signer.h"
#include "WalkThread.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QTimer>

#include <deque>

using namespace Qt::StringLiterals;

namespace {

using Pairs = QList<std::pair<QByteArray, QByteArray>>;

// Stands in for a bucket index in requests that go to the endpoint itself.
constexpr int noBucket = -1;

} // namespace

// The progress of one bucket. Requests refer to it by its index in State::buckets, which therefore
// must not be reordered once buckets are being walked.
struct S3Scanner::Bucket
{
    QByteArray name;
    int tallyIndex = -1;
    // Has to be settled before the first page is listed, since it is handed to the tally with each
    // file.
    bool shared = false;
    // Continuation token for the next page; empty until the first page has been read.
    QByteArray token;
    qint64 pages = 0;
};

struct S3Scanner::Answer
{
    // Stays 0 when no HTTP answer arrived.
    int status = 0;
    QByteArray body;
    QString code; // the S3 error code of a refusal
    QString where; // the address, as it may be shown
};

struct S3Scanner::State
{
    State(S3Settings s, const QDateTime &now, int listLimit)
        : settings(std::move(s))
        , signer(settings.accessKeyId, settings.secretAccessKey, settings.sessionToken, settings.region)
        , tally(now, listLimit)
    { }

    // Must be declared before signer: members are initialised in this order, and the signer is
    // built from the settings already moved in here.
    S3Settings settings;
    S3Signer signer;
    FolderScanTally tally;
    // Set only when the caller passed no manager; `network` then points to this one.
    std::unique_ptr<QNetworkAccessManager> ownNetwork;
    // Does not own the manager, and turns null if that is destroyed elsewhere.
    QPointer<QNetworkAccessManager> network;
    QSslConfiguration ssl;
    QTimer deadlineCheck;
    QDeadlineTimer walkDeadline;
    // Belongs to the caller and has to stay valid while the walk runs; checkDeadlines polls it.
    const std::atomic_bool *cancelFlag = nullptr;
    // The requests whose answers still matter, each with its bucket and handler. Taking a reply
    // out is how it is disowned: replyFinished ignores a reply it does not find here.
    QHash<QNetworkReply *, std::pair<int, Handler>> inFlight;
    std::vector<Bucket> buckets;
    std::deque<int> waiting; // buckets whose walk has not begun
    // A bucket counts from its first request in pump until its last page, so the limit holds for
    // whole buckets rather than single requests.
    int bucketsRunning = 0;
    // True while the usage request is out; complete() will not finish the walk before it is
    // answered.
    bool usagePending = false;
    QString ownerId;
    VolumeUsage quota;
    // Counts each key over all buckets, folder markers and empty keys included, against
    // maxEntries.
    qint64 entries = 0;
    qint64 requests = 0;
    bool entriesHit = false;
    bool started = false;
    bool finished = false;
    QString error;
    S3Scan result;
};

S3Scanner::S3Scanner(S3Settings settings, const QDateTime &now, QNetworkAccessManager *network, int listLimit,
                     QObject *parent)
    : QObject(parent)
    , d(std::make_unique<State>(std::move(settings), now, listLimit))
{
    d->network = network;
    d->ssl = QSslConfiguration::defaultConfiguration();
    d->ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    // These are added to the default authorities and do not replace them.
    if (!d->settings.extraCertificates.isEmpty())
        d->ssl.addCaCertificates(d->settings.extraCertificates);
    // Bounds how late a cancellation or an expired deadline is noticed: about 50 ms while the
    // event loop runs.
    d->deadlineCheck.setInterval(50);
    connect(&d->deadlineCheck, &QTimer::timeout, this, &S3Scanner::checkDeadlines);
}

S3Scanner::~S3Scanner()
{
    // Replies of a manager that is not ours outlive this walk; none may call back into it.
    const auto running = d->inFlight.keys();
    // Emptied before the aborts, because abort() emits finished() at once and would otherwise
    // reach into an object being destroyed.
    d->inFlight.clear();
    for (QNetworkReply *reply : running) {
        reply->disconnect(this);
        if (!reply->isFinished())
            reply->abort();
        reply->deleteLater();
    }
}

void S3Scanner::setCancelFlag(const std::atomic_bool *flag)
{
    d->cancelFlag = flag;
}

bool S3Scanner::isFinished() const
{
    return d->finished;
}

QString S3Scanner::error() const
{
    return d->error;
}

S3Scan S3Scanner::result() const
{
    return d->result;
}

// Works once; later calls do nothing, also after the walk has ended.
void S3Scanner::start()
{
    if (d->started)
        return;
    d->started = true;
    if (!d->network) {
        d->ownNetwork = std::make_unique<QNetworkAccessManager>();
        // Redirects are not followed: the 3xx comes back as an answer, and refusal() can then
        // explain it.
        d->ownNetwork->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        d->network = d->ownNetwork.get();
    }
    d->walkDeadline = QDeadlineTimer(d->settings.walkTimeout);
    d->deadlineCheck.start();
    // The list of buckets also names the key's user, which the usage figures need.
    send(noBucket, {}, {}, &S3Scanner::bucketsListed);
}

// Ends the walk as a failure, so finished() is still emitted; it has no effect on a walk that is
// already over.
void S3Scanner::cancel()
{
    fail(u"The walk was stopped."_s);
}

// Builds, signs and sends one GET, and records which handler gets the answer. The signer is given
// the decoded path and the plain query pairs, while the URL gets the encoded form of the same
// values; the two must describe the same request or the gateway refuses the signature.
void S3Scanner::send(int bucket, const QByteArray &subresource, const Pairs &query, Handler handler,
                     bool anonymous)
{
    const QUrl &endpoint = d->settings.endpoint;
    QUrl url = endpoint;
    QByteArray path = endpoint.path(QUrl::FullyDecoded).toUtf8();
    if (bucket != noBucket) {
        const QByteArray &name = d->buckets.at(size_t(bucket)).name;
        // The bucket goes either into the host or into the path. The name is appended without a
        // separator, so the endpoint's path has to end in '/': "/" and "photos" give "/photos".
        if (d->settings.virtualHost)
            url.setHost(QString::fromUtf8(name) + u'.' + endpoint.host());
        else
            path += name;
    }
    path += subresource;
    // The text is already percent-encoded, and StrictMode keeps QUrl from reinterpreting it, which
    // could make the address differ from what was signed.
    url.setPath(QString::fromLatin1(S3Signer::uriEncode(path, true)), QUrl::StrictMode);
    const QByteArray encodedQuery = S3Signer::encodedQuery(query);
    if (!encodedQuery.isEmpty())
        url.setQuery(QString::fromLatin1(encodedQuery), QUrl::StrictMode);

    // The port only when it is not the scheme's own, as the gateway signs it.
    const int port = url.port() == HttpWire::defaultPort(url.scheme()) ? -1 : url.port();
    // Set explicitly in both branches below, so that the Host header sent is the very one covered
    // by the signature.
    const QByteArray host = HttpWire::hostAndPort(url.host(QUrl::FullyEncoded), port).toUtf8();
    QNetworkRequest request(url);
    if (anonymous) {
        request.setRawHeader("host", host);
    } else {
        // A GET has no body, so this is the hash of empty input.
        const QByteArray payloadHash = S3Signer::sha256Hex({});
        S3Signer::Request signable {
            "GET", path, query, { { "host", host }, { "x-amz-content-sha256", payloadHash } }, payloadHash
        };
        // Shifts the signing time by the configured offset, for a gateway whose clock differs from
        // this machine's.
        const QDateTime now = QDateTime::currentDateTimeUtc().addSecs(d->settings.clockOffset.count());
        // The headers are copied to the request only after signing, so a header that sign() puts
        // into `signable` is sent as well.
        const QByteArray authorization = d->signer.sign(signable, now);
        for (const auto &[name, value] : signable.headers)
            request.setRawHeader(name, value);
        request.setRawHeader("Authorization", authorization);
    }
    request.setSslConfiguration(d->ssl);
    request.setTransferTimeout(int(d->settings.requestTimeout.count()));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = d->network->get(request);
    ++d->requests;
    d->inFlight.insert(reply, { bucket, handler });
    connect(
        reply, &QNetworkReply::downloadProgress, this,
        [this, reply](qint64 received, qint64 total) {
            // Stops an oversized answer while it is still arriving. The announced total can trip
            // this before the body does; it is -1 when unknown, and then only the received bytes
            // count.
            if (received > d->settings.maxResponseBytes || total > d->settings.maxResponseBytes)
                fail(u"the answer from %1 is larger than %2 bytes; it is not read"_s
                         .arg(reply->url().toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery))
                         .arg(d->settings.maxResponseBytes));
        });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { replyFinished(reply); });
}

// The one way in for answers. Failures that end the walk whatever was asked are dealt with here,
// so handlers see only complete answers of acceptable size, though with any HTTP status.
void S3Scanner::replyFinished(QNetworkReply *reply)
{
    reply->deleteLater();
    const auto it = d->inFlight.constFind(reply);
    // fail() and the destructor empty the map before aborting, so the replies they abort stop
    // here.
    if (it == d->inFlight.cend())
        return;
    // A copy, because the erase below invalidates the iterator.
    const auto [bucket, handler] = it.value();
    d->inFlight.erase(it);
    if (d->finished)
        return;

    Answer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.where = reply->url().toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
    // Qt also reports statuses such as 403 or 404 as errors. Only an error without a status means
    // that no answer came; the others go on to the handler.
    if (reply->error() != QNetworkReply::NoError && answer.status == 0) {
        // Replies aborted by the walk itself never get this far, so a cancelled one here has run
        // into the transfer timeout.
        if (reply->error() == QNetworkReply::OperationCanceledError) {
            fail(u"the S3 gateway at %1 sent nothing for %2 s"_s.arg(d->settings.displayUrl())
                     .arg(double(d->settings.requestTimeout.count()) / 1000.0));
        } else {
            fail(u"cannot reach the S3 gateway at %1: %2"_s.arg(d->settings.displayUrl(),
                                                                reply->errorString()));
        }
        return;
    }
    answer.body = reply->readAll();
    // Checked again on the whole body, since the progress signal need not have reported its final
    // size.
    if (answer.body.size() > d->settings.maxResponseBytes) {
        fail(u"the answer from %1 is larger than %2 bytes; it is not read"_s.arg(answer.where)
                 .arg(d->settings.maxResponseBytes));
        return;
    }
    // A connection closed early is not always reported as an error; a short body is one.
    bool hasLength = false;
    const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&hasLength);
    const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
    // With another content encoding the announced length counts encoded bytes and may rightly
    // differ from what was read.
    if (answer.status == 200 && hasLength && (encoding.isEmpty() || encoding == "identity")
        && announced != answer.body.size()) {
        fail(u"the answer from %1 was cut short (%2 of %3 bytes)"_s.arg(answer.where)
                 .arg(answer.body.size())
                 .arg(announced));
        return;
    }
    if (answer.status >= 300) {
        // Empty when the body is no S3 error document; handlers then have only the status to go
        // by.
        answer.code = S3ListParser::parseError(answer.body).code;
        // These three say the request as a whole was refused, whatever it asked for.
        if (answer.code == u"SignatureDoesNotMatch") {
            fail(u"the S3 gateway at %1 refused the signature (SignatureDoesNotMatch): the secret key does "
                 u"not "
                 u"belong to the access key"_s.arg(d->settings.displayUrl()));
            return;
        }
        if (answer.code == u"InvalidAccessKeyId") {
            fail(u"the S3 gateway at %1 does not know the access key (InvalidAccessKeyId)"_s.arg(
                d->settings.displayUrl()));
            return;
        }
        if (answer.code == u"RequestTimeTooSkewed") {
            fail(u"the S3 gateway at %1 refused the request's time (RequestTimeTooSkewed): this machine's "
                 u"clock "
                 u"differs from the gateway's by more than it allows (15 minutes); set the clock right"_s.arg(
                     d->settings.displayUrl()));
            return;
        }
    }
    (this->*handler)(bucket, answer);
    // Must follow the handler: the handler first sends the bucket's next request, and only then
    // does an empty inFlight mean that nothing is left to do. If the handler has failed the walk,
    // pump returns at once.
    pump();
}

// Words a refusal for the user, from the most specific cause to the least. `what` has to complete
// both "may not ..." and "asked to ...".
QString S3Scanner::refusal(int bucket, const Answer &answer, const QString &what) const
{
    const QString name
        = bucket == noBucket ? QString() : QString::fromUtf8(d->buckets.at(size_t(bucket)).name);
    if (answer.code == u"NoSuchBucket")
        return u"the bucket %1 does not exist at %2 (NoSuchBucket)"_s.arg(name, d->settings.displayUrl());
    if (answer.code == u"AccessDenied" || answer.status == 403) {
        return u"the key may not %1 at %2 (%3)"_s.arg(what, d->settings.displayUrl(),
                                                      answer.code.isEmpty() ? u"HTTP 403"_s : answer.code);
    }
    if (answer.status >= 300 && answer.status < 400) {
        return u"%1 redirects (HTTP %2): give the gateway's own address to --s3, or try --s3-virtual-host"_s
            .arg(answer.where)
            .arg(answer.status);
    }
    return u"the S3 gateway at %1 answered HTTP %2%3 when asked to %4"_s.arg(
        d->settings.displayUrl(), QString::number(answer.status),
        answer.code.isEmpty() ? QString() : u" ("_s + answer.code + u')', what);
}

// Configured bucket names take precedence over the gateway's list. A key that may not list buckets
// can still walk named ones, but then the owner stays unknown and no usage is asked for.
void S3Scanner::bucketsListed(int, const Answer &answer)
{
    QStringList names = d->settings.buckets;
    if (answer.status == 200) {
        const S3ListParser::Buckets buckets = S3ListParser::parseBuckets(answer.body);
        if (!buckets.error.isEmpty()) {
            fail(u"the list of buckets from %1 cannot be used: %2"_s.arg(answer.where, buckets.error));
            return;
        }
        d->ownerId = buckets.ownerId;
        if (names.isEmpty())
            names = buckets.names;
    } else if (names.isEmpty()) {
        fail(refusal(noBucket, answer, u"list its buckets; name them with --s3-bucket"_s));
        return;
    }
    // Buckets are listed in a fixed order so that ties in the tally come out the same each walk.
    names.sort();
    for (const QString &name : std::as_const(names)) {
        const QByteArray utf8 = name.toUtf8();
        // Tally index and position are fixed here. No bucket is added later, which is why handlers
        // may hold references into the vector.
        d->buckets.push_back(Bucket { utf8, d->tally.addBucket(utf8), false, {}, 0 });
        d->waiting.push_back(int(d->buckets.size()) - 1);
    }
    if (!d->ownerId.isEmpty()) {
        d->usagePending = true;
        send(noBucket, "admin/user",
             { { "uid", d->ownerId.toUtf8() }, { "stats", "True" }, { "sync", "True" } },
             &S3Scanner::usageRead);
    }
}

void S3Scanner::usageRead(int, const Answer &answer)
{
    d->usagePending = false;
    // Without the caps to read it the gateway refuses; the walk goes on without a quota.
    if (answer.status != 200)
        return;
    // The answer also holds the user's keys: only the two figures are taken from it.
    const QJsonObject user = QJsonDocument::fromJson(answer.body).object();
    const QJsonObject stats = user.value(u"stats"_s).toObject();
    const QJsonObject quota = user.value(u"user_quota"_s).toObject();
    // -1 stands for a missing or non-numeric figure, so it is not confused with a real 0.
    const qint64 used = stats.value(u"size"_s).toInteger(-1);
    const qint64 maxSize = quota.value(u"max_size"_s).toInteger(-1);
    // A quota needs all three: switched on, a positive limit and a known usage. With size 500 and
    // max_size 2000 it becomes { 500, 2000 }; with max_size -1 it stays unset.
    if (quota.value(u"enabled"_s).toBool() && maxSize > 0 && used >= 0)
        d->quota = VolumeUsage { used, maxSize };
}

// Tops up the running buckets and notices the end of the walk. With a concurrency of 4 and ten
// buckets, four start at once and a fifth when one of them is done.
void S3Scanner::pump()
{
    if (d->finished)
        return;
    // A concurrency of 0 or less counts as 1; otherwise no bucket would ever start and the walk
    // would end empty.
    while (!d->entriesHit && d->bucketsRunning < std::max(1, d->settings.concurrency)
           && !d->waiting.empty()) {
        const int bucket = d->waiting.front();
        d->waiting.pop_front();
        ++d->bucketsRunning;
        send(bucket, {}, { { "policyStatus", {} } }, &S3Scanner::policyStatusRead);
    }
    // Each unfinished bucket has exactly one request out, so an empty map means that all of them
    // are done.
    if (d->inFlight.isEmpty())
        complete();
}

// First step of a bucket: decides how to learn whether it is public. A clear answer leads straight
// to the listing, a 403 to an unsigned probe, and anything else to the ACL.
void S3Scanner::policyStatusRead(int bucket, const Answer &answer)
{
    if (answer.code == u"NoSuchBucket") {
        // A bucket that does not exist ends the whole walk, not just its own part.
        fail(refusal(bucket, answer, {}));
        return;
    }
    if (answer.status == 200) {
        if (const auto isPublic = S3ListParser::policyStatusIsPublic(answer.body)) {
            d->buckets.at(size_t(bucket)).shared = *isPublic;
            listNextPage(bucket);
            return;
        }
    }
    // Only the bucket's owner may read its policy status or ACL; anyone else asks the way
    // anyone would, without signing.
    if (answer.status == 403) {
        // With max-keys=0 only the status matters: whether anyone may list the bucket shows
        // without any keys being sent.
        send(bucket, {}, { { "list-type", "2" }, { "max-keys", "0" } }, &S3Scanner::anonymousListRead, true);
        return;
    }
    // A gateway without policy status: the ACL says the same for most buckets.
    send(bucket, {}, { { "acl", {} } }, &S3Scanner::aclRead);
}

// Second choice after the policy status. When the ACL cannot be read either, whatever the reason,
// the unsigned probe decides.
void S3Scanner::aclRead(int bucket, const Answer &answer)
{
    if (answer.status != 200) {
        send(bucket, {}, { { "list-type", "2" }, { "max-keys", "0" } }, &S3Scanner::anonymousListRead, true);
        return;
    }
    d->buckets.at(size_t(bucket)).shared = S3ListParser::aclIsPublic(answer.body);
    listNextPage(bucket);
}

// Only a 200 makes the bucket shared; every other status counts as private, and the listing goes
// on either way.
void S3Scanner::anonymousListRead(int bucket, const Answer &answer)
{
    d->buckets.at(size_t(bucket)).shared = answer.status == 200;
    listNextPage(bucket);
}

// Asks for the page after state.token, or for the first page while the token is empty. Keys are
// requested URL-encoded because XML cannot carry every byte a key may hold.
void S3Scanner::listNextPage(int bucket)
{
    const Bucket &state = d->buckets.at(size_t(bucket));
    Pairs query { { "list-type", "2" }, { "max-keys", "1000" }, { "encoding-type", "url" } };
    if (!state.token.isEmpty())
        query.append({ "continuation-token", state.token });
    send(bucket, {}, query, &S3Scanner::pageListed);
}

// Adds one page to the tally, then takes one of three ways: the entry bound was hit, another page
// follows, or the bucket is done. In the first and last case the bucket gives up its place in
// bucketsRunning.
void S3Scanner::pageListed(int bucket, const Answer &answer)
{
    Bucket &state = d->buckets.at(size_t(bucket));
    if (answer.status != 200) {
        fail(refusal(bucket, answer, u"list the bucket %1"_s.arg(QString::fromUtf8(state.name))));
        return;
    }
    const S3ListParser::Page page = S3ListParser::parseListing(answer.body);
    if (!page.error.isEmpty()) {
        fail(u"the listing of the bucket %1 from %2 cannot be used: %3"_s.arg(
            QString::fromUtf8(state.name), d->settings.displayUrl(), page.error));
        return;
    }
    for (const S3ListParser::Object &object : page.objects) {
        // Counted before markers are skipped, so they use up the bound too. With a limit of 1000,
        // key 1001 sets the flag and is not tallied.
        if (++d->entries > d->settings.maxEntries) {
            d->entriesHit = true;
            break;
        }
        // A key ending in '/' marks a folder, as tools that show buckets as folders make them.
        if (object.key.isEmpty() || object.key.endsWith('/'))
            continue;
        const qsizetype slash = object.key.lastIndexOf('/');
        // The bucket acts as the top folder: "a/b/c.txt" in "photos" is file "c.txt" in
        // "photos/a/b", and a key without a slash lies in "photos" itself.
        const QByteArray folder = slash < 0 ? state.name : state.name + '/' + object.key.left(slash);
        d->tally.addFile(folder, object.key.mid(slash + 1), object.size, object.modifiedMs, state.tallyIndex,
                         state.shared);
    }
    ++state.pages;
    if (d->entriesHit) {
        // Waiting buckets are dropped. Those already running stop by themselves, as the next key
        // they list is over the bound as well.
        d->waiting.clear();
        --d->bucketsRunning;
        return;
    }
    if (page.truncated) {
        // The same token again would fetch the same page for ever. On the first page state.token
        // is empty, and the parser has made sure that nextToken is not.
        if (page.nextToken == state.token) {
            fail(u"the listing of the bucket %1 from %2 repeats its continuation token"_s.arg(
                QString::fromUtf8(state.name), d->settings.displayUrl()));
            return;
        }
        state.token = page.nextToken;
        listNextPage(bucket);
        return;
    }
    --d->bucketsRunning;
}

// The first reason wins, and later calls change nothing. The result keeps its default value, so
// error() has to be looked at before result().
void S3Scanner::fail(const QString &reason)
{
    if (d->finished)
        return;
    d->finished = true;
    d->error = reason;
    d->deadlineCheck.stop();
    const auto running = d->inFlight.keys();
    // finished is set and the map emptied before any abort, because abort() calls back into
    // replyFinished synchronously.
    d->inFlight.clear();
    for (QNetworkReply *reply : running)
        if (!reply->isFinished())
            reply->abort();
    Q_EMIT finished();
}

void S3Scanner::complete()
{
    // The usage answer may come after the last page; pump runs again after it and gets here a
    // second time.
    if (d->finished || d->usagePending)
        return;
    d->finished = true;
    d->deadlineCheck.stop();
    S3Scan &result = d->result;
    result.scan = d->tally.take();
    result.scan.source = FolderScan::Source::s3Buckets;
    result.scan.rootName = d->settings.endpoint.host();
    result.quota = d->quota;
    result.requests = d->requests;
    // Reaching the bound is no failure: the partial tally is delivered, with a note saying that it
    // is partial.
    if (d->entriesHit) {
        result.notes.append(u"the walk of %1 stopped at %2 objects: the counts cover only the part that was "
                            u"listed"_s.arg(d->settings.displayUrl())
                                .arg(d->settings.maxEntries));
    }
    Q_EMIT finished();
}

void S3Scanner::checkDeadlines()
{
    // Relaxed order is enough, as the flag announces no other data. It is looked at first, so a
    // stopped walk is reported as stopped even when its time is up too.
    if (d->cancelFlag && d->cancelFlag->load(std::memory_order_relaxed)) {
        fail(u"The walk was stopped."_s);
        return;
    }
    if (d->walkDeadline.hasExpired()) {
        fail(u"the walk of %1 took longer than %2 s"_s.arg(d->settings.displayUrl())
                 .arg(d->settings.walkTimeout.count() / 1000));
    }
}

// Runs a whole walk for a caller that wants the result back from one call. Passing no manager
// makes start() create one that belongs to the scanner.
S3Scan S3Scanner::scan(const S3Settings &settings, const QDateTime &now, int listLimit,
                       const std::atomic_bool *cancel)
{
    return WalkThread::run<S3Scanner>(
        [&] { return std::make_unique<S3Scanner>(settings, now, nullptr, listLimit); }, cancel);
}
