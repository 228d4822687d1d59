#include "Models/LocalizedError.h"
#include "Models/SnapshotJson.h"
#include "WalkedSnapshotSource.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QString headlineOf(const QByteArray &document)
{
    return SnapshotJson::decode(document).headline;
}

} // namespace

class tst_FolderSnapshotSource : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_name;

    void makeFiles(int count, const QString &folder = u"Documents"_s)
    {
        QVERIFY(QDir(m_dir.path()).mkpath(folder));
        for (int i = 0; i < count; ++i)
            QVERIFY(writeFile(m_dir.filePath(u"%1/file-%2.txt"_s.arg(folder).arg(i)), "x"));
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(QDir(m_dir.path()).removeRecursively());
        QVERIFY(QDir().mkpath(m_dir.path()));
        m_name = QFileInfo(m_dir.path()).fileName();
    }

    void servesTheFirstScanAtOnce()
    {
        makeFiles(3);
        WalkedSnapshotSource source(m_dir.path());
        source.scanNow();
        QCOMPARE(headlineOf(source.document()->bytes), u"3 files in %1"_s.arg(m_name));
    }

    void servesTheLanguageAskedFor_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("headline");
        QTest::addColumn<QString>("filesLabel");

        QTest::newRow("German") << u"de"_s << u"3 Dateien in %1"_s << u"Dateien"_s;
        QTest::newRow("French") << u"fr"_s << u"3 fichiers dans %1"_s << u"Fichiers"_s;
        QTest::newRow("English") << u"en"_s << u"3 files in %1"_s << u"Files"_s;
        QTest::newRow("one it does not speak") << u"es"_s << u"3 files in %1"_s << u"Files"_s;
    }

    // The rows are the same in every language; the headline and the metrics are not. A
    // version is made once per snapshot and language, and follows the snapshot.
    void servesTheLanguageAskedFor()
    {
        QFETCH(QString, language);
        QFETCH(QString, headline);
        QFETCH(QString, filesLabel);

        makeFiles(3);
        WalkedSnapshotSource source(m_dir.path());
        source.setRescanInterval(50ms);
        source.scanNow();
        const auto served = source.document(language);
        const AppSnapshot snapshot = SnapshotJson::decode(served->bytes);
        QCOMPARE(snapshot.headline, headline.arg(m_name));
        QCOMPARE(snapshot.metrics.first().label, filesLabel);
        QCOMPARE(snapshot.items, SnapshotJson::decode(source.document()->bytes).items);
        // Made once: a second request gets the very same version, with its own tag.
        QCOMPARE(source.document(language).get(),
                 language == u"en"_s || language == u"es"_s ? source.document().get() : served.get());
        QCOMPARE(served->etag.isEmpty(), false);
        QCOMPARE(served->lastModified, source.document()->lastModified);

        QSignalSpy scanned(&source, &WalkedSnapshotSource::scanned);
        QSignalSpy failed(&source, &WalkedSnapshotSource::scanFailed);
        makeFiles(5, u"More"_s);
        // About time passing: the snapshot has to grow older than the interval.
        QTest::qWait(60);
        source.document(language);
        QTRY_VERIFY(!scanned.isEmpty());
        QCOMPARE(headlineOf(source.document(language)->bytes),
                 QString(headline).replace(u'3', u'8').arg(m_name));

        // A failed walk leaves every language's last version, saying it failed. The folder
        // goes at once, so no walk finds it half removed.
        const QString gone = m_dir.path() + u"-gone"_s;
        QVERIFY(QDir().rename(m_dir.path(), gone));
        const auto removeGone = qScopeGuard([&] { QDir(gone).removeRecursively(); });
        QTest::qWait(60);
        source.document(language);
        QTRY_VERIFY(!failed.isEmpty());
        const auto stale = source.document(language);
        QCOMPARE(headlineOf(stale->bytes), QString(headline).replace(u'3', u'8').arg(m_name));
        QVERIFY2(stale->sourceError.contains(m_dir.path()), qPrintable(stale->sourceError));
    }

    void aMissingFolderIsRefused()
    {
        WalkedSnapshotSource source(m_dir.filePath(u"missing"_s));
        QVERIFY_THROWS_EXCEPTION(LocalizedError, source.scanNow());
    }

    // Requests get the last snapshot without waiting; a stale one makes a rescan.
    void staleSnapshotIsRescannedOffTheRequest()
    {
        makeFiles(3);
        QVERIFY(QDir(m_dir.path()).mkpath(u"a/b/c"_s));
        WalkedSnapshotSource source(m_dir.path());
        source.setRescanInterval(100ms);
        source.scanNow();
        QSignalSpy scanned(&source, &WalkedSnapshotSource::scanned);

        // Below the watched levels: only a request can notice the change.
        makeFiles(2, u"a/b/c/d"_s);
        // About time passing: the snapshot has to grow older than the interval.
        QTest::qWait(150);
        QCOMPARE(headlineOf(source.document()->bytes), u"3 files in %1"_s.arg(m_name));
        QTRY_VERIFY(!scanned.isEmpty());
        QCOMPARE(headlineOf(source.document()->bytes), u"5 files in %1"_s.arg(m_name));
    }

    // A change near the top is noticed without any request, but only once per interval,
    // and an idle folder is not scanned again and again.
    void changesAreNoticedAtMostOncePerInterval()
    {
        makeFiles(3);
        WalkedSnapshotSource source(m_dir.path());
        source.setRescanInterval(1500ms);
        source.scanNow();
        QSignalSpy scanned(&source, &WalkedSnapshotSource::scanned);

        for (int i = 0; i < 5; ++i) {
            QVERIFY(writeFile(m_dir.filePath(u"Documents/new-%1.txt"_s.arg(i)), "y"));
            QCOMPARE(headlineOf(source.document()->bytes), u"3 files in %1"_s.arg(m_name));
            // About time passing: the changes are spread over part of one interval.
            QTest::qWait(40);
        }
        QCOMPARE(scanned.size(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(scanned.size(), 1, 10'000);
        QCOMPARE(headlineOf(source.document()->bytes), u"8 files in %1"_s.arg(m_name));

        // About time passing: an idle folder stays unscanned for longer than an interval.
        QTest::qWait(2'500);
        QCOMPARE(scanned.size(), 1);
    }

    void aFailedRescanKeepsTheLastSnapshot()
    {
        makeFiles(2);
        WalkedSnapshotSource source(m_dir.path());
        source.setRescanInterval(50ms);
        source.scanNow();
        QSignalSpy failed(&source, &WalkedSnapshotSource::scanFailed);

        QVERIFY(QDir(m_dir.path()).removeRecursively());
        // About time passing: the snapshot has to grow older than the interval.
        QTest::qWait(60);
        const QByteArray before = source.document()->bytes;
        QTRY_VERIFY(!failed.isEmpty());
        QVERIFY2(failed[0][0].toString().contains(m_dir.path()), qPrintable(failed[0][0].toString()));
        QCOMPARE(source.document()->bytes, before);
        QCOMPARE(headlineOf(source.document()->bytes), u"2 files in %1"_s.arg(m_name));
    }

    // The worker can be done long before its outcome is taken on this thread; a rescan
    // asked for in between follows that outcome instead of replacing its walk.
    void aRescanAskedForBeforeTheOutcomeIsTakenFollowsIt()
    {
        makeFiles(2);
        QVERIFY(QDir(m_dir.path()).mkpath(u"a/b/c"_s));
        WalkedSnapshotSource source(m_dir.path());
        source.setRescanInterval(0ms);
        source.scanNow();
        QSignalSpy scanned(&source, &WalkedSnapshotSource::scanned);

        // Below the watched levels, so that only the requests here start walks.
        makeFiles(1, u"a/b/c/d"_s);
        source.requestRescan();
        // The walk ends on the worker while this thread does not look at its events.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(10'000));
        QVERIFY(source.isScanning());
        QVERIFY(writeFile(m_dir.filePath(u"a/b/c/d/late.txt"_s), "z"));
        source.requestRescan();

        QTRY_COMPARE(scanned.size(), 2);
        QCOMPARE(scanned[0][0].toLongLong(), 3);
        QCOMPARE(scanned[1][0].toLongLong(), 4);
        QVERIFY(!source.isScanning());
        QCOMPARE(headlineOf(source.document()->bytes), u"4 files in %1"_s.arg(m_name));
    }

    void destroyedWhileScanning()
    {
        makeFiles(2'000);
        auto source = std::make_unique<WalkedSnapshotSource>(m_dir.path());
        source->setRescanInterval(0ms);
        source->scanNow();
        source->requestRescan();
        QVERIFY(source->isScanning());
        source.reset();
    }
};

QTEST_GUILESS_MAIN(tst_FolderSnapshotSource)
#include "tst_foldersnapshotsource.moc"
