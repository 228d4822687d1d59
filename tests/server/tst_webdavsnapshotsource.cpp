/*
 * Runs real WebDAV servers over temporary folders on loopback and checks what the walk reports
 * about them, both directly through WebDavScanner and through WalkedSnapshotSource, which keeps
 * the last snapshot and decides when to walk again. Most tests run once per server kind: the _data
 * slot adds the rows, and START_SERVER reads the row, skips if the program is not installed and
 * leaves a running server in a local variable. init() has to come first, because the server is
 * given the path of the folder made there. The backoff test uses a scripted HTTP server instead,
 * so that it can choose when a walk fails.
 */
#include "DisplayText.h"
#include "Fixtures.h"
#include "FolderScanner.h"
#include "Models/LocalizedError.h"
#include "Models/SnapshotJson.h"
#include "ServerOptions.h"
#include "TestHttpServer.h"
#include "WalkedSnapshotSource.h"
#include "WebDavScanner.h"
#include "WebDavTestServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// QTest keeps column values as QVariants, so the enum must be a known metatype before addColumn
// and QFETCH can carry it.
Q_DECLARE_METATYPE(WebDavTestServer::Kind)

namespace {

const QString user = u"dana"_s;
// Tests search the served document for this text, so it must not be something a snapshot could
// contain by chance.
const QString password = u"correct horse"_s;
constexpr qint64 hourSeconds = 3600;
constexpr qint64 daySeconds = 24 * hourSeconds;

// A file of `size` bytes changed `ageSeconds` ago, on a whole second (WebDAV dates have no
// finer part).
bool makeFile(const QByteArray &path, qint64 size, qint64 ageSeconds)
{
    // The mode lets other users read the file, as far as the umask allows, for a server that runs
    // under another account.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const QByteArray bytes(size, 'x');
    const bool written = ::write(fd, bytes.constData(), size_t(size)) == size;
    // The time is set after the write, because writing would itself move the modification time to
    // now. The zero nanoseconds keep the folder walk from seeing a finer date than WebDAV can
    // send.
    const time_t when = ::time(nullptr) - time_t(ageSeconds);
    const timespec times[2] = { { when, 0 }, { when, 0 } };
    const bool timed = ::futimens(fd, times) == 0;
    ::close(fd);
    // Both results are kept until here so that the descriptor is closed whichever step failed.
    return written && timed;
}

bool makeFolder(const QByteArray &path)
{
    // Creates one level only and fails if the folder exists, so callers must make parents before
    // children, once each.
    return ::mkdir(path.constData(), 0755) == 0;
}

// The snapshot with the parts that legitimately differ between the two walks taken out:
// the owner (the login name or the WebDAV user) and the Storage metric (the local volume or
// the server's quota).
QByteArray comparable(const QByteArray &document, Metric *storage)
{
    // Both documents go through the same decode and encode, so the bytes that remain differ only
    // where the snapshots do.
    AppSnapshot snapshot = SnapshotJson::decode(document);
    snapshot.ownerName.clear();
    for (Metric &metric : snapshot.metrics) {
        // The metric is copied out before it is blanked, so the caller can still check it. Its id
        // and its place in the list stay in the comparison. Without a storage metric, the caller's
        // object is left untouched.
        if (metric.id == u"storage") {
            *storage = metric;
            metric.value.clear();
            metric.detail.reset();
        }
    }
    return SnapshotJson::encode(snapshot);
}

} // namespace

class tst_WebDavSnapshotSource : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_served; // a fresh one for every test
    // Made by the first row that needs it. init() replaces only m_served, so this tree lasts until
    // the test object goes.
    std::unique_ptr<QTemporaryDir> m_bigTree; // 10,000 files, shared by the rows that walk it

    // Depth and entry limits stay at their defaults here; a test that needs other limits changes
    // the returned settings. The timeout bounds a request to a server that stops answering.
    WebDavSettings settingsFor(const WebDavTestServer &server, const QString &folder,
                               const QString &pass = password) const
    {
        WebDavSettings settings;
        settings.url = server.url(folder);
        settings.user = user;
        settings.password = pass;
        settings.requestTimeout = 10s;
        return settings;
    }

    // The row name is what a failure report shows. nginx is not among these rows, so START_SERVER
    // only has to tell two programs apart in its skip message.
    static void addKinds()
    {
        QTest::addColumn<WebDavTestServer::Kind>("kind");
        QTest::newRow("rclone") << WebDavTestServer::Kind::Rclone;
        QTest::newRow("apache") << WebDavTestServer::Kind::Apache;
    }

    // A running server for the current row's kind, serving `folder`.
    std::unique_ptr<WebDavTestServer> startServer(const QString &folder)
    {
        // Reads the same row as the macro that calls it. A null result means either that the
        // program is missing or that it did not start; the macro has ruled out the first, so it
        // can treat null as a failure. The reason for a failed start is printed as a warning.
        QFETCH(WebDavTestServer::Kind, kind);
        if (WebDavTestServer::program(kind).isEmpty())
            return nullptr;
        auto server = std::make_unique<WebDavTestServer>(kind, folder, user, password);
        const QString problem = server->start();
        if (!problem.isEmpty()) {
            qWarning("%s", qPrintable(problem));
            return nullptr;
        }
        return server;
    }

    // Gives bytes, not a QString, because the helpers above make plain POSIX calls.
    QByteArray servedPath(const QString &relative) const
    {
        return QFile::encodeName(m_served->filePath(relative));
    }

// A macro rather than a function, because QSKIP and QVERIFY2 end only the function they stand in,
// and it is the test that must end. It declares `kind` and the server variable in the caller's
// scope, so it can be used once per test. The server is destroyed when the test returns, before
// init() deletes the folder it served.
#define START_SERVER_FOR(server, folder)                                                                     \
    QFETCH(WebDavTestServer::Kind, kind);                                                                    \
    if (WebDavTestServer::program(kind).isEmpty())                                                           \
        QSKIP(kind == WebDavTestServer::Kind::Rclone                                                         \
                  ? "rclone is not installed (scripts/deps installs it)"                                     \
                  : "apache2 with mod_dav is not installed (scripts/deps "                                   \
                    "installs it)");                                                                         \
    const auto server = startServer(folder);                                                                 \
    QVERIFY2(server, "the WebDAV server did not start")
#define START_SERVER(server) START_SERVER_FOR(server, m_served->path())

private Q_SLOTS:
    // Qt Test calls this before every row, not just every test, so no row sees files left by
    // another. Assigning the new folder deletes the previous one.
    void init()
    {
        m_served = std::make_unique<QTemporaryDir>();
        QVERIFY(m_served->isValid());
    }

    void matchesTheFolderWalk_data()
    {
        addKinds();
    }

    // The same tree walked as a folder and as a WebDAV collection gives the same dashboard:
    // counts, sizes, newest first, Shared, the Recent windows and the Storage buckets.
    void matchesTheFolderWalk()
    {
        // The server starts on an empty folder and the tree is filled afterwards; it reads the
        // folder when asked, so nothing has to be restarted.
        START_SERVER(server);
        const QByteArray home = servedPath(u"home"_s);
        QVERIFY(makeFolder(home));
        for (const char *folder :
             { "/Shared", "/Shared/Trip", "/Documents", "/Documents/Reports", "/Music", "/Empty" })
            QVERIFY(makeFolder(home + folder));
        struct File
        {
            const char *path;
            qint64 size;
            qint64 age;
        };
        // Several names hold characters that need escaping in a URL: space, percent sign, question
        // mark, hash and UTF-8 letters. A walk that decodes an href twice or not at all would show
        // other titles. The last name is split into two literals because the hex escape would
        // otherwise take in the letter e that follows it.
        const File files[] = {
            { "/notes.txt", 120, 2 * hourSeconds },
            { "/Shared/plan.pdf", 4'000, 30 * daySeconds },
            { "/Shared/Trip/photo 1.jpg", 250'000, 3 * daySeconds },
            { "/Shared/Trip/caf\xc3\xa9 menu.png", 90'000, 10 * hourSeconds },
            { "/Documents/100% done.txt", 10, 40 * daySeconds },
            { "/Documents/what?.txt", 11, 8 * daySeconds },
            { "/Documents/Reports/q1 #1.xlsx", 52'000, 6 * daySeconds },
            { "/Documents/Reports/old.doc", 3'000, 400 * daySeconds },
            { "/Music/song.mp3", 3'000'000, 90 * daySeconds },
            // Two files changed in the same second: the order between them is by name.
            { "/Music/b.mp3", 10, 5 * hourSeconds },
            { "/Music/a.mp3", 10, 5 * hourSeconds },
            { "/Music/Gr\xc3\xbc\xc3\x9f"
              "e.ogg",
              77, 20 * daySeconds },
        };
        for (const File &file : files)
            QVERIFY2(makeFile(home + file.path, file.size, file.age), file.path);

        // scanNow() finishes the walk before it returns, so both documents can be read below
        // without an event loop. The folder source is the reference for the WebDAV one.
        WalkedSnapshotSource folder(QString::fromUtf8(home));
        folder.scanNow();
        WalkedSnapshotSource webdav(settingsFor(*server, u"home"_s));
        QVERIFY(!webdav.hasDocument());
        webdav.scanNow();

        Metric folderStorage;
        Metric webdavStorage;
        const QByteArray expected = comparable(folder.document()->bytes, &folderStorage);
        const QByteArray actual = comparable(webdav.document()->bytes, &webdavStorage);
        // Comparing bytes covers the order of the items as well as their values, which is where
        // the two files of equal age matter.
        QCOMPARE(actual, expected);

        const AppSnapshot snapshot = SnapshotJson::decode(webdav.document()->bytes);
        QCOMPARE(snapshot.headline, u"12 files in home"_s);
        QCOMPARE(snapshot.ownerName, user);
        // The three under Shared are plan.pdf and the two Trip pictures. The six in Recent are
        // those aged 2, 5, 5 and 10 hours and 3 and 6 days; what?.txt at 8 days is already too
        // old.
        QCOMPARE(snapshot.items.size(), 12 + 3 + 6 + 4); // Files, Shared, Recent, Storage buckets
        // Neither server reports a quota here, so the metric says what the walk knows.
        qint64 total = 0;
        // Adds up to 3,399,238 bytes, compared below in the wording that DisplayText gives it.
        for (const File &file : files)
            total += file.size;
        QCOMPARE(webdavStorage.value, DisplayText::fileSize(total));
        QCOMPARE(webdavStorage.detail, u"in home"_s);
        QVERIFY(!webdav.document()->bytes.contains(password.toUtf8()));
    }

    void namesThatAreNotUtf8_data()
    {
        addKinds();
    }

    // A name that is not UTF-8 shows with a replacement character, as the folder walk shows it.
    void namesThatAreNotUtf8()
    {
        START_SERVER(server);
        QVERIFY(makeFolder(servedPath(u"raw"_s)));
        // Byte E9 followed by a dot is not a valid UTF-8 sequence. The name is appended as bytes
        // because a QString could not carry it to the file system unchanged.
        const QByteArray rawName = servedPath(u"raw"_s) + "/caf\xe9.txt";
        // QDir cannot remove a name it cannot decode, so the test removes it itself.
        const auto removeRaw = qScopeGuard([rawName] { ::unlink(rawName.constData()); });
        QVERIFY(makeFile(rawName, 5, hourSeconds));
        WalkedSnapshotSource folder(QString::fromUtf8(servedPath(u"raw"_s)));
        folder.scanNow();
        WalkedSnapshotSource webdav(settingsFor(*server, u"raw"_s));
        webdav.scanNow();
        const AppSnapshot snapshot = SnapshotJson::decode(webdav.document()->bytes);
        // The single bad byte becomes a single replacement character, and the rest of the name
        // survives.
        QCOMPARE(snapshot.items.first().title, u"caf\uFFFD.txt"_s);
        Metric ignored;
        QCOMPARE(comparable(webdav.document()->bytes, &ignored),
                 comparable(folder.document()->bytes, &ignored));
    }

    void wrongPassword_data()
    {
        addKinds();
    }

    // A refused login is a failed walk: no snapshot, and the one-line reason names the 401.
    void wrongPassword()
    {
        START_SERVER(server);
        QVERIFY(makeFolder(servedPath(u"home"_s)));
        QVERIFY(makeFile(servedPath(u"home/a.txt"_s), 1, 1));

        WalkedSnapshotSource source(settingsFor(*server, u"home"_s, u"wrong"_s));
        // Before any walk the source already has a reason to give for having no snapshot.
        QVERIFY2(source.unavailableReason().contains(u"No walk of"_s),
                 qPrintable(source.unavailableReason()));
        // The spy has to exist before document() is called, since that call sets off the walk
        // whose signal is awaited.
        QSignalSpy failed(&source, &WalkedSnapshotSource::scanFailed);
        QVERIFY(source.document()->bytes.isEmpty()); // a request starts the walk
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 20'000);
        const QString reason = failed[0][0].toString();
        QVERIFY2(reason.contains(u"401"_s), qPrintable(reason));
        QVERIFY(source.document()->bytes.isEmpty());
        const QString line = source.unavailableReason();
        QVERIFY2(line.contains(u"401"_s) && !line.contains(u'\n'), qPrintable(line));
        // The rejected password must not show up in the message. Because it is the plain word
        // "wrong", the message may not use that word in any other sense either.
        QVERIFY(!line.contains(u"wrong"_s));
    }

    void stoppedMidWalk_data()
    {
        addKinds();
    }

    // The server going away while a rescan walks keeps the last complete snapshot.
    void stoppedMidWalk()
    {
        START_SERVER(server);
        QVERIFY(makeFolder(servedPath(u"home"_s)));
        // One request lists one folder, so a hundred folders make the walk long enough for the
        // server to disappear in the middle of it.
        for (int i = 0; i < 100; ++i) {
            const QByteArray folder = servedPath(u"home/Folder %1"_s.arg(i));
            QVERIFY(makeFolder(folder));
            QVERIFY(makeFile(folder + "/file.txt", 3, i));
        }
        WalkedSnapshotSource source(settingsFor(*server, u"home"_s));
        // With no interval, the rescan requested below starts at once instead of waiting after the
        // walk that has just finished.
        source.setRescanInterval(0ms);
        source.scanNow();
        const QByteArray complete = source.document()->bytes;
        QCOMPARE(SnapshotJson::decode(complete).headline, u"100 files in home"_s);

        // A completed rescan would count 101 files, so unchanged bytes below prove that the old
        // snapshot was kept.
        QVERIFY(makeFile(servedPath(u"home/new.txt"_s), 3, 0));
        QSignalSpy scanned(&source, &WalkedSnapshotSource::scanned);
        QSignalSpy failed(&source, &WalkedSnapshotSource::scanFailed);
        // Set after the first complete walk, whose own requests would otherwise use up the count,
        // and before the rescan that it is meant to interrupt.
        server->killAfterPropfinds(3);
        source.requestRescan();
        QVERIFY(source.isScanning());
        // Waits for either outcome, so a rescan that completes is reported by the next line at
        // once rather than as a timeout.
        QTRY_VERIFY_WITH_TIMEOUT(!failed.isEmpty() || !scanned.isEmpty(), 30'000);
        QVERIFY2(scanned.isEmpty(), "the rescan completed before the server was stopped");
        QCOMPARE(source.document()->bytes, complete);
        QVERIFY2(failed[0][0].toString().contains(u"127.0.0.1"_s), qPrintable(failed[0][0].toString()));
        // The snapshot served meanwhile says that the latest walk failed, and why. With no
        // interval between rescans, another walk may have failed since the first one did.
        QCOMPARE(source.document()->sourceError, ServedDocument::oneLine(failed.last()[0].toString()));
    }

    void boundsOnALargeTree_data()
    {
        addKinds();
    }

    // 10,000 files two levels down and a chain of folders deeper than the limit: everything
    // within the limit is counted, and the note says what was left out.
    void boundsOnALargeTree()
    {
        // Both servers walk the same tree, made once.
        if (!m_bigTree) {
            m_bigTree = std::make_unique<QTemporaryDir>();
            QVERIFY(m_bigTree->isValid());
            const QByteArray big = QFile::encodeName(m_bigTree->filePath(u"big"_s));
            QVERIFY(makeFolder(big));
            // 10 folders with 10 subfolders of 100 files make 10,000 files of 4 bytes, 40,000
            // bytes in all.
            for (int f = 0; f < 10; ++f) {
                const QByteArray folder = big + "/Folder " + QByteArray::number(f);
                QVERIFY(makeFolder(folder));
                for (int s = 0; s < 10; ++s) {
                    const QByteArray sub = folder + "/Sub " + QByteArray::number(s);
                    QVERIFY(makeFolder(sub));
                    for (int i = 0; i < 100; ++i) {
                        // The ages run from 0 to 9,999 seconds without repeating: folder 2,
                        // subfolder 3, file 4 is 2,304 seconds old.
                        QVERIFY(makeFile(sub + "/file-" + QByteArray::number(i) + ".txt", 4,
                                         f * 1000 + s * 100 + i));
                    }
                }
            }
            // Deep itself is level 1 and holds no file; levels 2 to 6 hold one file of a single
            // byte each, so the file count tells how far down the walk went.
            QByteArray deep = big + "/Deep";
            QVERIFY(makeFolder(deep));
            for (int level = 2; level <= 6; ++level) {
                deep += "/level " + QByteArray::number(level);
                QVERIFY(makeFolder(deep));
                QVERIFY(makeFile(deep + "/here.txt", 1, 1));
            }
        }
        START_SERVER_FOR(server, m_bigTree->path());

        WebDavSettings settings = settingsFor(*server, u"big"_s);
        settings.maxDepth = 3;
        const WebDavScan walk = WebDavScanner::scan(settings, QDateTime::currentDateTime());
        // Deep/level 2 and Deep/level 2/level 3 are listed; level 4 and below are not.
        QCOMPARE(walk.scan.fileCount, 10'000 + 2);
        QCOMPARE(walk.scan.totalBytes, 40'000 + 2);
        QCOMPARE(walk.notes.size(), 1);
        // Only level 4 is counted as left out. It is seen in the listing of level 3, but since it
        // is never listed itself, levels 5 and 6 stay unknown.
        QVERIFY2(walk.notes[0].contains(u"depth limit (3 levels"_s)
                     && walk.notes[0].contains(u": 1 collections"_s),
                 qPrintable(walk.notes[0]));
        // One bucket for each of the ten numbered folders and one for Deep.
        QCOMPARE(walk.scan.buckets.size(), 11);

        // The depth limit goes back to its default so that the entry limit alone accounts for the
        // single note expected below.
        settings.maxDepth = WebDavSettings::defaultMaxDepth;
        settings.maxEntries = 500;
        const WebDavScan bounded = WebDavScanner::scan(settings, QDateTime::currentDateTime());
        // Strictly fewer files than the limit, because the collections met on the way count as
        // entries too.
        QVERIFY(bounded.scan.fileCount < 500);
        QCOMPARE(bounded.notes.size(), 1);
        QVERIFY2(bounded.notes[0].contains(u"stopped at 500 entries"_s), qPrintable(bounded.notes[0]));
    }

    // Certificates are verified: a home server's own certificate is refused until --webdav-ca
    // names it; the password then goes out over TLS only.
    void verifiesCertificates()
    {
        if (WebDavTestServer::program(WebDavTestServer::Kind::Rclone).isEmpty())
            QSKIP("rclone is not installed (scripts/deps installs it)");
        // The keys live in a folder of their own, outside the tree being served.
        QTemporaryDir keys;
        const QString certificate = keys.filePath(u"cert.pem"_s);
        const QString key = keys.filePath(u"key.pem"_s);
        // Writes the certificate and key under the two names above and returns an empty string on
        // success, otherwise the problem.
        const QString generated = Fixtures::writeLocalCertificate(keys);
        QVERIFY2(generated.isEmpty(), qPrintable(generated));

        QVERIFY(makeFolder(servedPath(u"home"_s)));
        QVERIFY(makeFile(servedPath(u"home/a.txt"_s), 3, 10));
        WebDavTestServer server(WebDavTestServer::Kind::Rclone, m_served->path(), user, password);
        // Must come before start(), which launches the server with these files.
        server.useTls(certificate, key);
        const QString problem = server.start();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QCOMPARE(server.url().scheme(), u"https"_s);

        try {
            WebDavScanner::scan(settingsFor(server, u"home"_s), QDateTime::currentDateTime());
            QFAIL("a certificate nobody trusts was accepted");
        } catch (const LocalizedError &error) {
            // Looking for SSL in the message makes sure that the certificate was refused, and not
            // that the walk failed for some other reason such as the login.
            QVERIFY2(error.localizedDescription().contains(u"SSL"_s),
                     qPrintable(error.localizedDescription()));
        }

        // The second half goes through the option parsing instead of settingsFor(), so it also
        // checks that the certificate file named there reaches the walk.
        ServerOptions options;
        options.webdavUrl = server.url(u"home"_s);
        options.webdavUser = user;
        options.webdavCaFile = certificate;
        // Starts out empty, so variables set on the machine running the test cannot change the
        // result. The options carry no password; it comes from here.
        QProcessEnvironment environment;
        environment.insert(u"OSTREL_WEBDAV_PASSWORD"_s, password);
        QString error;
        const auto settings = WebDavSettings::fromOptions(options, environment, &error);
        // No settings means that the options were refused, and `error` then says why.
        QVERIFY2(settings, qPrintable(error));
        const WebDavScan walk = WebDavScanner::scan(*settings, QDateTime::currentDateTime());
        QCOMPARE(walk.scan.fileCount, 1);
    }

    // Failed walks in a row wait longer and longer before the next; a completed one resets
    // the wait.
    void backsOffAfterFailures()
    {
        // A scripted server is used because a real one could not be told to fail exactly three
        // times and then recover.
        TestHttpServer server;
        ScriptedResponse failing;
        failing.status = 500;
        server.setRoute("/dav/", failing);
        WebDavSettings settings;
        settings.url = server.url(u"/dav/"_s);
        WalkedSnapshotSource source(settings);
        source.setRescanInterval(40ms);
        QSignalSpy failed(&source, &WalkedSnapshotSource::scanFailed);
        QSignalSpy scanned(&source, &WalkedSnapshotSource::scanned);
        for (int walk = 1; walk <= 3; ++walk) {
            source.requestRescan();
            QTRY_COMPARE_WITH_TIMEOUT(failed.size(), walk, 20'000);
            // The wait doubles with each failure in a row: 80, 160 and 320 ms for the base of 40
            // ms.
            QCOMPARE(source.rescanInterval(), 40ms * (1 << walk));
        }
        QVERIFY2(failed[0][0].toString().contains(u"HTTP 500 (tried twice)"_s),
                 qPrintable(failed[0][0].toString()));
        // Each failed walk tries its first request twice before giving up, so three walks make six
        // requests.
        QCOMPARE(server.requestCount("/dav/"), 3 * 2);
        // Changing the base does not forget the failures. Three doublings of 100 s would give 800
        // s, so the cap applies.
        source.setRescanInterval(100s);
        QCOMPARE(source.rescanInterval(), WalkedSnapshotSource::maxFailureBackoff);

        ScriptedResponse listing;
        listing.status = 207;
        // The smallest listing the walk accepts here: one file with a size, with no entry for the
        // folder itself and no date.
        listing.body
            = R"(<d:multistatus xmlns:d="DAV:"><d:response><d:href>/dav/a.txt</d:href><d:propstat>)"
              R"(<d:prop><d:getcontentlength>3</d:getcontentlength></d:prop></d:propstat></d:response>)"
              R"(</d:multistatus>)";
        server.setRoute("/dav/", listing);
        // The short base has to be restored before the request, or the next walk would wait for
        // the capped time and the check below would time out.
        source.setRescanInterval(40ms);
        source.requestRescan();
        QTRY_COMPARE_WITH_TIMEOUT(scanned.size(), 1, 20'000);
        // Back to the plain base, not 40 ms times eight, since the completed walk cleared the
        // count of failures.
        QCOMPARE(source.rescanInterval(), 40ms);
    }

    // The walk stops early when the source is destroyed, without waiting for the server.
    void destroyedWhileWalking()
    {
        const QString program = WebDavTestServer::program(WebDavTestServer::Kind::Rclone);
        if (program.isEmpty())
            QSKIP("rclone is not installed (scripts/deps installs it)");
        WebDavTestServer server(WebDavTestServer::Kind::Rclone, m_served->path(), user, password);
        QVERIFY(makeFolder(servedPath(u"home"_s)));
        // Fifty folders still to list keep the walk busy when the source is destroyed right after
        // it starts.
        for (int i = 0; i < 50; ++i)
            QVERIFY(makeFolder(servedPath(u"home/F%1"_s.arg(i))));
        const QString problem = server.start();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        auto source = std::make_unique<WalkedSnapshotSource>(settingsFor(server, u"home"_s));
        source->requestRescan();
        // Without this check the test could pass with no walk under way.
        QVERIFY(source->isScanning());
        // Nothing is checked afterwards: the test passes if the destructor returns with a walk
        // running and the server still up.
        source.reset();
    }
};

// Sets up a QCoreApplication without a GUI, enough for the event loop that the signal spies and
// QTRY macros depend on. The moc file is included below because the Q_OBJECT class is defined in a
// source file, not a header.
QTEST_GUILESS_MAIN(tst_WebDavSnapshotSource)
#include "tst_webdavsnapshotsource.moc"
