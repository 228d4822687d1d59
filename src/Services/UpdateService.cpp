/*
 * Fetches the update feed, compares its version with the running one and turns the result into an
 * UpdateCheck. A check passes through run(): it validates its inputs, awaits the HTTP answer,
 * decodes the body, and only for a newer version builds an AppUpdate from the feed's fields.
 * Failures on that path end in the same shape, no update plus a reason, while an up-to-date answer
 * has neither. Nothing is kept between calls, so checks may overlap.
 */
#include "UpdateService.h"

#include "AppIdentity.h"
#include "BuildConfig.h"
#include "HttpGet.h"
#include "Logging.h"
#include "Models/LocalizedError.h"
#include "Models/ServerPaths.h"
#include "Models/UpdateFeed.h"

#include <QList>
#include <QNetworkRequest>

#include <cstdint>
#include <exception>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// A web address from the feed. The result is handed to the browser, so only http and
// https are kept: a file: or javascript: address counts as one that does not parse.
std::optional<QUrl> parseWebURL(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    // Strict mode rejects a malformed address; the default tolerant mode would try to repair it.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const auto scheme = url.scheme();
    if (scheme != u"http"_s && scheme != u"https"_s)
        return std::nullopt;
    return url;
}

// An optional sign and one or more ASCII digits within the signed 64-bit range;
// anything else counts as 0.
qint64 versionComponent(QStringView piece)
{
    bool negative = false;
    if (piece.startsWith(u'+') || piece.startsWith(u'-')) {
        negative = piece.front() == u'-';
        piece = piece.mid(1);
    }
    if (piece.isEmpty())
        return 0;
    // The digits are gathered without their sign, and the negative range reaches one further: up
    // to 2^63 instead of 2^63 - 1.
    const std::uint64_t limit = negative ? std::uint64_t(std::numeric_limits<qint64>::max()) + 1
                                         : std::uint64_t(std::numeric_limits<qint64>::max());
    std::uint64_t magnitude = 0;
    for (const QChar c : piece) {
        const auto unit = c.unicode();
        if (unit < u'0' || unit > u'9')
            return 0;
        const unsigned digit = unit - u'0';
        // Tested before multiplying, so the sum never exceeds the limit. With limit
        // 9223372036854775807 and 922337203685477580 gathered so far, a final 7 still fits, while
        // an 8 lowers the bound to 922337203685477579 and the piece counts as 0.
        if (magnitude > (limit - digit) / 10)
            return 0;
        magnitude = magnitude * 10 + digit;
    }
    // "-0" must leave here as well, since magnitude - 1 would wrap around on an unsigned zero.
    if (!negative || magnitude == 0)
        return qint64(magnitude);
    // -(2^63) has no positive counterpart: step below it from -(magnitude - 1).
    return -qint64(magnitude - 1) - 1;
}

// Empty pieces vanish instead of counting as 0: "1..2" gives 1, 2. A piece with other characters
// keeps its place as 0: "1.2b.3" gives 1, 0, 3.
QList<qint64> versionComponents(QStringView version)
{
    QList<qint64> components;
    for (const auto piece : version.tokenize(u'.', Qt::SkipEmptyParts))
        components.append(versionComponent(piece));
    return components;
}

} // namespace

QUrl UpdateService::feedURL()
{
    return QUrl(QString::fromUtf8(OSTREL_UPDATE_FEED_BASE).append(QLatin1StringView(ServerPaths::updateFeed)),
                QUrl::StrictMode);
}

QUrl UpdateService::fallbackStoreURL()
{
    QUrl url;
    url.setScheme(u"https"_s);
    url.setHost(QString::fromUtf8(OSTREL_STORE_WEB_HOST));
    url.setPath(u"/search"_s);
    // Encoding the name first keeps a space, "&" or "#" in it part of the search term.
    url.setQuery(u"term="_s + QString::fromLatin1(QUrl::toPercentEncoding(AppIdentity::name())),
                 QUrl::StrictMode);
    return url;
}

QCoro::Task<std::optional<AppUpdate>> UpdateService::check(QUrl feedURL, QString currentVersion,
                                                           QNetworkAccessManager *network,
                                                           std::chrono::milliseconds timeout,
                                                           std::chrono::milliseconds deadline)
{
    // The failure reason is dropped here; callers that need it use run().
    const UpdateCheck result
        = co_await run(std::move(feedURL), std::move(currentVersion), network, timeout, deadline);
    co_return result.update;
}

QCoro::Task<UpdateCheck> UpdateService::run(QUrl feedURL, QString currentVersion,
                                            QNetworkAccessManager *network, std::chrono::milliseconds timeout,
                                            std::chrono::milliseconds deadline)
{
    // Capturing by reference holds across the suspension below because the by-value parameter
    // lives in the coroutine frame.
    const auto failed = [&feedURL](const QString &reason) {
        qCDebug(lcUpdate).noquote() << "update check of" << feedURL.toDisplayString() << "failed:" << reason;
        return UpdateCheck { std::nullopt, reason };
    };
    if (!feedURL.isValid() || feedURL.isEmpty())
        co_return failed(u"no valid feed address"_s);
    if (!network)
        co_return failed(u"no network manager"_s);

    try {
        QNetworkRequest request(feedURL);
        // Always from the origin: a cached feed could hide a release.
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        const auto response = co_await HttpGet::send(network, request, { timeout, deadline, maxFeedBytes });
        if (!response.isHttpSuccess())
            co_return failed(response.statusCode ? u"status %1"_s.arg(*response.statusCode)
                                                 : u"not an HTTP answer"_s);

        const auto feed = UpdateFeed::decode(response.body);
        // Equal and older versions both end here, with neither update nor failure set.
        if (!isNewer(feed.version, currentVersion)) {
            qCDebug(lcUpdate) << "feed version" << feed.version << "is not newer than" << currentVersion;
            co_return UpdateCheck {};
        }

        AppUpdate update;
        update.version = feed.version;
        update.notes = feed.notes.value_or(QString());
        // An address that is rejected only leaves its field empty; the new version is still
        // reported.
        if (feed.downloadUrl)
            update.downloadURL = parseWebURL(*feed.downloadUrl);
        // The fallback stands in for a missing store address only, never for a bad one.
        update.appStoreURL = feed.appStoreUrl ? parseWebURL(*feed.appStoreUrl) : fallbackStoreURL();
        co_return UpdateCheck { update, std::nullopt };
    } catch (const LocalizedError &error) {
        // Transport, status and decoding failures alike mean "no update".
        co_return failed(error.localizedDescription());
    } catch (const std::exception &error) {
        co_return failed(QString::fromUtf8(error.what()));
    }
}

// Compares numerically from the left, and the first difference decides: "1.10" is newer than
// "1.9". The shorter list is filled up with zeros, so "1.2" and "1.2.0" are equal and neither is
// newer.
bool UpdateService::isNewer(QStringView candidate, QStringView current)
{
    const auto lhs = versionComponents(candidate);
    const auto rhs = versionComponents(current);
    const auto length = std::max(lhs.size(), rhs.size());
    for (qsizetype i = 0; i < length; ++i) {
        const auto a = lhs.value(i, 0);
        const auto b = rhs.value(i, 0);
        if (a != b)
            return a > b;
    }
    return false;
}
