/*
 * Serves documents over HTTP or HTTPS with libmicrohttpd. listen() makes the socket,
 * acceptConnections() takes clients on this object's thread and hands them to the library, and the
 * library's threads then call back into HttpServerCallbacks. An Exchange follows each connection
 * from request line through answer() to completion, and record() posts the result back to this
 * object's thread as a signal. Finished answers are kept per route, language and encoding under
 * the route's lock. Routes, token and limits are read without a lock, so they must be set before
 * listen().
 */
#include "HttpServer.h"

#include "DocumentProvider.h"
#include "Models/HttpWire.h"

#include <QCryptographicHash>
#include <QLocale>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <cerrno>
#include <cstring>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The first entry is the fallback, and a language's position here is its slot in Route::made.
constexpr std::array<QByteArrayView, 3> languages { "en", "de", "fr" };
constexpr char allowedMethods[] = "GET, HEAD";
const char *const textPlain = "text/plain; charset=utf-8";

bool equalsIgnoringCase(QByteArrayView a, QByteArrayView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QByteArrayView trimmed(QByteArrayView text)
{
    return text.trimmed();
}

QByteArray httpDate(const QDateTime &time)
{
    // The format ends in a literal GMT, so the time has to be converted to UTC first.
    return QLocale::c().toString(time.toUTC(), u"ddd, dd MMM yyyy hh:mm:ss 'GMT'"_s).toLatin1();
}

QString peerText(const sockaddr *address)
{
    // A dash in the log stands for a peer whose address the library did not give.
    if (!address)
        return u"-"_s;
    char text[INET6_ADDRSTRLEN] = {};
    if (address->sa_family == AF_INET6) {
        const auto *in6 = reinterpret_cast<const sockaddr_in6 *>(address);
        ::inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
        return HttpWire::hostAndPort(QString::fromLatin1(text), ntohs(in6->sin6_port));
    }
    const auto *in4 = reinterpret_cast<const sockaddr_in *>(address);
    ::inet_ntop(AF_INET, &in4->sin_addr, text, sizeof text);
    return HttpWire::hostAndPort(QString::fromLatin1(text), ntohs(in4->sin_port));
}

// The bytes RFC 3986 allows in a host and port: reg-name or IP literal, then ":port".
bool isValidHost(QByteArrayView host)
{
    if (host.isEmpty())
        return false;
    // Checks characters only: neither the brackets' balance nor the port's range is looked at.
    for (const char c : host) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || std::strchr("-._~%!$&'()*+,;=:[]", c) != nullptr;
        // std::strchr also finds the zero that ends its string, so a NUL byte has to be refused
        // separately.
        if (!ok || c == '\0')
            return false;
    }
    return true;
}

// Both views point into the library's memory for this request and must not be kept beyond it.
struct Header
{
    QByteArrayView name;
    QByteArrayView value;
};

std::vector<Header> requestHeaders(MHD_Connection *connection)
{
    std::vector<Header> headers;
    // The list keeps repeated headers as separate entries in the order received, which
    // framingRefusal() needs to count them. Returning MHD_YES asks the library for the next one.
    MHD_get_connection_values(
        connection, MHD_HEADER_KIND,
        [](void *list, MHD_ValueKind, const char *key, const char *value) -> MHD_Result {
            static_cast<std::vector<Header> *>(list)->push_back(
                Header { QByteArrayView(key), value ? QByteArrayView(value) : QByteArrayView() });
            return MHD_YES;
        },
        &headers);
    return headers;
}

QByteArrayView headerValue(const std::vector<Header> &headers, QByteArrayView name)
{
    // The first header of that name wins. A null result means there is none, which answer() tells
    // apart from an empty If-None-Match.
    for (const Header &header : headers)
        if (equalsIgnoringCase(header.name, name))
            return header.value;
    return {};
}

// 0 when the request's framing and host are acceptable, else the status to refuse it with.
int framingRefusal(const std::vector<Header> &headers, QByteArrayView version)
{
    int hosts = 0;
    int lengths = 0;
    QByteArrayView transferEncoding;
    bool hasTransferEncoding = false;
    for (const Header &header : headers) {
        if (equalsIgnoringCase(header.name, "Host")) {
            ++hosts;
            if (!isValidHost(trimmed(header.value)))
                return MHD_HTTP_BAD_REQUEST;
        } else if (equalsIgnoringCase(header.name, "Content-Length")) {
            ++lengths;
            const QByteArrayView value = trimmed(header.value);
            // The empty value needs its own test because all_of is true for an empty range. Signs
            // and lists fail the digit test, so "+5" and "5, 5" are both refused.
            if (value.isEmpty()
                || !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
                return MHD_HTTP_BAD_REQUEST;
        } else if (equalsIgnoringCase(header.name, "Transfer-Encoding")) {
            if (hasTransferEncoding)
                return MHD_HTTP_BAD_REQUEST;
            hasTransferEncoding = true;
            transferEncoding = trimmed(header.value);
        }
    }
    // Two lengths are refused even if they agree. A missing Host is an error for HTTP/1.1 only; an
    // HTTP/1.0 client may leave it out.
    if (hosts > 1 || lengths > 1 || (hosts == 0 && version == "HTTP/1.1"))
        return MHD_HTTP_BAD_REQUEST;
    if (hasTransferEncoding) {
        // Chunked must be the last coding, and framing by both is a smuggling attempt.
        const qsizetype comma = transferEncoding.lastIndexOf(',');
        const QByteArrayView last
            = trimmed(comma < 0 ? transferEncoding : transferEncoding.sliced(comma + 1));
        if (lengths > 0 || !equalsIgnoringCase(last, "chunked"))
            return MHD_HTTP_BAD_REQUEST;
        if (comma >= 0)
            return MHD_HTTP_NOT_IMPLEMENTED;
    }
    return 0;
}

// The path of an origin-form or absolute-form target, without its query.
std::optional<QByteArrayView> targetPath(QByteArrayView target)
{
    // An absolute target is cut down to its path after the authority is checked, and becomes "/"
    // when nothing follows the host.
    for (const QByteArrayView scheme : { QByteArrayView("http://"), QByteArrayView("https://") }) {
        if (target.size() >= scheme.size() && equalsIgnoringCase(target.first(scheme.size()), scheme)) {
            const QByteArrayView rest = target.sliced(scheme.size());
            const qsizetype slash = rest.indexOf('/');
            const QByteArrayView authority = slash < 0 ? rest : rest.first(slash);
            if (!isValidHost(authority) || authority.contains('@'))
                return std::nullopt;
            target = slash < 0 ? QByteArrayView("/") : rest.sliced(slash);
            break;
        }
    }
    // This turns away forms such as "*". What passes is not percent-decoded, so a path must match
    // its route's key byte for byte: "/a?b" looks up "/a".
    if (!target.startsWith('/'))
        return std::nullopt;
    const qsizetype query = target.indexOf('?');
    return query < 0 ? target : target.first(query);
}

// Calls `visit(value, weight)` for each item of a comma-separated header list, with its
// ";q=" weight (1 when it has none).
template <typename Visit> void forEachListItem(QByteArrayView list, Visit visit)
{
    while (!list.isEmpty()) {
        const qsizetype comma = list.indexOf(',');
        QByteArrayView item = (comma < 0 ? list : list.first(comma)).trimmed();
        // The rest is cut off before the item is looked at, so skipping an empty item, as in
        // "a,,b", still moves on.
        list = comma < 0 ? QByteArrayView() : list.sliced(comma + 1);
        if (item.isEmpty())
            continue;
        double weight = 1;
        const qsizetype semicolon = item.indexOf(';');
        if (semicolon >= 0) {
            QByteArrayView parameters = item.sliced(semicolon + 1).trimmed();
            item = item.first(semicolon).trimmed();
            // Only a weight that comes first among the parameters is recognised: "de;q=0.8" gives
            // "de" and 0.8. A weight that is not a number counts as 0, which the callers take as a
            // refusal.
            if (parameters.size() > 2 && (parameters[0] == 'q' || parameters[0] == 'Q')
                && parameters[1] == '=') {
                bool ok = false;
                weight = parameters.sliced(2).toByteArray().toDouble(&ok);
                if (!ok)
                    weight = 0;
            }
        }
        visit(item, weight);
    }
}

// Counterpart of the allocation in Route::make(); the library calls it when the last reference to
// the response is gone.
void freeDocument(void *document)
{
    delete static_cast<DocumentProvider::Document *>(document);
}

void addHeader(MHD_Response *response, const char *name, const QByteArray &value)
{
    MHD_add_response_header(response, name, value.constData());
}

// One line of text, for errors.
MHD_Response *plainResponse(const QByteArray &line)
{
    QByteArray body = line + '\n';
    // The library must copy the text, because body ends with this function while the answer is
    // still to be sent.
    MHD_Response *response
        = MHD_create_response_from_buffer(size_t(body.size()), body.data(), MHD_RESPMEM_MUST_COPY);
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, textPlain);
    return response;
}

} // namespace

// One served path with its ready-made answers. The provider is not owned and has to outlive the
// server's use of the route.
struct HttpServer::Route
{
    DocumentProvider *provider = nullptr;
    QByteArray contentType;
    Access access = Access::publicRoute;

    // The answers made from the latest version seen, per language and encoding: made once,
    // queued to every request for that version.
    struct Made
    {
        // The version both responses below were made from; answer() releases them when the
        // provider returns another.
        DocumentProvider::Document document;
        // Null until a request first needs this encoding, and likewise for gzip.
        MHD_Response *identity = nullptr;
        MHD_Response *gzip = nullptr;
    };
    // Guards made, since several library threads may answer for the same route at once.
    QMutex lock;
    std::array<Made, languages.size()> made;

    ~Route()
    {
        for (Made &entry : made)
            release(entry);
    }

    static void release(Made &entry)
    {
        // In-flight answers keep their own reference; the last one frees the bytes.
        if (entry.identity)
            MHD_destroy_response(entry.identity);
        if (entry.gzip)
            MHD_destroy_response(entry.gzip);
        // Clears the pointers along with the document handle, so a second release does nothing.
        entry = {};
    }

    MHD_Response *make(const DocumentProvider::Document &document, bool gzip) const
    {
        const QByteArray &bytes = gzip ? document->gzipBytes : document->bytes;
        // The response points straight at the document's bytes. The handle allocated here keeps
        // them alive until freeDocument() deletes it, which may be after the slot has moved on to
        // a newer version.
        MHD_Response *response = MHD_create_response_from_buffer_with_free_callback_cls(
            size_t(bytes.size()), const_cast<char *>(bytes.constData()), freeDocument,
            new DocumentProvider::Document(document));
        addHeader(response, MHD_HTTP_HEADER_CONTENT_TYPE, contentType);
        if (gzip)
            addHeader(response, MHD_HTTP_HEADER_CONTENT_ENCODING, "gzip");
        addValidators(response, document, gzip);
        return response;
    }

    static QByteArray etagOf(const DocumentProvider::Document &document, bool gzip)
    {
        // Each encoding is its own representation, with its own strong tag.
        return gzip ? document->etag.chopped(1) + "-gzip\"" : document->etag;
    }

    // Used for both 200 and 304, so a client revalidating its copy gets the same tag and date as
    // with the full answer.
    static void addValidators(MHD_Response *response, const DocumentProvider::Document &document, bool gzip)
    {
        addHeader(response, MHD_HTTP_HEADER_ETAG, etagOf(document, gzip));
        addHeader(response, MHD_HTTP_HEADER_VARY, "Accept-Encoding");
        if (document->lastModified.isValid())
            addHeader(response, MHD_HTTP_HEADER_LAST_MODIFIED, httpDate(document->lastModified));
        if (!document->sourceError.isEmpty())
            addHeader(response, "Ostrel-Source-Error", document->sourceError.toUtf8());
    }
};

// State of one connection, created when it opens and deleted when it closes. Requests that follow
// each other on a kept-open connection reuse it, and onRequestLine() resets it for each.
struct HttpServer::Exchange
{
    HttpServer *server = nullptr;
    RequestRecord record;
    std::chrono::steady_clock::time_point start;
    // What the queued answer would send; it is logged only if the whole answer went out.
    qint64 bodyBytes = 0;
    bool pending = false; // a request line arrived and is not recorded yet
    bool called = false; // the request was handed to the server once
};

struct HttpServerCallbacks
{
    // The library calls this once after the head, again for pieces of a body, and a last time with
    // an upload size of 0 when the request is complete.
    static MHD_Result onRequest(void *self, MHD_Connection *connection, const char *, const char *method,
                                const char *version, const char *, size_t *uploadSize, void **context)
    {
        auto *exchange = static_cast<HttpServer::Exchange *>(*context);
        if (!exchange)
            return MHD_NO;
        if (*uploadSize != 0) {
            // A body nobody asked for: read and dropped.
            *uploadSize = 0;
            return MHD_YES;
        }
        // Tells the call after the head from the closing one; answer() puts off most answers to
        // the latter.
        const bool firstCall = !exchange->called;
        exchange->called = true;
        if (firstCall && method)
            exchange->record.method = method;
        const int status
            = static_cast<HttpServer *>(self)->answer(connection, exchange, version, method, firstCall);
        // Zero makes the library drop the connection. answerLater therefore has to be non-zero:
        // MHD_YES with nothing queued brings another call.
        return status != 0 ? MHD_YES : MHD_NO;
    }

    // Runs as soon as the request line is read, before the headers. The pointer returned becomes
    // the context that onRequest() and onCompleted() receive.
    static void *onRequestLine(void *, const char *uri, MHD_Connection *connection)
    {
        const MHD_ConnectionInfo *info
            = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
        auto *exchange = info ? static_cast<HttpServer::Exchange *>(info->socket_context) : nullptr;
        if (!exchange)
            return nullptr;
        exchange->record.time = QDateTime::currentDateTime();
        // The method is known only in onRequest(), so a request refused before that is logged
        // without one.
        exchange->record.method.clear();
        // The target is kept as sent, with its query; the library decodes the path it passes to
        // onRequest(), which is why that one is ignored there.
        exchange->record.target = uri ? QByteArray(uri) : QByteArray();
        exchange->record.status = 0;
        exchange->start = std::chrono::steady_clock::now();
        exchange->bodyBytes = 0;
        exchange->pending = true;
        exchange->called = false;
        return exchange;
    }

    static void onCompleted(void *, MHD_Connection *connection, void **context,
                            MHD_RequestTerminationCode code)
    {
        auto *exchange = static_cast<HttpServer::Exchange *>(*context);
        // A request already recorded must not be recorded again.
        if (!exchange || !exchange->pending)
            return;
        const MHD_ConnectionInfo *info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_HTTP_STATUS);
        const int status = info ? int(info->http_status) : 0;
        // An answer broken off on the way keeps its status in the log but counts no bytes.
        const bool whole = code == MHD_REQUEST_TERMINATED_COMPLETED_OK;
        exchange->server->record(exchange, status, whole ? exchange->bodyBytes : 0);
    }

    static void onConnection(void *self, MHD_Connection *connection, void **context,
                             MHD_ConnectionNotificationCode code)
    {
        if (code == MHD_CONNECTION_NOTIFY_STARTED) {
            // Owned by the connection through its socket context until the closing notification
            // below.
            auto *exchange = new HttpServer::Exchange;
            exchange->server = static_cast<HttpServer *>(self);
            const MHD_ConnectionInfo *info
                = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
            exchange->record.peer = peerText(info ? info->client_addr : nullptr);
            *context = exchange;
            return;
        }
        auto *exchange = static_cast<HttpServer::Exchange *>(*context);
        // A request the library refused before the server saw it (a head too large, a
        // client gone silent): logged as dropped.
        if (exchange && exchange->pending)
            exchange->server->record(exchange, 0, 0);
        // record() has copied what it reports, so nothing queued refers to the exchange any more.
        delete exchange;
        *context = nullptr;
    }
};

HttpServer::HttpServer(QObject *parent)
    : QObject(parent)
{ }

HttpServer::~HttpServer()
{
    // The library's threads use the routes and other members, so they have to stop before those
    // are destroyed.
    close();
}

void HttpServer::addRoute(const QByteArray &path, DocumentProvider *provider, const QByteArray &contentType,
                          Access access)
{
    auto route = std::make_shared<Route>();
    route->provider = provider;
    route->contentType = contentType;
    route->access = access;
    // Adding a path again replaces its route. The path is compared with the request's undecoded
    // path, so it has to start with "/".
    m_routes.insert(path, route);
}

void HttpServer::setAccessToken(const QByteArray &token)
{
    // Only the token's hash is kept. An empty token leaves the hash empty, which turns the check
    // in answer() off.
    m_tokenHash
        = token.isEmpty() ? QByteArray() : QCryptographicHash::hash(token, QCryptographicHash::Sha256);
}

void HttpServer::setRequestTimeout(std::chrono::milliseconds timeout)
{
    m_requestTimeout = timeout;
}

void HttpServer::setMaxConnections(int count)
{
    m_maxConnections = std::max(1, count);
}

void HttpServer::setMaxConnectionsPerAddress(int count)
{
    // At least 1, because the library reads 0 as no limit per address.
    m_maxPerAddress = std::max(1, count);
}

void HttpServer::setTls(const QByteArray &certificatePem, const QByteArray &keyPem)
{
    // An empty certificate means plain HTTP. Both values are used at the next listen().
    m_certificatePem = certificatePem;
    m_keyPem = keyPem;
}

void HttpServer::setThreadCount(int count)
{
    // With 0 or 1 the library runs its single thread; listen() asks for a pool only above that.
    m_threadCount = std::max(0, count);
}

bool HttpServer::listen(const QHostAddress &address, quint16 port)
{
    // Lets listen() be called again to move to another address or take up new settings.
    close();
    m_error.clear();
    // The socket is made here rather than by the library: its backlog, and the reason
    // when binding fails, are then this server's own.
    const bool v6 = address.protocol() == QAbstractSocket::IPv6Protocol;
    // Zeroed so that the fields not set below, such as the IPv6 scope, hold no stray values.
    sockaddr_storage storage {};
    socklen_t length = 0;
    if (v6) {
        auto *in6 = reinterpret_cast<sockaddr_in6 *>(&storage);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(&in6->sin6_addr, bytes.c, sizeof bytes.c);
        length = sizeof(sockaddr_in6);
    } else {
        auto *in4 = reinterpret_cast<sockaddr_in *>(&storage);
        in4->sin_family = AF_INET;
        in4->sin_port = htons(port);
        in4->sin_addr.s_addr = htonl(address.toIPv4Address());
        length = sizeof(sockaddr_in);
    }
    // Has to be non-blocking: acceptConnections() loops until accept4() reports that no client is
    // waiting.
    const int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // Allows binding again soon after a restart, while old connections on the port are still in
    // TIME_WAIT.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // An IPv6 socket then takes no IPv4 clients, whatever the system's default.
    if (v6)
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&storage), length) != 0 || ::listen(fd, listenBacklog) != 0) {
        // Read before the socket is closed, as that call may change errno.
        m_error = errno == EADDRINUSE ? u"The address is already in use"_s
                                      : QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return false;
    }
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&storage), &length);
    // With port 0 the system picks a free one; this is the number it chose.
    m_port = ntohs(v6 ? reinterpret_cast<sockaddr_in6 *>(&storage)->sin6_port
                      : reinterpret_cast<sockaddr_in *>(&storage)->sin_port);
    m_address = address;

    // Connections are accepted here and handed over: libmicrohttpd 0.9.75 busy-waits while
    // accept() fails for want of descriptors and then stops accepting until a connection
    // closes, which may be never.
    unsigned int flags
        = MHD_USE_EPOLL_INTERNAL_THREAD | MHD_USE_ERROR_LOG | MHD_USE_NO_LISTEN_SOCKET | MHD_USE_ITC;
    // TLS is switched on by the certificate alone, so the flag and the two options added further
    // down go together.
    if (!m_certificatePem.isEmpty())
        flags |= MHD_USE_TLS;
    // The library counts whole seconds and takes 0 as no timeout, so the value is rounded up and
    // kept at 1 or more: 1500 ms becomes 2, 200 ms becomes 1.
    const auto timeoutSeconds = unsigned(std::max<qint64>(1, (m_requestTimeout.count() + 999) / 1000));
    std::vector<MHD_OptionItem> options {
        { MHD_OPTION_EXTERNAL_LOGGER, intptr_t(+[](void *self, const char *format, va_list arguments) {
              // Keeps the library's message, cut to 511 bytes, so that a failed start can be
              // reported with its reason.
              char line[512];
              std::vsnprintf(line, sizeof line, format, arguments);
              static_cast<HttpServer *>(self)->m_error = QString::fromLocal8Bit(line).trimmed();
          }),
          this },
        { MHD_OPTION_CONNECTION_LIMIT, m_maxConnections, nullptr },
        { MHD_OPTION_PER_IP_CONNECTION_LIMIT, m_maxPerAddress, nullptr },
        { MHD_OPTION_CONNECTION_TIMEOUT, intptr_t(timeoutSeconds), nullptr },
        // The head is read into this pool, which also holds the answer's head.
        { MHD_OPTION_CONNECTION_MEMORY_LIMIT, intptr_t(2 * maxHeadBytes), nullptr },
        { MHD_OPTION_STRICT_FOR_CLIENT, 1, nullptr },
        { MHD_OPTION_URI_LOG_CALLBACK, intptr_t(&HttpServerCallbacks::onRequestLine), this },
        { MHD_OPTION_NOTIFY_COMPLETED, intptr_t(&HttpServerCallbacks::onCompleted), this },
        { MHD_OPTION_NOTIFY_CONNECTION, intptr_t(&HttpServerCallbacks::onConnection), this },
    };
    if (m_threadCount > 1)
        options.push_back({ MHD_OPTION_THREAD_POOL_SIZE, m_threadCount, nullptr });
    if (!m_certificatePem.isEmpty()) {
        options.push_back({ MHD_OPTION_HTTPS_MEM_CERT, 0, m_certificatePem.data() });
        options.push_back({ MHD_OPTION_HTTPS_MEM_KEY, 0, m_keyPem.data() });
    }
    // The library reads the array up to this entry, so options have to be added before it.
    options.push_back({ MHD_OPTION_END, 0, nullptr });
    // The port is 0 because the library is told not to listen; connections reach it through
    // MHD_add_connection().
    m_daemon = MHD_start_daemon(flags, 0, nullptr, nullptr,
                                reinterpret_cast<MHD_AccessHandlerCallback>(&HttpServerCallbacks::onRequest),
                                this, MHD_OPTION_ARRAY, options.data(), MHD_OPTION_END);
    // The socket is still local to this function here, so it is closed by hand; close() only knows
    // m_listenSocket, set after success.
    if (!m_daemon) {
        if (m_error.isEmpty())
            m_error = u"The HTTP library could not start"_s;
        ::close(fd);
        return false;
    }
    m_listenSocket = fd;
    // Needs a running event loop in this object's thread, or no client is ever accepted.
    m_acceptNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(m_acceptNotifier.get(), &QSocketNotifier::activated, this, &HttpServer::acceptConnections);
    return true;
}

void HttpServer::acceptConnections()
{
    // Takes every waiting client in one go, since a single activation may stand for several.
    for (;;) {
        sockaddr_storage peer {};
        socklen_t length = sizeof peer;
        const int fd = ::accept4(m_listenSocket, reinterpret_cast<sockaddr *>(&peer), &length,
                                 SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // Trying again at once would spin while nothing is freed; the client
                // waits in the backlog meanwhile.
                m_acceptNotifier->setEnabled(false);
                // Tied to this object, so the retry is dropped if the server is destroyed first.
                QTimer::singleShot(acceptRetryDelay, this, [this] {
                    // close() may have removed the notifier during the wait.
                    if (m_acceptNotifier) {
                        m_acceptNotifier->setEnabled(true);
                        acceptConnections();
                    }
                });
            }
            return; // EAGAIN: all taken; others: that client gave up
        }
        // Beyond a cap the library closes the socket itself.
        MHD_add_connection(m_daemon, fd, reinterpret_cast<sockaddr *>(&peer), length);
    }
}

void HttpServer::close()
{
    // The order matters: first no new clients, then the library's threads end, and only then are
    // the socket and the kept answers given up. The routes themselves stay, so listen() can start
    // again with them.
    m_acceptNotifier.reset();
    if (m_daemon) {
        // Returns after the library's threads have ended, so no callback runs past this point.
        MHD_stop_daemon(m_daemon);
        m_daemon = nullptr;
    }
    if (m_listenSocket >= 0) {
        ::close(m_listenSocket);
        m_listenSocket = -1;
    }
    for (const auto &route : std::as_const(m_routes)) {
        const QMutexLocker lock(&route->lock);
        for (Route::Made &entry : route->made)
            Route::release(entry);
    }
}

bool HttpServer::isListening() const
{
    return m_daemon != nullptr;
}

QString HttpServer::errorString() const
{
    return m_error;
}

QHostAddress HttpServer::serverAddress() const
{
    return m_address;
}

quint16 HttpServer::serverPort() const
{
    return m_port;
}

int HttpServer::connectionCount() const
{
    if (!m_daemon)
        return 0;
    const MHD_DaemonInfo *info = MHD_get_daemon_info(m_daemon, MHD_DAEMON_INFO_CURRENT_CONNECTIONS);
    return info ? int(info->num_connections) : 0;
}

// Returns the status queued, answerLater to be called again once the request is read, or 0 if
// queueing failed. Refusals go from the general to the particular: framing, target length, path,
// method, token, and last whether a document is there.
int HttpServer::answer(MHD_Connection *connection, Exchange *exchange, QByteArrayView version,
                       QByteArrayView method, bool firstCall)
{
    const std::vector<Header> headers = requestHeaders(connection);
    // Takes over the response: the library holds its own reference once it is queued, so the one
    // from creation is dropped whether or not queueing worked.
    const auto queue = [&](int status, MHD_Response *response, qint64 bodyBytes) {
        exchange->bodyBytes = method == "HEAD" ? 0 : bodyBytes;
        const MHD_Result result = MHD_queue_response(connection, unsigned(status), response);
        MHD_destroy_response(response);
        return result == MHD_YES ? status : 0;
    };
    // Gives the response and its body length, where the 1 is the newline plainResponse() adds.
    // With close set, the client is told that the connection ends with this answer.
    const auto plain = [&](const QByteArray &line, bool close = false) {
        MHD_Response *response = plainResponse(line);
        if (close)
            MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
        return std::pair { response, qint64(line.size() + 1) };
    };

    // Comes before the wait for the body, because with bad framing it is unclear where the body
    // would end.
    if (const int refusal = framingRefusal(headers, version)) {
        auto [response, bytes] = plain(HttpWire::reasonPhrase(refusal), true);
        return queue(refusal, response, bytes);
    }
    if (exchange->record.target.size() > maxTargetBytes) {
        auto [response, bytes] = plain(HttpWire::reasonPhrase(MHD_HTTP_URI_TOO_LONG), true);
        return queue(MHD_HTTP_URI_TOO_LONG, response, bytes);
    }
    // The library keeps a connection open only for an answer queued after the request
    // (and any body) was read; refusals above end the connection anyway.
    if (firstCall)
        return answerLater;
    const auto path = targetPath(QByteArrayView(exchange->record.target));
    if (!path) {
        auto [response, bytes] = plain(HttpWire::reasonPhrase(MHD_HTTP_BAD_REQUEST), true);
        return queue(MHD_HTTP_BAD_REQUEST, response, bytes);
    }
    const auto found = m_routes.constFind(path->toByteArray());
    // An unknown path gets 404 whatever the method or token.
    if (found == m_routes.cend()) {
        auto [response, bytes] = plain(HttpWire::reasonPhrase(MHD_HTTP_NOT_FOUND));
        return queue(MHD_HTTP_NOT_FOUND, response, bytes);
    }
    Route &route = **found;
    // The comparison is exact, as HTTP methods are case-sensitive.
    if (method != "GET" && method != "HEAD") {
        auto [response, bytes] = plain(HttpWire::reasonPhrase(MHD_HTTP_METHOD_NOT_ALLOWED));
        addHeader(response, MHD_HTTP_HEADER_ALLOW, allowedMethods);
        return queue(MHD_HTTP_METHOD_NOT_ALLOWED, response, bytes);
    }
    if (route.access == Access::tokenRequired && !m_tokenHash.isEmpty()) {
        const QByteArray token = bearerToken(headerValue(headers, "Authorization"));
        // m_tokenHash is a SHA-256 hash, so the token sent has to be hashed the same way before
        // the two can match.
        const bool accepted = !token.isEmpty()
            && sameSecret(QCryptographicHash::hash(token, QCryptographicHash::Sha256), m_tokenHash);
        if (!accepted) {
            auto [response, bytes] = plain(
                token.isEmpty()
                    ? "This server wants its access token: send it as \"Authorization: Bearer <token>\"."
                    : "The access token is not this server's.");
            // The error attribute is for a token that was sent and did not match; a missing or
            // malformed one gets the bare challenge.
            addHeader(response, MHD_HTTP_HEADER_WWW_AUTHENTICATE,
                      token.isEmpty() ? "Bearer" : "Bearer error=\"invalid_token\"");
            return queue(MHD_HTTP_UNAUTHORIZED, response, bytes);
        }
    }

    const QByteArray language = preferredLanguage(headerValue(headers, "Accept-Language"));
    // Called on a library thread, possibly on several at once, so providers have to allow for
    // that.
    const DocumentProvider::Document document = route.provider->document(QString::fromLatin1(language));
    // No document, or one without bytes, is a 503 carrying the provider's reason if it gives one.
    if (!document || document->bytes.isEmpty()) {
        const QByteArray reason = document && !document->unavailableReason.isEmpty()
            ? document->unavailableReason.toUtf8()
            : HttpWire::reasonPhrase(MHD_HTTP_SERVICE_UNAVAILABLE);
        auto [response, bytes] = plain(reason);
        return queue(MHD_HTTP_SERVICE_UNAVAILABLE, response, bytes);
    }
    // Settled before the tags are compared, because the gzip form has a tag of its own: a client
    // holding that form gets 304 only if it would be sent gzip again.
    const bool gzip = !document->gzipBytes.isEmpty() && acceptsGzip(headerValue(headers, "Accept-Encoding"));
    const QByteArrayView ifNoneMatch = headerValue(headers, "If-None-Match");
    if (!ifNoneMatch.isNull() && noneMatchNames(ifNoneMatch, Route::etagOf(document, gzip))) {
        MHD_Response *response = MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
        Route::addValidators(response, document, gzip);
        return queue(MHD_HTTP_NOT_MODIFIED, response, 0);
    }

    // preferredLanguage() returns an entry of languages, so the search succeeds and the slot is 0,
    // 1 or 2.
    const qsizetype slot
        = std::find(languages.begin(), languages.end(), QByteArrayView(language)) - languages.begin();
    // Held until the response is queued. Otherwise another thread could meet a newer document and
    // release the response between the lookup and the moment the library takes its reference.
    const QMutexLocker lock(&route.lock);
    Route::Made &made = route.made[size_t(slot)];
    // A new version drops both encodings at once; each is made again when first needed.
    if (made.document != document) {
        Route::release(made);
        made.document = document;
    }
    // A reference to the slot's own pointer, so what make() returns is kept for later requests.
    MHD_Response *&response = gzip ? made.gzip : made.identity;
    if (!response)
        response = route.make(document, gzip);
    exchange->bodyBytes = method == "HEAD" ? 0 : (gzip ? document->gzipBytes.size() : document->bytes.size());
    // The queue helper above is not used, since it would destroy the reference that the slot
    // keeps.
    return MHD_queue_response(connection, MHD_HTTP_OK, response) == MHD_YES ? MHD_HTTP_OK : 0;
}

void HttpServer::record(Exchange *exchange, int status, qint64 bytes)
{
    // Keeps onCompleted() and the closing notification from reporting the same request twice.
    exchange->pending = false;
    // A copy, because the exchange may be reset for the next request or deleted before the queued
    // signal is sent.
    RequestRecord record = exchange->record;
    record.status = status;
    record.bytes = bytes;
    record.durationMs
        = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - exchange->start)
              .count();
    // This runs on a library thread; the queued call makes listeners receive the signal in the
    // server's own thread.
    QMetaObject::invokeMethod(
        this, [this, record] { Q_EMIT requestFinished(record); }, Qt::QueuedConnection);
}

QByteArray HttpServer::preferredLanguage(QByteArrayView acceptLanguage)
{
    QByteArrayView best = languages[0];
    double bestWeight = 0;
    forEachListItem(acceptLanguage, [&](QByteArrayView value, double weight) {
        const qsizetype dash = value.indexOf('-');
        // Only the primary tag counts, so "de-AT" selects "de".
        const QByteArrayView primary = dash < 0 ? value : value.first(dash);
        for (const QByteArrayView language : languages) {
            // The weight must be strictly greater, so the first of equals wins and a weight of 0
            // selects nothing. "fr;q=0.5, de-AT;q=0.9" gives "de", "es, fr;q=0.5" gives "fr", and
            // "es" alone leaves the default "en".
            if (weight > bestWeight && equalsIgnoringCase(primary, language)) {
                best = language;
                bestWeight = weight;
            }
        }
    });
    return best.toByteArray();
}

bool HttpServer::acceptsGzip(QByteArrayView acceptEncoding)
{
    // -1 means not mentioned, which has to differ from a weight of 0, an express refusal.
    double gzip = -1;
    double any = -1;
    forEachListItem(acceptEncoding, [&](QByteArrayView value, double weight) {
        if (equalsIgnoringCase(value, "gzip") || equalsIgnoringCase(value, "x-gzip"))
            gzip = std::max(gzip, weight);
        else if (value == "*")
            any = weight;
    });
    // The wildcard counts only if gzip is not named: "gzip;q=0, *" is a no, "*;q=0.5" a yes, and
    // an empty header a no.
    return gzip > 0 || (gzip < 0 && any > 0);
}

bool HttpServer::noneMatchNames(QByteArrayView ifNoneMatch, QByteArrayView etag)
{
    // Weak comparison, as for If-None-Match: a W/ prefix does not matter.
    bool named = false;
    forEachListItem(ifNoneMatch, [&](QByteArrayView value, double) {
        if (value.startsWith("W/"))
            value = value.sliced(2);
        // "*" matches any document. Otherwise one equal tag in the list is enough, whatever its
        // position.
        named = named || value == "*" || value == etag;
    });
    return named;
}

QByteArray HttpServer::bearerToken(QByteArrayView authorization)
{
    authorization = authorization.trimmed();
    const qsizetype space = authorization.indexOf(' ');
    // The scheme's name may be in any case, but a token has to follow after a space. An empty
    // result covers a missing header, another scheme and a malformed token alike.
    if (space < 0 || !equalsIgnoringCase(authorization.first(space), "Bearer"))
        return {};
    const QByteArrayView token = authorization.sliced(space + 1).trimmed();
    // token68
    const bool valid = !token.isEmpty() && std::all_of(token.begin(), token.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || std::strchr("-._~+/=", c) != nullptr;
    });
    return valid ? token.toByteArray() : QByteArray();
}

bool HttpServer::sameSecret(QByteArrayView a, QByteArrayView b)
{
    // Hashed first, so that neither the length nor the first differing byte shows in the time.
    const QByteArray x = QCryptographicHash::hash(a, QCryptographicHash::Sha256);
    const QByteArray y = QCryptographicHash::hash(b, QCryptographicHash::Sha256);
    // Gathers the differing bits of all bytes and is read only after the loop; volatile keeps the
    // compiler from leaving the loop early. Both hashes have 32 bytes, so one index serves for
    // both.
    volatile unsigned char difference = 0;
    for (qsizetype i = 0; i < x.size(); ++i)
        difference = difference | static_cast<unsigned char>(x[i] ^ y[i]);
    return difference == 0;
}
