/*
 * Saves, breaks, replaces and deletes a JSON file on disk and checks which version WatchedDocument
 * goes on serving. Helpers write the file in place or by rename, and the decoder is both the
 * validator given to the document and the source of the refusal text expected from it. load()
 * answers at once with an optional refusal, while later changes arrive through the event loop, so
 * those tests wait with QTRY macros. The tests share one temporary directory and one path.
 */
#include "HttpServer.h"
#include "Models/DecodingError.h"
#include "Models/SnapshotJson.h"
#include "RawHttpClient.h"
#include "WatchedDocument.h"

#include <QFile>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cstdio>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QByteArray documentA = R"({"owner_name":"a","headline":"First","metrics":[],"items":[]})";
const QByteArray documentB = R"({"owner_name":"b","headline":"Second","metrics":[],"items":[]})";
const QByteArray documentC = R"({"owner_name":"c","headline":"Third","metrics":[],"items":[]})";

// Refuses by throwing: the decoded value is dropped and a DecodingError passes through to the
// caller.
void validateSnapshot(QByteArrayView json)
{
    SnapshotJson::decode(json);
}

// Runs the same decoder on its own, so the tests compare a refusal with the decoder's own words
// and need no copy of them.
QString decoderMessage(const QByteArray &json)
{
    try {
        SnapshotJson::decode(json);
    } catch (const DecodingError &error) {
        return error.localizedDescription();
    }
    return u"(accepted)"_s;
}

// Opening with WriteOnly cuts the existing file to nothing first, so a watcher may see it empty or
// half written. The data is flushed when the QFile goes out of scope, before the caller goes on.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Saves like editors that write a new file and rename it over the old one.
bool replaceFile(const QString &path, const QByteArray &bytes)
{
    // Next to the target, so that the rename stays within one file system.
    const QString temporary = path + u".tmp"_s;
    // std::rename replaces an existing target on POSIX systems, where QFile::rename would refuse.
    return writeFile(temporary, bytes)
        && std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) == 0;
}

} // namespace

class tst_WatchedDocument : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_path;
    std::unique_ptr<WatchedDocument> m_document;

    void startWith(const QByteArray &bytes)
    {
        QVERIFY(writeFile(m_path, bytes));
        m_document = std::make_unique<WatchedDocument>(m_path, validateSnapshot);
        m_document->setSettleDelay(20ms);
        const auto refusal = m_document->load();
        QVERIFY2(!refusal, qPrintable(refusal.value_or(QString())));
        QCOMPARE(m_document->document()->bytes, bytes);
    }

private Q_SLOTS:
    // Qt Test calls this before every test function and every data row. The directory outlives
    // them all, so the file of the previous run has to go; refusesAMissingFile() relies on that.
    void init()
    {
        m_path = m_dir.filePath(u"snapshot.json"_s);
        QFile::remove(m_path);
    }

    void cleanup() { m_document.reset(); }

    void refusesWhatTheDecoderRejects_data()
    {
        QTest::addColumn<QByteArray>("bytes");

        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("not JSON") << "{\"owner_name\": "_ba;
        QTest::newRow("an array") << "[]"_ba;
        QTest::newRow("missing metrics") << R"({"owner_name":"a","headline":"b","items":[]})"_ba;
        QTest::newRow("unread as a string")
            << R"({"owner_name":"a","headline":"b","metrics":[],"items":[{"id":"1","section":"Files","title":"t","subtitle":"s","unread":"yes"}]})"_ba;
    }

    void refusesWhatTheDecoderRejects()
    {
        QFETCH(QByteArray, bytes);

        QVERIFY(writeFile(m_path, bytes));
        WatchedDocument document(m_path, validateSnapshot);
        const auto refusal = document.load();
        QVERIFY(refusal.has_value());
        QCOMPARE(*refusal, decoderMessage(bytes));
        QVERIFY(document.document()->bytes.isEmpty());
    }

    void refusesAMissingFile()
    {
        WatchedDocument document(m_path, validateSnapshot);
        const auto refusal = document.load();
        QVERIFY(refusal.has_value());
        QVERIFY2(refusal->startsWith(u"cannot read the file: "_s), qPrintable(*refusal));
    }

    void followsChangesInPlace()
    {
        startWith(documentA);
        QSignalSpy reloaded(m_document.get(), &WatchedDocument::reloaded);
        QVERIFY(writeFile(m_path, documentB));
        QTRY_COMPARE(m_document->document()->bytes, documentB);
        // Cutting the file and writing it can raise several file events; one save must still give
        // one signal.
        QCOMPARE(reloaded.size(), 1);
    }

    void followsReplacements()
    {
        startWith(documentA);
        QVERIFY(replaceFile(m_path, documentB));
        // Waiting here keeps the two replacements apart; without it both could settle into one
        // change and the second would prove nothing.
        QTRY_COMPARE(m_document->document()->bytes, documentB);
        // The watch must survive the first replacement.
        QVERIFY(replaceFile(m_path, documentC));
        QTRY_COMPARE(m_document->document()->bytes, documentC);
    }

    void keepsTheLastGoodVersion_data()
    {
        QTest::addColumn<bool>("byRename");

        QTest::newRow("saved in place") << false;
        QTest::newRow("replaced") << true;
    }

    void keepsTheLastGoodVersion()
    {
        QFETCH(bool, byRename);

        startWith(documentA);
        QSignalSpy rejected(m_document.get(), &WatchedDocument::rejected);
        const QByteArray broken = R"({"owner_name":"a","headline":7,"metrics":[],"items":[]})";
        QVERIFY(byRename ? replaceFile(m_path, broken) : writeFile(m_path, broken));
        // The rejection is awaited first. Comparing the bytes alone would pass at once, before the
        // change was even noticed.
        QTRY_COMPARE(rejected.size(), 1);
        QCOMPARE(rejected[0][0].toString(), decoderMessage(broken));
        QCOMPARE(m_document->document()->bytes, documentA);

        // Fixing the file puts it back in service.
        QVERIFY(byRename ? replaceFile(m_path, documentB) : writeFile(m_path, documentB));
        QTRY_COMPARE(m_document->document()->bytes, documentB);
    }

    void refusesOversizedDocuments_data()
    {
        QTest::addColumn<bool>("onChange");

        QTest::newRow("at start") << false;
        QTest::newRow("on change") << true;
    }

    void refusesOversizedDocuments()
    {
        QFETCH(bool, onChange);

        // A valid document, one byte past the bound.
        const qint64 bound = documentA.size() + 8;
        QByteArray large = documentA;
        // documentA has 61 bytes, so the bound is 69 and nine more letters t after "First" make
        // 70. Growing the headline keeps the JSON valid.
        large.insert(large.indexOf("First") + 5, QByteArray(bound + 1 - large.size(), 't'));
        QCOMPARE(large.size(), bound + 1);
        // Shows that the decoder has no objection, which leaves the size as the only ground for
        // refusal.
        QCOMPARE(decoderMessage(large), u"(accepted)"_s);
        const QString reason = u"the file is larger than %1 bytes, the most that is served"_s.arg(bound);

        QVERIFY(writeFile(m_path, onChange ? documentA : large));
        m_document = std::make_unique<WatchedDocument>(m_path, validateSnapshot);
        m_document->setSettleDelay(20ms);
        // Set before load(), since the first read has to obey it too.
        m_document->setMaxBytes(bound);
        const auto refusal = m_document->load();
        if (!onChange) {
            QCOMPARE(refusal.value_or(QString()), reason);
            QVERIFY(m_document->document()->bytes.isEmpty());
            return;
        }
        QVERIFY(!refusal);
        QSignalSpy rejected(m_document.get(), &WatchedDocument::rejected);
        QVERIFY(writeFile(m_path, large));
        QTRY_COMPARE(rejected.size(), 1);
        QCOMPARE(rejected[0][0].toString(), reason);
        QCOMPARE(m_document->document()->bytes, documentA);
    }

    // A change is read and validated on another thread: while that takes its time, the
    // last good version is served at once.
    void servesWhileAChangeIsValidated()
    {
        // Written on the validating thread and read by the test thread, hence atomic.
        std::atomic_bool validating = false;
        QSemaphore release;
        const auto slowValidator = [&](QByteArrayView json) {
            // documentA passes straight through; otherwise load() below would sit waiting for a
            // release that comes only later.
            if (json != QByteArrayView(documentA)) {
                validating = true;
                // Bounded, so that a fault cannot hang the test.
                release.tryAcquire(1, 20000);
            }
            validateSnapshot(json);
        };
        QVERIFY(writeFile(m_path, documentA));
        // Declared after what the validator uses, so that it goes first.
        WatchedDocument document(m_path, slowValidator);
        document.setSettleDelay(20ms);
        QVERIFY(!document.load());
        HttpServer server;
        server.addRoute("/api/v1/snapshot", &document, "application/json");
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));

        // A large change: 16 MB of headline.
        QByteArray large = documentB;
        large.insert(large.indexOf("Second"), QByteArray(16 * 1000 * 1000, 'x'));
        QVERIFY(writeFile(m_path, large));
        // The validator now holds the new version back, so the request below falls into the middle
        // of the change.
        QTRY_VERIFY(validating);

        const RawHttpReply reply = RawHttpClient::request(server.serverPort(), "GET", "/api/v1/snapshot");
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.body, documentA);

        release.release();
        // Decoding 16 MB takes a while under the sanitizers.
        QTRY_COMPARE_WITH_TIMEOUT(document.document()->bytes.size(), large.size(), 60000);
    }

    void survivesRemoval()
    {
        startWith(documentA);
        QSignalSpy rejected(m_document.get(), &WatchedDocument::rejected);
        QVERIFY(QFile::remove(m_path));
        // A missing file counts as a rejected change, not as an empty document.
        QTRY_COMPARE(rejected.size(), 1);
        QCOMPARE(m_document->document()->bytes, documentA);

        // The name comes back as a new file, so the watch must outlast the one that was deleted.
        QVERIFY(writeFile(m_path, documentB));
        QTRY_COMPARE(m_document->document()->bytes, documentB);
        // The complaint was made once, not again for every later event.
        QCOMPARE(rejected.size(), 1);
    }
};

// The .moc include below is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(tst_WatchedDocument)
#include "tst_watcheddocument.moc"
