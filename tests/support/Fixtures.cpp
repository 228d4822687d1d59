/*
 * Sets up what tests need around the app and turns its records into text for failed comparisons.
 * The settings helpers open a default QSettings, so keepSettingsIn() has to run first: it sets the
 * identity and the folder that such an object picks up when it is constructed. servicesOn()
 * bundles a given network with the fixture feed address and the timeouts. The toString() overloads
 * build on describe(), which uses quoted() and optional(), and return heap copies for Qt Test to
 * free.
 */
#include "Fixtures.h"

#include "Services/AppIdentity.h"
#include "Services/AppSettings.h"
#include "ViewModels/AppServices.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace {

// The app's own store: a default QSettings, filed under the identity on QCoreApplication.
QSettings appPreferences()
{
    return QSettings();
}

QString preferenceKey()
{
    return QString::fromLatin1(AppSettings::preferenceKey);
}

QString quoted(const QString &text)
{
    return u'"' + text + u'"';
}

// Absent is printed without quotes, so a missing text can be told from an empty one, which shows
// as a pair of quotes.
QString optional(const std::optional<QString> &text)
{
    return text ? quoted(*text) : u"absent"_s;
}

QString optional(const std::optional<bool> &flag)
{
    return flag ? (*flag ? u"true"_s : u"false"_s) : u"absent"_s;
}

QString optional(const std::optional<QUrl> &url)
{
    return url ? quoted(url->toString()) : u"absent"_s;
}

QString describe(const Metric &metric)
{
    // One arg() call with several values fills the markers in a single pass, so a label that
    // contains "%2" is printed as it stands instead of being replaced.
    return u"Metric{id=%1, label=%2, value=%3, detail=%4}"_s.arg(
        quoted(metric.id), quoted(metric.label), quoted(metric.value), optional(metric.detail));
}

QString describe(const FeedItem &item)
{
    return u"FeedItem{id=%1, section=%2, title=%3, subtitle=%4, meta=%5, badge=%6, unread=%7}"_s.arg(
        quoted(item.id), quoted(item.section), quoted(item.title), quoted(item.subtitle), optional(item.meta),
        optional(item.badge), optional(item.unread));
}

QString describe(const AppUpdate &update)
{
    return u"AppUpdate{version=%1, notes=%2, downloadURL=%3, appStoreURL=%4}"_s.arg(
        quoted(update.version), quoted(update.notes), optional(update.downloadURL),
        optional(update.appStoreURL));
}

char *toCString(const QString &text)
{
    // QCOMPARE frees the text with delete[], which is why it comes from qstrdup().
    return qstrdup(text.toUtf8().constData());
}

} // namespace

QUrl Fixtures::backendURL()
{
    return QUrl(u"http://backend.invalid"_s);
}

QUrl Fixtures::snapshotURL(const QUrl &base)
{
    // Joined as text, so a slash at the end of `base` would be doubled before the path.
    return QUrl(base.toString() + QString::fromLatin1(snapshotPath));
}

QUrl Fixtures::feedURL()
{
    return QUrl(u"https://updates.invalid"_s + QString::fromLatin1(feedPath));
}

AppServices Fixtures::servicesOn(QNetworkAccessManager *network, std::chrono::milliseconds snapshotTimeout,
                                 std::chrono::milliseconds updateTimeout)
{
    AppServices services;
    services.network = network;
    services.updateFeedURL = feedURL();
    services.snapshotTimeout = snapshotTimeout;
    services.updateTimeout = updateTimeout;
    // Nothing of a test reaches the keyring of whoever runs it.
    services.keyringService.clear();
    return services;
}

void Fixtures::keepSettingsIn(const QTemporaryDir &dir)
{
    Q_ASSERT(dir.isValid());
    // The preferences are filed under the app's identity, as the entry sets it.
    AppIdentity::apply();
    // Affects only QSettings objects made afterwards. `dir` has to outlive their use, since by
    // default it removes its folder when destroyed.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
}

QString Fixtures::writeLocalCertificate(const QTemporaryDir &dir)
{
    const QString openssl = QStandardPaths::findExecutable(u"openssl"_s);
    if (openssl.isEmpty())
        return u"openssl is missing (scripts/deps installs it)"_s;
    QProcess generate;
    // With the channels merged, readAll() below also returns what openssl wrote to standard error.
    generate.setProcessChannelMode(QProcess::MergedChannels);
    generate.start(openssl,
                   { u"req"_s, u"-x509"_s, u"-newkey"_s, u"ec"_s, u"-pkeyopt"_s,
                     u"ec_paramgen_curve:prime256v1"_s, u"-nodes"_s, u"-days"_s, u"2"_s, u"-subj"_s,
                     u"/CN=127.0.0.1"_s, u"-addext"_s, u"subjectAltName=IP:127.0.0.1"_s, u"-keyout"_s,
                     dir.filePath(u"key.pem"_s), u"-out"_s, dir.filePath(u"cert.pem"_s) });
    // Also false when openssl could not be started; a process still running is killed when
    // `generate` goes out of scope.
    if (!generate.waitForFinished(30'000))
        return u"openssl did not finish"_s;
    if (generate.exitStatus() != QProcess::NormalExit || generate.exitCode() != 0)
        return u"openssl failed: "_s + QString::fromLocal8Bit(generate.readAll());
    return {};
}

QString Fixtures::storedBaseURL()
{
    return appPreferences().value(preferenceKey()).toString();
}

bool Fixtures::hasStoredBaseURL()
{
    // Tells a stored empty address from none at all, which storedBaseURL() cannot.
    return appPreferences().contains(preferenceKey());
}

void Fixtures::storeBaseURL(const QString &baseURL)
{
    QSettings preferences = appPreferences();
    preferences.setValue(preferenceKey(), baseURL);
}

void Fixtures::clearSettings()
{
    // Removes the other preferences too, not only the address.
    appPreferences().clear();
}

void Fixtures::processQueuedEvents()
{
    for (int round = 0; round < 4; ++round) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // processEvents() may leave deleteLater() requests waiting when no event loop runs around
        // it, so they are sent explicitly; the next round then runs what the destructors queued.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

char *toString(const Metric &metric)
{
    return toCString(describe(metric));
}

char *toString(const FeedItem &item)
{
    return toCString(describe(item));
}

char *toString(const AppSnapshot &snapshot)
{
    // One record a line, so that the first difference is easy to find.
    QString text = u"AppSnapshot{ownerName=%1, headline=%2"_s.arg(quoted(snapshot.ownerName),
                                                                  quoted(snapshot.headline));
    for (const Metric &metric : snapshot.metrics)
        text += u"\n    "_s + describe(metric);
    for (const FeedItem &item : snapshot.items)
        text += u"\n    "_s + describe(item);
    return toCString(text + u'}');
}

char *toString(const AppUpdate &update)
{
    return toCString(describe(update));
}

char *toString(const std::optional<AppUpdate> &update)
{
    return toCString(update ? describe(*update) : u"no update"_s);
}
