#include "FolderScanner.h"
#include "FolderSnapshotBuilder.h"
#include "Models/LocalizedError.h"
#include "S3Scanner.h"
#include "S3Settings.h"
#include "S3Signer.h"
#include "WalkedSnapshotSource.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

// The one-machine Ceph cluster this program talks to: started by tests/s3/with-cluster
// (OSTREL_S3_CLUSTER_DIR), or by the program itself when run alone.
struct Cluster
{
    QString dir;
    QString ownDir; // started here, so stopped here
    QString failure;
    QUrl endpoint;
};

Cluster &cluster()
{
    static Cluster instance;
    return instance;
}

QString script()
{
    return QStringLiteral(OSTREL_CEPH_CLUSTER_SCRIPT);
}

void stopOwnCluster()
{
    if (!cluster().ownDir.isEmpty()) {
        QProcess::execute(script(), { u"stop"_s, cluster().ownDir });
        cluster().ownDir.clear();
    }
}

QProcessEnvironment credentialsEnvironment(const QString &profile)
{
    QProcessEnvironment environment;
    environment.insert(u"AWS_SHARED_CREDENTIALS_FILE"_s, cluster().dir + u"/credentials"_s);
    environment.insert(u"AWS_PROFILE"_s, profile);
    return environment;
}

S3Settings settingsFor(const QString &profile, const QStringList &buckets)
{
    S3Settings settings;
    settings.endpoint = cluster().endpoint;
    settings.buckets = buckets;
    if (const auto problem = S3Settings::loadCredentials(&settings, {}, credentialsEnvironment(profile)))
        qFatal("cannot read the test cluster's keys: %s", qPrintable(*problem));
    return settings;
}

// rclone, as an S3 tool a person would use, puts the test files into the buckets; its
// keys come from the same credentials file.
QProcessEnvironment rcloneEnvironment(const QString &profile)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(u"AWS_CA_BUNDLE"_s);
    environment.insert(credentialsEnvironment(profile));
    environment.insert(u"RCLONE_CONFIG_CEPH_TYPE"_s, u"s3"_s);
    environment.insert(u"RCLONE_CONFIG_CEPH_PROVIDER"_s, u"Ceph"_s);
    environment.insert(u"RCLONE_CONFIG_CEPH_ENV_AUTH"_s, u"true"_s);
    environment.insert(u"RCLONE_CONFIG_CEPH_ENDPOINT"_s,
                       cluster().endpoint.toString(QUrl::StripTrailingSlash));
    environment.insert(u"RCLONE_CONFIG_FILE"_s, u"/dev/null"_s);
    return environment;
}

QByteArray rclone(const QStringList &arguments, const QString &profile = u"reader"_s)
{
    QProcess process;
    process.setProcessEnvironment(rcloneEnvironment(profile));
    process.start(u"rclone"_s, arguments);
    if (!process.waitForFinished(300'000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        qFatal("rclone %s failed: %s", qPrintable(arguments.join(u' ')),
               process.readAllStandardError().constData());
    return process.readAllStandardOutput();
}

void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(content);
}

// A signed PUT of our own, for what rclone does not make: a folder marker.
void putObject(const S3Settings &settings, const QByteArray &bucket, const QByteArray &key)
{
    const S3Signer signer(settings.accessKeyId, settings.secretAccessKey, {}, settings.region);
    const QByteArray host
        = settings.endpoint.host().toUtf8() + ':' + QByteArray::number(settings.endpoint.port());
    const QByteArray hash = S3Signer::sha256Hex({});
    S3Signer::Request request {
        "PUT", '/' + bucket + '/' + key, {}, { { "host", host }, { "x-amz-content-sha256", hash } }, hash
    };
    const QByteArray authorization = signer.sign(request, QDateTime::currentDateTimeUtc());
    QUrl url = settings.endpoint;
    url.setPath(QString::fromLatin1(S3Signer::uriEncode(request.path, true)), QUrl::StrictMode);
    QNetworkRequest put(url);
    for (const auto &[name, value] : request.headers)
        put.setRawHeader(name, value);
    put.setRawHeader("Authorization", authorization);
    QNetworkAccessManager network;
    QNetworkReply *reply = network.put(put, QByteArray());
    QSignalSpy done(reply, &QNetworkReply::finished);
    QVERIFY(done.wait(30'000));
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    reply->deleteLater();
}

// Gives the local copies the objects' times, so both walks see the same dates.
void copyObjectTimes(const QString &bucket, const QString &folder)
{
    const QJsonArray entries
        = QJsonDocument::fromJson(rclone({ u"lsjson"_s, u"-R"_s, u"--files-only"_s, u"--use-server-modtime"_s,
                                           u"ceph:"_s + bucket }))
              .array();
    QVERIFY(!entries.isEmpty());
    for (const QJsonValue &value : entries) {
        const QJsonObject entry = value.toObject();
        QString text = entry.value(u"ModTime"_s).toString();
        // rclone gives nanoseconds; the gateway keeps milliseconds.
        const qsizetype dot = text.indexOf(u'.');
        if (dot > 0)
            text = text.left(dot + 4) + u'Z';
        const QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
        QVERIFY2(time.isValid(), qPrintable(entry.value(u"ModTime"_s).toString()));
        QFile file(folder + u'/' + entry.value(u"Path"_s).toString());
        QVERIFY2(file.open(QIODevice::ReadWrite), qPrintable(file.fileName()));
        QVERIFY(file.setFileTime(time, QFileDevice::FileModificationTime));
    }
}

QStringList describeFiles(const ScannedFiles &files)
{
    QStringList lines;
    for (const ScannedFile &file : files)
        lines.append(u"%1|%2|%3|%4"_s.arg(file.path).arg(file.size).arg(file.modifiedMs).arg(file.folder));
    return lines;
}

QStringList describe(const QList<FeedItem> &items)
{
    QStringList lines;
    for (const FeedItem &item : items)
        lines.append(u"%1|%2|%3|%4|%5|%6"_s
                         .arg(item.id, item.section, item.title, item.subtitle, item.meta.value_or(u"-"_s))
                         .arg(item.unread.value_or(false)));
    return lines;
}

constexpr qint64 largeObjectBytes = 96LL * 1024 * 1024;
constexpr qint64 quotaBytes = 10'737'418'240; // as tests/s3/ceph-cluster sets it

} // namespace

class tst_S3Walk : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_files; // the same files as the walk bucket holds: walk/<key>
    QTemporaryDir m_publicFiles;
    qint64 m_publicCount = 0;

private Q_SLOTS:
    void initTestCase()
    {
        Cluster &c = cluster();
        c.dir = qEnvironmentVariable("OSTREL_S3_CLUSTER_DIR");
        c.failure = qEnvironmentVariable("OSTREL_S3_CLUSTER_ERROR");
        if (c.dir.isEmpty() && c.failure.isEmpty()) {
            static QTemporaryDir own;
            QProcess start;
            start.start(script(), { u"start"_s, own.path(), u"17480"_s });
            c.ownDir = own.path();
            std::atexit(stopOwnCluster);
            if (start.waitForFinished(300'000) && start.exitCode() == 0)
                c.dir = own.path();
            else
                c.failure = QString::fromLocal8Bit(start.readAllStandardError()).trimmed();
        }
        if (c.dir.isEmpty())
            QSKIP(qPrintable(u"the one-machine Ceph cluster could not start, so the S3 walk is not tested: "_s
                             + c.failure));
        QFile port(c.dir + u"/port"_s);
        QVERIFY(port.open(QIODevice::ReadOnly));
        c.endpoint = QUrl(u"http://127.0.0.1:%1/"_s.arg(QString::fromLatin1(port.readAll().trimmed())));

        // 2,500 objects (two full pages and a part beyond the third): odd names, folders,
        // an empty and a large sparse one; and a key that only marks a folder.
        const QString walk = m_files.filePath(u"walk"_s);
        const QStringList odd {
            u"with space.txt"_s,      u"ünïcödé ファイル.txt"_s, u"100%.txt"_s,    u"a+b.txt"_s,
            u"#hash.txt"_s,           u"this&that.txt"_s,        u"what?.txt"_s,   u"%2F looks encoded"_s,
            u"plus+and space+.txt"_s, u"deep/er/still/x"_s,      u"deep/top.txt"_s
        };
        qint64 count = 0;
        for (const QString &name : odd) {
            writeFile(walk + u'/' + name, name.toUtf8());
            ++count;
        }
        writeFile(walk + u"/zero.bin"_s, {});
        {
            QFile large(walk + u"/large.bin"_s);
            QVERIFY(large.open(QIODevice::WriteOnly));
            QVERIFY(large.resize(largeObjectBytes)); // sparse: no blocks written
        }
        count += 2;
        for (int i = 0; count < 2500; ++i, ++count)
            writeFile(walk + u"/f%1/file-%2.txt"_s.arg(i % 10).arg(i, 4, 10, QChar(u'0')),
                      QByteArray(i % 97, 'x'));
        rclone({ u"mkdir"_s, u"ceph:walk"_s });
        rclone({ u"copy"_s, u"--transfers"_s, u"16"_s, walk, u"ceph:walk"_s });
        putObject(settingsFor(u"reader"_s, {}), "walk", "marker/");
        QDir().mkpath(walk + u"/marker"_s);
        copyObjectTimes(u"walk"_s, walk);

        // A bucket anyone may read.
        const QString pub = m_publicFiles.filePath(u"public"_s);
        for (int i = 0; i < 7; ++i)
            writeFile(pub + u"/photo-%1.jpg"_s.arg(i), QByteArray(1000 + i, 'p'));
        m_publicCount = 7;
        rclone({ u"mkdir"_s, u"--s3-bucket-acl"_s, u"public-read"_s, u"ceph:public"_s });
        rclone({ u"copy"_s, pub, u"ceph:public"_s });
    }

    void cleanupTestCase() { stopOwnCluster(); }

    // The bucket walked over S3 gives what the folder walk gives for the same files written
    // to a folder: counts, bytes, every file in the same order with the same times and
    // folders, and the bucket as a storage item.
    void matchesTheFolderWalk()
    {
        const QDateTime now = QDateTime::currentDateTime();
        const FolderScan folder = FolderScanner::scan(m_files.path(), now);
        const S3Scan s3 = S3Scanner::scan(settingsFor(u"reader"_s, { u"walk"_s }), now);

        QCOMPARE(s3.scan.fileCount, 2500);
        // One bucket list, its usage, its policy status, three pages and a part.
        QCOMPARE(s3.requests, 6);
        QCOMPARE(s3.scan.fileCount, folder.fileCount);
        QCOMPARE(s3.scan.totalBytes, folder.totalBytes);
        QVERIFY(s3.scan.totalBytes > largeObjectBytes);
        QCOMPARE(s3.scan.recentCount, folder.recentCount);
        QCOMPARE(s3.scan.sharedCount, 0);
        QCOMPARE(s3.scan.skippedCount, 0);
        QCOMPARE(s3.scan.buckets.size(), 1);
        QCOMPARE(folder.buckets.size(), 1);
        QCOMPARE(s3.scan.buckets.constFirst().name, folder.buckets.constFirst().name);
        QCOMPARE(s3.scan.buckets.constFirst().bytes, folder.buckets.constFirst().bytes);
        QCOMPARE(s3.scan.buckets.constFirst().fileCount, folder.buckets.constFirst().fileCount);
        QCOMPARE(describeFiles(s3.scan.newest), describeFiles(folder.newest));

        // The snapshots as served: the same items in the same order with the same texts.
        const AppSnapshot fromFolder = FolderSnapshotBuilder::build(folder, u"me"_s, {}, now);
        const AppSnapshot fromS3 = FolderSnapshotBuilder::build(s3.scan, u"me"_s, {}, now);
        QCOMPARE(describe(fromS3.items), describe(fromFolder.items));
        const QStringList items = describe(fromS3.items);
        QVERIFY(std::any_of(items.cbegin(), items.cend(), [](const QString &line) {
            return line.startsWith(u"storage/walk|Storage|walk|");
        }));
    }

    // Shared is every object of a bucket anyone may read; the quota shows where the key may
    // read its user's figures, and the plain figures where it may not.
    void publicBucketAndQuota_data()
    {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<qint64>("quota");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("sharedDetail");
        QTest::addColumn<QString>("storageDetail");

        QTest::newRow("key with usage caps")
            << u"reader"_s << quotaBytes << u"en"_s << u"in public buckets"_s << u"11 GB free"_s;
        QTest::newRow("key without caps")
            << u"plain"_s << qint64(0) << u"en"_s << u"in public buckets"_s << u"no quota known"_s;
        QTest::newRow("key with usage caps, German")
            << u"reader"_s << quotaBytes << u"de"_s << u"in öffentlichen Buckets"_s << u"11 GB frei"_s;
        QTest::newRow("key without caps, German")
            << u"plain"_s << qint64(0) << u"de"_s << u"in öffentlichen Buckets"_s
            << u"kein Kontingent bekannt"_s;
    }
    void publicBucketAndQuota()
    {
        QFETCH(QString, profile);
        QFETCH(qint64, quota);
        QFETCH(QString, language);
        QFETCH(QString, sharedDetail);
        QFETCH(QString, storageDetail);

        const S3Scan walk
            = S3Scanner::scan(settingsFor(profile, { u"public"_s }), QDateTime::currentDateTime());
        QCOMPARE(walk.scan.fileCount, m_publicCount);
        QCOMPARE(walk.scan.sharedCount, m_publicCount);
        QCOMPARE(walk.scan.newestShared.size(), m_publicCount);
        QCOMPARE(walk.quota.totalBytes, quota);
        if (quota > 0)
            QVERIFY(walk.quota.usedBytes >= walk.scan.totalBytes);

        WalkedSnapshotSource source(settingsFor(profile, { u"public"_s }));
        QSignalSpy scanned(&source, &WalkedSnapshotSource::scanned);
        source.requestRescan();
        QVERIFY(scanned.wait(60'000));
        const QJsonObject snapshot = QJsonDocument::fromJson(source.document(language)->bytes).object();
        QHash<QString, QString> details;
        for (const QJsonValue &metric : snapshot.value(u"metrics"_s).toArray())
            details.insert(metric.toObject().value(u"id"_s).toString(),
                           metric.toObject().value(u"detail"_s).toString());
        QCOMPARE(details.value(u"shared"_s), sharedDetail);
        QCOMPARE(details.value(u"storage"_s), storageDetail);
    }

    // Each refusal is one plain line naming what went wrong, never holding the secret, and
    // no snapshot is served from it.
    void refusalsAreNamed_data()
    {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QByteArray>("accessKeyId");
        QTest::addColumn<QByteArray>("secret");
        QTest::addColumn<int>("clockOffsetSeconds");
        QTest::addColumn<QString>("bucket");
        QTest::addColumn<bool>("unreachable");
        QTest::addColumn<QString>("expected");

        QTest::newRow("wrong secret") << u"reader"_s << QByteArray() << "not-the-secret-key-at-all"_ba << 0
                                      << u"walk"_s << false << u"(SignatureDoesNotMatch)"_s;
        QTest::newRow("unknown key") << u"reader"_s << "OSTRELNOSUCHKEY00000"_ba << QByteArray() << 0
                                     << u"walk"_s << false
                                     << u"does not know the access key (InvalidAccessKeyId)"_s;
        QTest::newRow("clock two hours ahead") << u"reader"_s << QByteArray() << QByteArray() << 7200
                                               << u"walk"_s << false << u"(RequestTimeTooSkewed)"_s;
        QTest::newRow("clock two hours behind") << u"reader"_s << QByteArray() << QByteArray() << -7200
                                                << u"walk"_s << false << u"(RequestTimeTooSkewed)"_s;
        QTest::newRow("no such bucket")
            << u"reader"_s << QByteArray() << QByteArray() << 0 << u"nosuchbucket"_s << false
            << u"the bucket nosuchbucket does not exist"_s;
        QTest::newRow("no right to list") << u"plain"_s << QByteArray() << QByteArray() << 0 << u"walk"_s
                                          << false << u"may not list the bucket walk"_s;
        QTest::newRow("gateway unreachable")
            << u"reader"_s << QByteArray() << QByteArray() << 0 << u"walk"_s << true
            << u"cannot reach the S3 gateway at http://127.0.0.1:1/"_s;
    }
    void refusalsAreNamed()
    {
        QFETCH(QString, profile);
        QFETCH(QByteArray, accessKeyId);
        QFETCH(QByteArray, secret);
        QFETCH(int, clockOffsetSeconds);
        QFETCH(QString, bucket);
        QFETCH(bool, unreachable);
        QFETCH(QString, expected);

        S3Settings settings = settingsFor(profile, { bucket });
        const QByteArray realSecret = settings.secretAccessKey;
        if (!accessKeyId.isEmpty())
            settings.accessKeyId = accessKeyId;
        if (!secret.isEmpty())
            settings.secretAccessKey = secret;
        settings.clockOffset = std::chrono::seconds(clockOffsetSeconds);
        if (unreachable)
            settings.endpoint = QUrl(u"http://127.0.0.1:1/"_s);

        WalkedSnapshotSource source(settings);
        QSignalSpy failed(&source, &WalkedSnapshotSource::scanFailed);
        QSignalSpy scanned(&source, &WalkedSnapshotSource::scanned);
        source.requestRescan();
        QVERIFY(failed.wait(60'000));
        const QString reason = failed.constFirst().constFirst().toString();
        QVERIFY2(reason.contains(expected), qPrintable(reason));
        QVERIFY(!reason.contains(u'\n'));
        QVERIFY(!reason.contains(QString::fromUtf8(realSecret)));
        QVERIFY(!reason.contains(QString::fromUtf8(settings.secretAccessKey)));
        QCOMPARE(scanned.size(), 0);
        QVERIFY(!source.hasDocument());
        QVERIFY2(source.unavailableReason().contains(expected), qPrintable(source.unavailableReason()));
    }

    // The gateway goes away around a walk: the last complete snapshot stays served, and the
    // first walk after it is back completes again.
    void gatewayStoppedDuringAWalk()
    {
        WalkedSnapshotSource source(settingsFor(u"reader"_s, { u"walk"_s }));
        source.setRescanInterval(std::chrono::milliseconds(0));
        QSignalSpy scanned(&source, &WalkedSnapshotSource::scanned);
        QSignalSpy failed(&source, &WalkedSnapshotSource::scanFailed);
        source.requestRescan();
        QVERIFY(scanned.wait(60'000));
        const QByteArray first = source.document()->bytes;
        QVERIFY(!first.isEmpty());

        // The walk starts and the gateway stops while it runs (or before it sends, on a
        // machine this slow): either way that walk cannot complete.
        source.requestRescan();
        QCOMPARE(QProcess::execute(script(), { u"stop-gateway"_s, cluster().dir }), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!source.isScanning(), 60'000);
        if (failed.isEmpty()) {
            source.requestRescan();
            QVERIFY(failed.wait(60'000));
        }
        QVERIFY2(failed.constLast().constFirst().toString().contains(u"127.0.0.1"_s),
                 qPrintable(failed.constLast().constFirst().toString()));
        QCOMPARE(source.document()->bytes, first);

        const int before = int(scanned.size());
        QCOMPARE(QProcess::execute(script(), { u"start-gateway"_s, cluster().dir }), 0);
        source.requestRescan();
        QTRY_VERIFY_WITH_TIMEOUT(scanned.size() > before, 60'000);
        const QJsonObject snapshot = QJsonDocument::fromJson(source.document()->bytes).object();
        QCOMPARE(snapshot.value(u"metrics"_s).toArray().at(0).toObject().value(u"value"_s).toString(),
                 u"2,500"_s);
    }
};

QTEST_GUILESS_MAIN(tst_S3Walk)
#include "tst_s3walk.moc"
