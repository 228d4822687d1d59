#include "BaseAddress.h"

#include "Models/ServerPaths.h"

using namespace Qt::StringLiterals;

namespace {

constexpr QLatin1StringView snapshotPath(ServerPaths::snapshot, sizeof(ServerPaths::snapshot) - 1);

// QString::trimmed() strips every QChar::isSpace() character: ASCII white space and line
// breaks, NEL, no-break space and the Unicode space, line and paragraph separators.
std::optional<QUrl> parseTrimmed(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    // Strict: inner spaces and characters a URL may not hold give no address at all
    // instead of a silently repaired one.
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() && !text.contains(u"://"_s)) {
        // "127.0.0.1:8084" or "[::1]:8084": a host and a port typed without a scheme,
        // which QUrl refuses as a relative path holding a colon. Read as the host and
        // port they are, they make an address whose request then says what is missing
        // (the scheme), which helps more than calling the address invalid.
        const QUrl hostAndPort(u"//"_s + text, QUrl::StrictMode);
        if (hostAndPort.isValid() && !hostAndPort.host().isEmpty())
            url = hostAndPort;
    }
    if (!url.isValid())
        return std::nullopt;
    return url;
}

// The path without the snapshot's own part, when it ends in it.
std::optional<QString> pathBeforeSnapshot(const QUrl &url)
{
    QString path = url.path(QUrl::FullyEncoded);
    while (path.endsWith(u'/') && path.size() > 1)
        path.chop(1);
    if (!path.endsWith(snapshotPath))
        return std::nullopt;
    path.chop(snapshotPath.size());
    return path;
}

} // namespace

std::optional<QUrl> BaseAddress::parse(const QString &typed)
{
    std::optional<QUrl> url = parseTrimmed(typed.trimmed());
    if (url && !url->scheme().isEmpty()) {
        if (const auto base = pathBeforeSnapshot(*url)) {
            url->setPath(*base, QUrl::TolerantMode);
            url->setQuery(QString());
            url->setFragment(QString());
        }
    }
    return url;
}

std::optional<QString> BaseAddress::withScheme(const QString &typed)
{
    const QString text = typed.trimmed();
    if (text.isEmpty() || text.contains(u"://"_s))
        return std::nullopt;
    const QUrl withHttp(u"http://"_s + text, QUrl::StrictMode);
    if (!withHttp.isValid() || withHttp.host().isEmpty() || withHttp.port() < 0)
        return std::nullopt;
    return withHttp.toString();
}

std::optional<QString> BaseAddress::baseOfSnapshotAddress(const QString &typed)
{
    const QString text = typed.trimmed();
    const auto url = parseTrimmed(text);
    if (!url || url->scheme().isEmpty() || !pathBeforeSnapshot(*url))
        return std::nullopt;
    return parse(text)->toString();
}
