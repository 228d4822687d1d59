/*
 * Tests the way from a folder on disk to the document an app receives. Most tests build a real
 * tree in a temporary folder, scan it with FolderScanner, turn the scan into a snapshot or into
 * served documents, and often read those back through SnapshotJson. ReferenceWalk goes through the
 * same tree by simpler means and gives the expected result where a tree is too large to write out
 * by hand. File ages are counted back from m_now, which init() sets before each run. Tests that
 * change modes or use names Qt cannot express undo that themselves, so that the temporary folder
 * can be removed.
 */
#include "DisplayText.h"
#include "FolderScanner.h"
#include "FolderSnapshotBuilder.h"
#include "FolderSnapshotDocuments.h"
#include "Models/AppSection.h"
#include "Models/LocalizedError.h"
#include "Models/SnapshotJson.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The LL makes every product built on these constants 64-bit. 30 * dayMs is 2,592,000,000, more
// than a 32-bit int can hold.
constexpr qint64 hourMs = 60LL * 60 * 1000;
constexpr qint64 dayMs = 24 * hourMs;

// Keeps the order of the list, so comparing the result checks the sorting as well as the content.
QStringList paths(const ScannedFiles &files)
{
    QStringList result;
    for (const ScannedFile &file : files)
        result.append(file.path);
    return result;
}

// Filters the raw rows by their section name, without going through AppSection.
QList<FeedItem> itemsOf(const AppSnapshot &snapshot, const QString &section)
{
    QList<FeedItem> result;
    for (const FeedItem &item : snapshot.items)
        if (item.section == section)
            result.append(item);
    return result;
}

// What a walk should find, worked out the plain way: full paths, one folder after the
// other, every file checked with access().
struct ReferenceFile
{
    // Relative to the root and in raw bytes; empty for a file directly in the root.
    QByteArray folder;
    QByteArray name;
    qint64 size = 0;
    qint64 modifiedMs = 0;
    // True for files at any depth below a top-level folder named exactly "Shared"; a "Shared"
    // further down does not count.
    bool shared = false;
};

struct ReferenceWalk
{
    // Counts folders that cannot be opened, entries lstat() fails on and regular files that cannot
    // be read. Links and other special entries are passed over without being counted.
    qint64 skipped = 0;
    QList<ReferenceFile> files;
    // Holds the folders directly below the root, keyed by raw name, including empty and unreadable
    // ones.
    QMap<QByteArray, std::pair<qint64, qint64>> buckets; // name: bytes, files

    // Recurses depth first. Only the call for the root decides `bucket` and `shared` for each
    // folder it meets; deeper calls hand both on unchanged. Shared/Family/plan.pdf thus gets the
    // folder "Shared/Family", the bucket "Shared" and shared = true.
    void walk(const QByteArray &root, const QByteArray &relative = {}, const QByteArray &bucket = {},
              bool shared = false)
    {
        const QByteArray path = relative.isEmpty() ? root : root + '/' + relative;
        // The whole path is used each time, so this works only for trees within PATH_MAX; anything
        // deeper would be counted as skipped. A folder that fails to open counts once, whatever it
        // holds. Each level keeps its handle open while the levels below are walked.
        DIR *dir = ::opendir(path.constData());
        if (!dir) {
            ++skipped;
            return;
        }
        while (const dirent *entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            if (name == "." || name == "..")
                continue;
            const QByteArray child = relative.isEmpty() ? name : relative + '/' + name;
            struct stat st;
            // lstat() describes a link itself and not its target, so a link is neither a folder
            // nor a regular file below. Links are therefore left out, and a link back to a parent
            // cannot make the walk endless.
            if (::lstat((root + '/' + child).constData(), &st) != 0) {
                ++skipped;
                continue;
            }
            if (S_ISDIR(st.st_mode)) {
                // Entered before descending, so that a folder with no files, or one that cannot be
                // opened, still appears with zeros.
                if (relative.isEmpty())
                    buckets.insert(name, { 0, 0 });
                walk(root, child, relative.isEmpty() ? name : bucket,
                     relative.isEmpty() ? name == "Shared" : shared);
            } else if (S_ISREG(st.st_mode)) {
                // Asks the system instead of reading the mode bits, so the answer fits the user
                // running the test: root may read a file of mode 0.
                if (::access((root + '/' + child).constData(), R_OK) != 0) {
                    ++skipped;
                    continue;
                }
                // Nanoseconds are cut down to whole milliseconds, the precision the scan's times
                // are compared in.
                files.append({ relative, name, qint64(st.st_size),
                               qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1'000'000, shared });
                // Files directly in the root count in the totals but belong to no bucket.
                if (!relative.isEmpty()) {
                    buckets[bucket].first += st.st_size;
                    ++buckets[bucket].second;
                }
            }
        }
        ::closedir(dir);
    }

    // Newest first, then by folder and name, bytewise; as the app shows the paths.
    QStringList newest(qsizetype limit, bool sharedOnly) const
    {
        QList<ReferenceFile> sorted;
        for (const ReferenceFile &file : files)
            if (!sharedOnly || file.shared)
                sorted.append(file);
        // Folder and name together are unique, so no two files compare equal and the result does
        // not depend on how std::sort treats ties. At equal times a file in the root comes first,
        // because its folder is empty.
        std::sort(sorted.begin(), sorted.end(), [](const ReferenceFile &a, const ReferenceFile &b) {
            if (a.modifiedMs != b.modifiedMs)
                return a.modifiedMs > b.modifiedMs;
            if (a.folder != b.folder)
                return a.folder < b.folder;
            return a.name < b.name;
        });
        QStringList paths;
        // first() must not be asked for more than the list holds, hence the minimum.
        for (const ReferenceFile &file : sorted.first(std::min(limit, sorted.size()))) {
            // Names become text only after sorting. Different raw names can turn into the same
            // text, since invalid bytes all become U+FFFD, and the order has to follow the bytes.
            const QString name = DisplayText::fileName(file.name);
            paths.append(file.folder.isEmpty() ? name : DisplayText::fileName(file.folder) + u'/' + name);
        }
        return paths;
    }
};

// Takes a raw byte path, so names that are not UTF-8 are possible. As in the other helpers, a
// failed check marks the test as failed but returns only from here; the caller goes on.
void writeRawFile(const QByteArray &path, qint64 size, qint64 modifiedSeconds)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    QVERIFY2(fd >= 0, path.constData());
    // Sets the length without writing data, which keeps thousands of files cheap to make.
    if (size > 0)
        QCOMPARE(::ftruncate(fd, size), 0);
    // Access time first, then modification time, both in whole seconds, so that files meant to be
    // equally old really tie.
    const timespec times[2] = { { time_t(modifiedSeconds), 0 }, { time_t(modifiedSeconds), 0 } };
    QCOMPARE(::futimens(fd, times), 0);
    ::close(fd);
}

// Makes one level only, so parents must come first. A folder that is already there is accepted.
void makeRawFolder(const QByteArray &path)
{
    QVERIFY2(::mkdir(path.constData(), 0755) == 0 || errno == EEXIST, path.constData());
}

} // namespace

// Apart from m_now the tests share nothing: each one that needs a tree builds it in a
// QTemporaryDir of its own, so they can run in any order or alone.
class tst_FolderScanner : public QObject
{
    Q_OBJECT

    QDateTime m_now;

    // Writes `size` bytes to root/relative and sets its modification time.
    static void makeFile(const QString &root, const QString &relative, qint64 size, const QDateTime &modified)
    {
        const QString path = root + u'/' + relative;
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(file.errorString()));
        QCOMPARE(file.write(QByteArray(size, 'x')), size);
        // The data must reach the file before its time is set. Bytes still in QFile's buffer would
        // be written on closing and move the modification time to the present.
        QVERIFY(file.flush());
        QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
    }

    // A small home folder: files at the top, in nested folders, in Shared, of various ages.
    void makeHomeFolder(const QString &root)
    {
        // Other tests rely on these figures: five files, 2,108,980 bytes in all, one of them in
        // Shared, three changed within the week (1, 2 and 30 hours ago) and two older (8 and 10
        // days). The 30-hour file is recent but past the 24 hours in which a row counts as unread.
        makeFile(root, u"notes.txt"_s, 100, m_now.addMSecs(-1 * hourMs));
        makeFile(root, u"Documents/Reports/Q3.pdf"_s, 2'100'000, m_now.addMSecs(-30 * hourMs));
        makeFile(root, u"Documents/old.doc"_s, 5'000, m_now.addMSecs(-10 * dayMs));
        makeFile(root, u"Shared/Family/plan.pdf"_s, 880, m_now.addMSecs(-2 * hourMs));
        makeFile(root, u"Photos/beach.jpg"_s, 3'000, m_now.addMSecs(-8 * dayMs));
        // Gives a top-level folder without files, which must still be listed.
        QVERIFY(QDir(root).mkpath(u"Empty"_s));
    }

    // File permissions do not bind root, so as root the scan runs in a child process
    // that has become the unprivileged user "nobody". Gives {files, skipped}.
    static std::optional<std::pair<qint64, qint64>> scanWithoutPrivileges(const QString &root)
    {
        // Without root's rights the modes already bind this process, so it can scan directly.
        // Every nullopt below thus means that the attempt to scan as another user failed, and the
        // caller skips the test.
        if (::geteuid() != 0) {
            const FolderScan scan = FolderScanner::scan(root, QDateTime::currentDateTime());
            return std::pair { scan.fileCount, scan.skippedCount };
        }
        // After the fork the child has its own copy of memory, so the two counts come back through
        // a pipe.
        int fds[2];
        if (::pipe(fds) != 0)
            return std::nullopt;
        // If fork() fails, `child` is -1 and the parent's path runs: with no writer left the read
        // gives nothing, and the result is nullopt.
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(fds[0]);
            // Stays -1 when the change of user fails or the scan throws, which the parent takes as
            // "no result".
            qint64 counts[2] = { -1, -1 };
            // The order matters: groups first, then the group, the user last. Once setuid() has
            // given up root, the other two calls would be refused.
            if (::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0) {
                try {
                    const FolderScan scan = FolderScanner::scan(root, QDateTime::currentDateTime());
                    counts[0] = scan.fileCount;
                    counts[1] = scan.skippedCount;
                } catch (...) { }
            }
            // The child leaves by _exit() right after this, so it does not go on with the
            // remaining tests or run exit handlers inherited from the parent.
            [[maybe_unused]] const auto written = ::write(fds[1], counts, sizeof counts);
            ::_exit(0);
        }
        ::close(fds[1]);
        // The parent has closed its own write end by now. Otherwise a child that died without
        // writing would leave the read below waiting for ever instead of meeting the end of the
        // pipe.
        qint64 counts[2] = { -1, -1 };
        const auto got = ::read(fds[0], counts, sizeof counts);
        ::close(fds[0]);
        ::waitpid(child, nullptr, 0);
        if (got != sizeof counts || counts[0] < 0)
            return std::nullopt;
        return std::pair { counts[0], counts[1] };
    }

private Q_SLOTS:
    // QtTest calls this before every test function and every data row, so each run starts from the
    // current date.
    void init()
    {
        // Noon keeps "Today" and "Yesterday" away from midnight whatever the clock says.
        m_now = QDateTime(QDate::currentDate(), QTime(12, 0));
    }

    void countsSizesOrderAndBuckets()
    {
        QTemporaryDir dir;
        makeHomeFolder(dir.path());

        const FolderScan scan = FolderScanner::scan(dir.path(), m_now);
        QCOMPARE(scan.rootName, QFileInfo(dir.path()).fileName());
        QCOMPARE(scan.fileCount, 5);
        // Spelled out file by file in the order makeHomeFolder() writes them: 2,108,980 bytes.
        QCOMPARE(scan.totalBytes, 100 + 2'100'000 + 5'000 + 880 + 3'000);
        QCOMPARE(scan.sharedCount, 1);
        QCOMPARE(scan.recentCount, 3);
        QCOMPARE(scan.skippedCount, 0);
        QCOMPARE(paths(scan.newest),
                 (QStringList { u"notes.txt"_s, u"Shared/Family/plan.pdf"_s, u"Documents/Reports/Q3.pdf"_s,
                                u"Photos/beach.jpg"_s, u"Documents/old.doc"_s }));
        QCOMPARE(paths(scan.newestShared), QStringList { u"Shared/Family/plan.pdf"_s });

        const ScannedFile &report = scan.newest[2];
        QCOMPARE(report.name, u"Q3.pdf"_s);
        QCOMPARE(report.folder, u"Documents/Reports"_s);
        QCOMPARE(report.size, 2'100'000);
        QCOMPARE(report.modifiedMs, m_now.addMSecs(-30 * hourMs).toMSecsSinceEpoch());
        QCOMPARE(scan.newest[0].folder, QString());

        // notes.txt lies in the root and so in no bucket: the four buckets add up to 2,108,880
        // bytes, 100 less than the total. They are ordered by size, largest first, with the empty
        // folder at the end.
        QCOMPARE(scan.buckets.size(), 4);
        const QList<std::tuple<QString, qint64, qint64>> expected {
            { u"Documents"_s, 2'105'000, 2 },
            { u"Photos"_s, 3'000, 1 },
            { u"Shared"_s, 880, 1 },
            { u"Empty"_s, 0, 0 },
        };
        for (qsizetype i = 0; i < expected.size(); ++i) {
            QCOMPARE(scan.buckets[i].name, std::get<0>(expected[i]));
            QCOMPARE(scan.buckets[i].bytes, std::get<1>(expected[i]));
            QCOMPARE(scan.buckets[i].fileCount, std::get<2>(expected[i]));
        }
    }

    void listsKeepTheNewestAndCountEverything()
    {
        QTemporaryDir dir;
        makeHomeFolder(dir.path());

        // The bound of 2 shortens the lists of files and buckets, but the counts still cover all
        // five files.
        const FolderScan scan = FolderScanner::scan(dir.path(), m_now, 2);
        QCOMPARE(paths(scan.newest), (QStringList { u"notes.txt"_s, u"Shared/Family/plan.pdf"_s }));
        QCOMPARE(scan.buckets.size(), 2);
        QCOMPARE(scan.buckets[0].name, u"Documents"_s);
        QCOMPARE(scan.fileCount, 5);
        QCOMPARE(scan.recentCount, 3);
    }

    void timeWindows_data()
    {
        QTest::addColumn<qint64>("ageMs");
        QTest::addColumn<bool>("recent");
        QTest::addColumn<bool>("unread");

        // Two limits are tested from either side: 24 hours for unread and 7 days for recent. The
        // rows keep an hour's distance from each, so none depends on what happens exactly at the
        // limit.
        QTest::newRow("an hour") << hourMs << true << true;
        QTest::newRow("23 hours") << 23 * hourMs << true << true;
        QTest::newRow("25 hours") << 25 * hourMs << true << false;
        QTest::newRow("6 days 23 hours") << 7 * dayMs - hourMs << true << false;
        QTest::newRow("7 days 1 hour") << 7 * dayMs + hourMs << false << false;
        QTest::newRow("a month") << 30 * dayMs << false << false;
    }

    void timeWindows()
    {
        QFETCH(qint64, ageMs);
        QFETCH(bool, recent);
        QFETCH(bool, unread);

        QTemporaryDir dir;
        makeFile(dir.path(), u"Documents/file.txt"_s, 10, m_now.addMSecs(-ageMs));
        const FolderScan scan = FolderScanner::scan(dir.path(), m_now);
        QCOMPARE(scan.recentCount, recent ? 1 : 0);

        const AppSnapshot snapshot = FolderSnapshotBuilder::build(scan, u"zoe"_s, {}, m_now);
        QCOMPARE(itemsOf(snapshot, u"Files"_s).size(), 1);
        const QList<FeedItem> recentItems = itemsOf(snapshot, u"Recent"_s);
        QCOMPARE(recentItems.size(), recent ? 1 : 0);
        // `unread` is optional and may be absent on a row that is not unread, so absence is read
        // as false.
        if (recent)
            QCOMPARE(recentItems[0].unread.value_or(false), unread);
    }

    void unreadableEntriesAreSkipped()
    {
        QTemporaryDir dir;
        const QString root = dir.path();
        makeFile(root, u"readable.txt"_s, 10, m_now);
        makeFile(root, u"locked.txt"_s, 10, m_now);
        makeFile(root, u"Locked/inside.txt"_s, 10, m_now);
        // QTemporaryDir creates its folder for the owner alone. Opened up here, it can be entered
        // by the user "nobody" when the scan runs in the child process.
        QVERIFY(::chmod(QFile::encodeName(root).constData(), 0755) == 0);
        QVERIFY(::chmod(QFile::encodeName(root + u"/readable.txt"_s).constData(), 0644) == 0);
        QVERIFY(::chmod(QFile::encodeName(root + u"/locked.txt"_s).constData(), 0) == 0);
        // Done last, because inside.txt could not be created in a folder that is already closed.
        QVERIFY(::chmod(QFile::encodeName(root + u"/Locked"_s).constData(), 0) == 0);

        const auto counts = scanWithoutPrivileges(root);
        // Reopened before any check that could end the test, so that QTemporaryDir can empty and
        // remove the folder.
        QVERIFY(::chmod(QFile::encodeName(root + u"/Locked"_s).constData(), 0755) == 0);
        if (!counts) {
            QSKIP("Running as root and the temporary folder cannot be reached as the user nobody, "
                  "so there is no way to make a file unreadable here.");
        }
        QCOMPARE(counts->first, 1);
        // locked.txt is one and the folder Locked the other; inside.txt is never seen and so adds
        // nothing.
        QCOMPARE(counts->second, 2);
    }

    // A folder whose path from the root passes the system's limit cannot be opened by that
    // path: it is counted apart from unreadable entries, and what lies above it still is.
    void foldersBeyondThePathLimitAreCounted()
    {
        QTemporaryDir dir;
        const QString root = dir.path();
        makeFile(root, u"top.txt"_s, 10, m_now);
        // 20 levels of 250-byte names: about 5,000 bytes, past PATH_MAX (4,096).
        const QByteArray level(250, 'd');
        // The tree is built from descriptors, each level relative to the one above, because full
        // paths would stop working at the very depth the test needs. The child is opened before
        // its parent is closed, so only one or two levels are open at a time.
        int fd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY);
        QVERIFY(fd >= 0);
        for (int depth = 0; depth < 20; ++depth) {
            QVERIFY(::mkdirat(fd, level.constData(), 0755) == 0);
            const int child = ::openat(fd, level.constData(), O_RDONLY | O_DIRECTORY);
            ::close(fd);
            fd = child;
            QVERIFY(fd >= 0);
            const int file = ::openat(fd, "file.txt", O_WRONLY | O_CREAT, 0644);
            QVERIFY(file >= 0);
            ::close(file);
        }
        ::close(fd);

        const FolderScan scan = FolderScanner::scan(root, m_now);
        // Levels 1 to 16 (4,000 bytes and their separators) can be opened; 17 cannot.
        QCOMPARE(scan.beyondPathLimit, 1);
        // top.txt, and one file.txt in each of the 16 levels that can be opened.
        QCOMPARE(scan.fileCount, 1 + 16);
        QCOMPARE(scan.skippedCount, 0);
        // QTemporaryDir removes by full paths, which fail this deep.
        QCOMPARE(QProcess::execute(u"rm"_s, { u"-rf"_s, root + u'/' + QString::fromLatin1(level) }), 0);
    }

    void symbolicLinksAreNotFollowed()
    {
        QTemporaryDir dir;
        QTemporaryDir outside;
        const QString root = dir.path();
        makeFile(root, u"Real/a.txt"_s, 10, m_now);
        makeFile(outside.path(), u"secret.txt"_s, 1'000, m_now);
        // Leads back to the root itself, so a walk that followed it would meet the same tree again
        // and again.
        QVERIFY(QFile::link(root, root + u"/Loop"_s));
        // A relative target, resolved from Real, which leads back up to the root.
        QVERIFY(QFile::link(u".."_s, root + u"/Real/Up"_s));
        QVERIFY(QFile::link(outside.path(), root + u"/Outside"_s));
        QVERIFY(QFile::link(outside.path() + u"/secret.txt"_s, root + u"/secret-link.txt"_s));
        QVERIFY(QFile::link(u"/nonexistent/target"_s, root + u"/dangling"_s));

        const FolderScan scan = FolderScanner::scan(root, m_now);
        QCOMPARE(scan.fileCount, 1);
        // Following Outside or secret-link.txt would add 1,000 bytes, so the sum shows at once
        // whether a link was taken.
        QCOMPARE(scan.totalBytes, 10);
        QCOMPARE(paths(scan.newest), QStringList { u"Real/a.txt"_s });
        // A link to a folder gives no bucket either, although Loop and Outside sit at the top
        // level.
        QCOMPARE(scan.buckets.size(), 1);
        QCOMPARE(scan.buckets[0].name, u"Real"_s);
    }

    void namesThatAreNotUtf8()
    {
        QTemporaryDir dir;
        const QByteArray root = QFile::encodeName(dir.path());
        // Made through the system call, since the byte 0xFF has no counterpart in a QString path.
        QVERIFY(::mkdir((root + "/D\xff").constData(), 0755) == 0);
        for (const QByteArray &name :
             { QByteArray("/caf\xe9.txt"), QByteArray("/D\xff/inner.txt"), QByteArray("/Zo\xc3\xab.txt") }) {
            const int fd = ::open((root + name).constData(), O_WRONLY | O_CREAT, 0644);
            QVERIFY(fd >= 0);
            QCOMPARE(::write(fd, "abc", 3), 3);
            ::close(fd);
        }

        const FolderScan scan = FolderScanner::scan(dir.path(), m_now);
        QCOMPARE(scan.fileCount, 3);
        QCOMPARE(scan.totalBytes, 9);
        const QStringList found = paths(scan.newest);
        // Compared as sets: the files are written moments apart and keep their own times, so their
        // order is not fixed.
        QCOMPARE(QSet<QString>(found.begin(), found.end()),
                 (QSet<QString> { u"caf\uFFFD.txt"_s, u"D\uFFFD/inner.txt"_s, u"Zoë.txt"_s }));
        QCOMPARE(scan.buckets.size(), 1);
        QCOMPARE(scan.buckets[0].name, u"D\uFFFD"_s);
        QCOMPARE(scan.buckets[0].fileCount, 1);

        // What the app receives is valid UTF-8 that its decoder accepts.
        const QByteArray json = SnapshotJson::encode(FolderSnapshotBuilder::build(scan, u"zoe"_s, {}, m_now));
        QVERIFY(json.contains("caf\xef\xbf\xbd.txt"));
        // Three rows in Files, the same three in Recent, and one Storage row for the only
        // top-level folder. Nothing lies in Shared.
        QCOMPARE(SnapshotJson::decode(json).items.size(), 3 + 3 + 1);

        // QTemporaryDir cannot name these to remove them.
        ::unlink((root + "/caf\xe9.txt").constData());
        ::unlink((root + "/D\xff/inner.txt").constData());
        ::rmdir((root + "/D\xff").constData());
    }

    // Trees of many shapes: the walk finds what the plain walk finds, in the same order, and
    // the document sent is the one the app's own encoder makes of that snapshot, in every
    // language.
    void treesGiveTheSnapshotOfAPlainWalk_data()
    {
        // `shape` picks the branch that builds the tree, and `limit` is the bound handed to the
        // scan and to the reference alike.
        QTest::addColumn<QString>("shape");
        QTest::addColumn<int>("limit");

        QTest::newRow("home") << u"home"_s << 200;
        QTest::newRow("deep") << u"deep"_s << 1000;
        QTest::newRow("wide") << u"wide"_s << 100'000;
        // Cuts both lists, as 3,000 files are made and 1,000 of them lie in Shared.
        QTest::newRow("wide, cut by the bound") << u"wide"_s << 150;
        QTest::newRow("many top-level folders, equal times") << u"same times"_s << 10'000;
        QTest::newRow("unreadable folder and file") << u"unreadable"_s << 200;
        QTest::newRow("names that are not UTF-8 or need escaping") << u"names"_s << 200;
        QTest::newRow("empty") << u"empty"_s << 200;
    }

    void treesGiveTheSnapshotOfAPlainWalk()
    {
        QFETCH(QString, shape);
        QFETCH(int, limit);

        QTemporaryDir dir;
        const QByteArray root = QFile::encodeName(dir.path());
        const qint64 nowSeconds = m_now.toSecsSinceEpoch();
        QByteArrayList cleanUp; // names QTemporaryDir cannot remove
        if (shape == u"home") {
            makeHomeFolder(dir.path());
        } else if (shape == u"deep") {
            QByteArray path = root;
            // Each level is an hour older than the one above, so the newest files are those
            // nearest the root. The longest path adds about 710 bytes to the root, well within
            // what the reference can open.
            for (int depth = 0; depth < 80; ++depth) {
                path += "/level " + QByteArray::number(depth);
                makeRawFolder(path);
                writeRawFile(path + "/file.txt", depth * 10, nowSeconds - depth * 3600);
            }
        } else if (shape == u"wide") {
            makeRawFolder(root + "/Shared");
            // Every third file goes to Shared. The oldest is 2,999 * 97 seconds old, about 3.4
            // days, so all of them count as recent.
            for (int i = 0; i < 3000; ++i)
                writeRawFile(root + (i % 3 == 0 ? "/Shared/f" : "/f") + QByteArray::number(i), i,
                             nowSeconds - i * 97);
        } else if (shape == u"same times") {
            for (int f = 0; f < 40; ++f) {
                // The leading f % 7 makes the order of names differ from the order of creation: f
                // = 9 gives "Folder 29", f = 10 gives "Folder 310". Every folder receives the same
                // 30,435 bytes, so the buckets tie and must be ordered by name.
                const QByteArray folder
                    = root + "/Folder " + QByteArray::number(f % 7) + QByteArray::number(f);
                makeRawFolder(folder);
                makeRawFolder(folder + "/inner");
                // Odd files go to inner, and only three different times are used. With i = 5 the
                // file is inner/same-1-5, two days old. Nearly the whole order thus rests on
                // folder and name.
                for (int i = 0; i < 30; ++i)
                    writeRawFile(folder + (i % 2 ? "/inner/" : "/") + "same-" + QByteArray::number(i % 4)
                                     + "-" + QByteArray::number(i),
                                 1000 + i, nowSeconds - (i % 3) * 86'400);
            }
            // As new as the newest files in the folders, these must come first because their
            // folder is empty.
            for (int i = 0; i < 20; ++i)
                writeRawFile(root + "/top-" + QByteArray::number(i), i, nowSeconds);
        } else if (shape == u"unreadable") {
            makeRawFolder(root + "/Open");
            makeRawFolder(root + "/Closed");
            makeRawFolder(root + "/Open/Closed too");
            writeRawFile(root + "/Open/a.txt", 10, nowSeconds - 60);
            writeRawFile(root + "/Open/locked.txt", 20, nowSeconds - 120);
            writeRawFile(root + "/Closed/inside.txt", 30, nowSeconds - 180);
            writeRawFile(root + "/Open/Closed too/inside.txt", 40, nowSeconds - 240);
            // Modes are taken away only after all files are written. For an ordinary user this
            // leaves one readable file and three skipped entries. Root still reads everything, but
            // the reference runs as the same user, so the two walks can be compared either way.
            QCOMPARE(::chmod((root + "/Open/locked.txt").constData(), 0), 0);
            QCOMPARE(::chmod((root + "/Closed").constData(), 0), 0);
            QCOMPARE(::chmod((root + "/Open/Closed too").constData(), 0), 0);
        } else if (shape == u"names") {
            // Parents come before their children, as makeRawFolder() makes one level at a time.
            const QByteArrayList folders { "/D\xff", "/Shared", "/Shared/q\"uote\\back", "/Zo\xc3\xab" };
            for (const QByteArray &folder : folders)
                makeRawFolder(root + folder);
            // Bytes that are not UTF-8, control characters, a leading byte-order mark, quotes and
            // backslashes: names that must be replaced or escaped on their way into JSON.
            const QByteArrayList names { "/caf\xe9.txt",
                                         "/D\xff/inner.txt",
                                         "/Zo\xc3\xab/\xef\xbb\xbf bom",
                                         "/line\nbreak",
                                         "/Shared/q\"uote\\back/\x1b[31m red",
                                         "/del\x7f",
                                         "/Shared/c1 \xc2\x85",
                                         "/\xed\xa0\x80 surrogate",
                                         "/tab\tname",
                                         "/say \"hi\" back\\slash.txt" };
            int age = 0;
            // Each name is an hour older than the one before, so this list is also the expected
            // order, newest first.
            for (const QByteArray &name : names)
                writeRawFile(root + name, 3, nowSeconds - 3600 * ++age);
            // Files first, then their folders.
            cleanUp = names + QByteArrayList { "/Shared/q\"uote\\back", "/D\xff", "/Zo\xc3\xab" };
        }

        ReferenceWalk reference;
        reference.walk(root);
        const FolderScan scan = FolderScanner::scan(dir.path(), m_now, limit);
        QCOMPARE(scan.fileCount, reference.files.size());
        qint64 bytes = 0;
        qint64 shared = 0;
        qint64 recent = 0;
        for (const ReferenceFile &file : reference.files) {
            bytes += file.size;
            shared += file.shared ? 1 : 0;
            // A file exactly seven days old still counts as recent.
            recent += file.modifiedMs >= m_now.toMSecsSinceEpoch() - 7 * dayMs ? 1 : 0;
        }
        QCOMPARE(scan.totalBytes, bytes);
        QCOMPARE(scan.sharedCount, shared);
        QCOMPARE(scan.recentCount, recent);
        QCOMPARE(scan.skippedCount, reference.skipped);
        QCOMPARE(paths(scan.newest), reference.newest(limit, false));
        QCOMPARE(paths(scan.newestShared), reference.newest(limit, true));
        QCOMPARE(scan.listedCount, std::min<qint64>(limit, reference.files.size()));

        QList<FolderBucket> buckets;
        for (auto it = reference.buckets.cbegin(); it != reference.buckets.cend(); ++it)
            buckets.append({ DisplayText::fileName(it.key()), it->first, it->second });
        // Sorted after conversion, so equal sizes are ordered by the name as shown and not by its
        // raw bytes.
        std::sort(buckets.begin(), buckets.end(), [](const FolderBucket &a, const FolderBucket &b) {
            return a.bytes != b.bytes ? a.bytes > b.bytes : a.name < b.name;
        });
        QCOMPARE(scan.buckets.size(), std::min<qsizetype>(limit, buckets.size()));
        for (qsizetype i = 0; i < scan.buckets.size(); ++i) {
            QCOMPARE(scan.buckets[i].name, buckets[i].name);
            QCOMPARE(scan.buckets[i].bytes, buckets[i].bytes);
            QCOMPARE(scan.buckets[i].fileCount, buckets[i].fileCount);
        }

        const VolumeUsage volume { 1'000'000, 5'000'000 };
        // One object serves all languages below. The owner's name holds quotes and a letter
        // outside ASCII, so it needs escaping and encoding too.
        const FolderSnapshotDocuments documents(scan, u"zo\u00eb \"z\""_s, volume, m_now);
        for (const QString &language : { u"en"_s, u"de"_s, u"fr"_s }) {
            const QByteArray expected = SnapshotJson::encode(FolderSnapshotBuilder::build(
                scan, u"zo\u00eb \"z\""_s, volume, m_now, DisplayText::language(language)));
            const QByteArray sent = documents.document(language);
            if (sent != expected) {
                // Finds the first byte that differs, or the end of the shorter text when one
                // begins with the other. The message then shows up to 120 bytes starting 60 before
                // that point, as the whole document would be unreadable.
                qsizetype at = 0;
                while (at < sent.size() && at < expected.size() && sent[at] == expected[at])
                    ++at;
                QFAIL(qPrintable(u"%1 differs at byte %2: sent …%3…, expected …%4…"_s.arg(
                    language, QString::number(at),
                    QString::fromUtf8(sent.mid(std::max<qsizetype>(0, at - 60), 120)),
                    QString::fromUtf8(expected.mid(std::max<qsizetype>(0, at - 60), 120)))));
            }
            // And the app reads it.
            QCOMPARE(SnapshotJson::decode(sent).items.size(), SnapshotJson::decode(expected).items.size());
        }

        // Without this the temporary folder could not be emptied by an ordinary user.
        if (shape == u"unreadable") {
            ::chmod((root + "/Closed").constData(), 0755);
            ::chmod((root + "/Open/Closed too").constData(), 0755);
        }
        // The list mixes files and folders, so both calls are tried on each name; the one that
        // does not fit fails and changes nothing.
        for (const QByteArray &name : cleanUp) {
            ::unlink((root + name).constData());
            ::rmdir((root + name).constData());
        }
    }

    void unreadableFolderIsAnError()
    {
        // A root that cannot be opened throws instead of counting as one skipped entry, and the
        // message must name the folder.
        try {
            FolderScanner::scan(u"/nonexistent/folder"_s, m_now);
            QFAIL("scanning a missing folder succeeded");
        } catch (const LocalizedError &error) {
            QVERIFY2(error.localizedDescription().contains(u"/nonexistent/folder"_s),
                     qPrintable(error.localizedDescription()));
        }
    }

    void snapshotOfTheFolder()
    {
        QTemporaryDir dir;
        makeHomeFolder(dir.path());
        const QString rootName = QFileInfo(dir.path()).fileName();
        const FolderScan scan = FolderScanner::scan(dir.path(), m_now);
        // Used bytes first, then the size of the volume: 100 GB less 42 GB gives the "58 GB free"
        // expected below.
        const VolumeUsage volume { 42'000'000'000, 100'000'000'000 };

        // Through the app's own decoder, as the app will read it.
        const AppSnapshot snapshot = SnapshotJson::decode(
            SnapshotJson::encode(FolderSnapshotBuilder::build(scan, u"zoë"_s, volume, m_now)));
        QCOMPARE(snapshot.ownerName, u"zoë"_s);
        QCOMPARE(snapshot.headline, u"5 files in %1"_s.arg(rootName));

        const QList<std::tuple<QString, QString, QString, QString>> metrics {
            { u"files"_s, u"Files"_s, u"5"_s, u"total"_s },
            { u"shared"_s, u"Shared"_s, u"1"_s, u"in Shared"_s },
            // The folder's own bytes, and what is left on its disk.
            { u"storage"_s, u"Storage"_s, u"2.1 MB"_s, u"58 GB free"_s },
            { u"recent"_s, u"Recent"_s, u"3"_s, u"this week"_s },
        };
        // Compared before the loop, because a failed check leaves the test and so keeps the
        // indexing below within the list.
        QCOMPARE(snapshot.metrics.size(), metrics.size());
        for (qsizetype i = 0; i < metrics.size(); ++i) {
            QCOMPARE(snapshot.metrics[i].id, std::get<0>(metrics[i]));
            QCOMPARE(snapshot.metrics[i].label, std::get<1>(metrics[i]));
            QCOMPARE(snapshot.metrics[i].value, std::get<2>(metrics[i]));
            QCOMPARE(snapshot.metrics[i].detail, std::optional(std::get<3>(metrics[i])));
        }

        const QList<FeedItem> files = AppSection(AppSection::files).items(snapshot);
        QCOMPARE(files.size(), 5);
        QCOMPARE(files[0].title, u"notes.txt"_s);
        // A file in the root has no folder to show, so the root's own name stands there.
        QCOMPARE(files[0].subtitle, u"100 B \u00B7 %1"_s.arg(rootName));
        QCOMPARE(files[0].meta, std::optional(u"Today"_s));
        QCOMPARE(files[2].title, u"Q3.pdf"_s);
        QCOMPARE(files[2].subtitle, u"2.1 MB \u00B7 Documents/Reports"_s);
        QCOMPARE(files[1].meta, std::optional(u"Today"_s));

        const QList<FeedItem> shared = AppSection(AppSection::shared).items(snapshot);
        QCOMPARE(shared.size(), 1);
        QCOMPARE(shared[0].subtitle, u"880 B \u00B7 Shared/Family"_s);

        const QList<FeedItem> recent = AppSection(AppSection::recent).items(snapshot);
        QCOMPARE(recent.size(), 3);
        QCOMPARE(recent[0].unread, std::optional(true));
        QCOMPARE(recent[2].title, u"Q3.pdf"_s);
        // Absent and not false: the row is 30 hours old, and the field is left out when a row is
        // not unread.
        QCOMPARE(recent[2].unread, std::optional<bool>());

        const QList<FeedItem> storage = AppSection(AppSection::storage).items(snapshot);
        QCOMPARE(storage.size(), 4);
        QCOMPARE(storage[0].title, u"Documents"_s);
        QCOMPARE(storage[0].subtitle, u"2.1 MB \u00B7 2 files"_s);
        // Present but empty, which differs from a missing value and has to survive encoding and
        // decoding.
        QCOMPARE(storage[0].meta, std::optional(QString()));
        QCOMPARE(storage[1].subtitle, u"3 KB \u00B7 1 file"_s);

        // The same file can have several rows, as plan.pdf does in Files, Shared and Recent. Their
        // ids must still differ, or the set ends up smaller than the list.
        QSet<QString> ids;
        for (const FeedItem &item : snapshot.items)
            ids.insert(item.id);
        QCOMPARE(ids.size(), snapshot.items.size());
    }

    void headlineSaysWhenTheListIsCut_data()
    {
        QTest::addColumn<int>("fileCount");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("folder");
        // Age difference between one file and the next; it decides how many files fall within the
        // week.
        QTest::addColumn<qint64>("ageStepSeconds");
        QTest::addColumn<QString>("headline");
        // The whole counts of the sections that were cut, as "name=count"; empty when each is
        // listed whole.
        QTest::addColumn<QString>("totals");

        // All changed within the hour: Recent is cut where Files is.
        QTest::newRow("250 under a bound of 200")
            << 250 << 200 << u"Documents"_s << qint64(60) << u"250 files in %1; the newest 200 listed"_s
            << u"Files=250 Recent=250"_s;
        // A list that is just full has lost nothing, so neither the headline nor the totals
        // mention a cut.
        QTest::newRow("exactly at the bound")
            << 200 << 200 << u"Documents"_s << qint64(60) << u"200 files in %1"_s << QString();
        QTest::newRow("below the bound")
            << 3 << 200 << u"Documents"_s << qint64(60) << u"3 files in %1"_s << QString();
        QTest::newRow("a bound of one") << 2 << 1 << u"Documents"_s << qint64(60)
                                        << u"2 files in %1; the newest 1 listed"_s << u"Files=2 Recent=2"_s;
        QTest::newRow("shared files cut too")
            << 5 << 2 << u"Shared/Family"_s << qint64(60) << u"5 files in %1; the newest 2 listed"_s
            << u"Files=5 Recent=5 Shared=5"_s;
        // Two days apart: the week's four files are all among the newest five.
        QTest::newRow("the week listed whole") << 8 << 5 << u"Documents"_s << qint64(2 * 24 * 3600)
                                               << u"8 files in %1; the newest 5 listed"_s << u"Files=8"_s;
    }

    void headlineSaysWhenTheListIsCut()
    {
        QFETCH(int, fileCount);
        QFETCH(int, limit);
        QFETCH(QString, folder);
        QFETCH(qint64, ageStepSeconds);
        QFETCH(QString, headline);
        QFETCH(QString, totals);

        QTemporaryDir dir;
        // File 0 is the newest and each further one a step older. The number is padded to three
        // digits, so the titles expected below can be worked out from the position.
        for (int i = 0; i < fileCount; ++i)
            makeFile(dir.path(), u"%1/report %2.txt"_s.arg(folder).arg(i, 3, 10, QChar(u'0')), 10,
                     m_now.addSecs(-ageStepSeconds * i));
        const FolderScan scan = FolderScanner::scan(dir.path(), m_now, limit);
        const AppSnapshot snapshot = FolderSnapshotBuilder::build(scan, u"zoe"_s, {}, m_now);
        QCOMPARE(snapshot.headline, headline.arg(scan.rootName));
        const QList<FeedItem> files = AppSection(AppSection::files).items(snapshot);
        QCOMPARE(files.size(), std::min(fileCount, limit));
        // The newest are the ones kept.
        QCOMPARE(files.first().title, u"report 000.txt"_s);
        // Numbering starts at 0: with 250 files and a bound of 200 the last row is "report 199".
        QCOMPARE(files.last().title,
                 u"report %1.txt"_s.arg(std::min(fileCount, limit) - 1, 3, 10, QChar(u'0')));
        // The metric keeps the count of all files even when the list is cut.
        QCOMPARE(snapshot.metrics[0].value, QString::number(fileCount));

        // Each cut section's whole count, as the app reads it from the served document in
        // every language; nothing for a section listed whole.
        const auto described = [](const AppSnapshot &decoded) {
            QStringList parts;
            for (auto total = decoded.sectionTotals.cbegin(); total != decoded.sectionTotals.cend(); ++total)
                parts << total.key() + u'=' + QString::number(total.value());
            return parts.join(u' ');
        };
        QCOMPARE(described(snapshot), totals);
        const FolderSnapshotDocuments documents(scan, u"zoe"_s, {}, m_now);
        for (const auto language : { DisplayText::Language::English, DisplayText::Language::German }) {
            QStringList ignored;
            // decodeInPlace() reports through `ignored`; the list must stay empty, so the reader
            // takes in everything the document holds.
            const AppSnapshot served = SnapshotJson::decodeInPlace(documents.document(language), 0, &ignored);
            QCOMPARE(described(served), totals);
            QCOMPARE(ignored, QStringList());
            // The rows are the same in German as in the snapshot built without a language.
            QCOMPARE(served.items, snapshot.items);
        }
    }

    // The headline and the metrics speak the request's language; the rows stay as they are.
    void localizedLabels_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("headline");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QStringList>("details");

        // "Shared" stays untranslated in the details because it is the name of the folder. The
        // figures are those of makeHomeFolder() in every row, whether the list is cut or not.
        QTest::newRow("German") << u"de"_s << 200 << u"5 Dateien in %1"_s
                                << QStringList { u"Dateien"_s, u"Geteilt"_s, u"Speicher"_s, u"Zuletzt"_s }
                                << QStringList { u"5"_s, u"1"_s, u"2,1 MB"_s, u"3"_s }
                                << QStringList { u"insgesamt"_s, u"in Shared"_s, u"58 GB frei"_s,
                                                 u"diese Woche"_s };
        QTest::newRow("German, cut") << u"de"_s << 2 << u"5 Dateien in %1; nur die neuesten 2 aufgeführt"_s
                                     << QStringList { u"Dateien"_s, u"Geteilt"_s, u"Speicher"_s,
                                                      u"Zuletzt"_s }
                                     << QStringList { u"5"_s, u"1"_s, u"2,1 MB"_s, u"3"_s }
                                     << QStringList { u"insgesamt"_s, u"in Shared"_s, u"58 GB frei"_s,
                                                      u"diese Woche"_s };
        QTest::newRow("French, cut") << u"fr"_s << 2
                                     << u"5 fichiers dans %1 ; seuls les 2 plus récents sont listés"_s
                                     << QStringList { u"Fichiers"_s, u"Partagés"_s, u"Stockage"_s,
                                                      u"Récents"_s }
                                     << QStringList { u"5"_s, u"1"_s, u"2,1 Mo"_s, u"3"_s }
                                     << QStringList { u"au total"_s, u"dans Shared"_s, u"58 Go libres"_s,
                                                      u"cette semaine"_s };
        QTest::newRow("English") << u"en"_s << 200 << u"5 files in %1"_s
                                 << QStringList { u"Files"_s, u"Shared"_s, u"Storage"_s, u"Recent"_s }
                                 << QStringList { u"5"_s, u"1"_s, u"2.1 MB"_s, u"3"_s }
                                 << QStringList { u"total"_s, u"in Shared"_s, u"58 GB free"_s,
                                                  u"this week"_s };
    }

    void localizedLabels()
    {
        QFETCH(QString, language);
        QFETCH(int, limit);
        QFETCH(QString, headline);
        QFETCH(QStringList, labels);
        QFETCH(QStringList, values);
        QFETCH(QStringList, details);

        QTemporaryDir dir;
        makeHomeFolder(dir.path());
        const FolderScan scan = FolderScanner::scan(dir.path(), m_now, limit);
        const VolumeUsage volume { 42'000'000'000, 100'000'000'000 };
        // Built from the same scan without naming a language, to compare the parts that must not
        // change with it.
        const AppSnapshot english = FolderSnapshotBuilder::build(scan, u"zoë"_s, volume, m_now);
        const AppSnapshot snapshot
            = FolderSnapshotBuilder::build(scan, u"zoë"_s, volume, m_now, DisplayText::language(language));
        QCOMPARE(snapshot.headline, headline.arg(scan.rootName));
        QStringList ids;
        QStringList gotLabels;
        QStringList gotValues;
        QStringList gotDetails;
        for (const Metric &metric : snapshot.metrics) {
            ids.append(metric.id);
            gotLabels.append(metric.label);
            gotValues.append(metric.value);
            gotDetails.append(metric.detail.value_or(QString()));
        }
        // The ids are what the app keys on: never translated.
        QCOMPARE(ids, (QStringList { u"files"_s, u"shared"_s, u"storage"_s, u"recent"_s }));
        QCOMPARE(gotLabels, labels);
        QCOMPARE(gotValues, values);
        QCOMPARE(gotDetails, details);
        QCOMPARE(snapshot.ownerName, english.ownerName);
        QCOMPARE(snapshot.items, english.items);
    }

    void storageOfAnUnknownVolume()
    {
        QTemporaryDir dir;
        makeHomeFolder(dir.path());
        const FolderScan scan = FolderScanner::scan(dir.path(), m_now);
        const AppSnapshot snapshot = FolderSnapshotBuilder::build(scan, u"zoe"_s, {}, m_now);
        // With no volume given, the folder's own size is still known; only the free space is
        // replaced, by the folder's name.
        QCOMPARE(snapshot.metrics[2].value, u"2.1 MB"_s);
        QCOMPARE(snapshot.metrics[2].detail, std::optional(u"in %1"_s.arg(scan.rootName)));
    }

    // S3 buckets say what their figures mean in the request's language, as a folder does:
    // shared is what lies in public buckets, and a gateway may keep its quota to itself.
    void bucketLabelsInEachLanguage_data()
    {
        QTest::addColumn<bool>("buckets");
        QTest::addColumn<QString>("language");
        QTest::addColumn<qint64>("quotaBytes");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QString>("sharedDetail");
        QTest::addColumn<QString>("storageDetail");

        // Shared by the three German rows: buckets and folders differ in their details, not in
        // their labels.
        const QStringList german { u"Dateien"_s, u"Geteilt"_s, u"Speicher"_s, u"Zuletzt"_s };
        QTest::newRow("buckets, German, no quota")
            << true << u"de"_s << qint64(0) << german << u"in öffentlichen Buckets"_s
            << u"kein Kontingent bekannt"_s;
        QTest::newRow("buckets, German, a quota") << true << u"de-AT"_s << qint64(100'000'000'000) << german
                                                  << u"in öffentlichen Buckets"_s << u"58 GB frei"_s;
        QTest::newRow("buckets, French, no quota")
            << true << u"fr"_s << qint64(0)
            << QStringList { u"Fichiers"_s, u"Partagés"_s, u"Stockage"_s, u"Récents"_s }
            << u"dans des buckets publics"_s << u"aucun quota connu"_s;
        QTest::newRow("buckets, English, no quota")
            << true << u"en"_s << qint64(0)
            << QStringList { u"Files"_s, u"Shared"_s, u"Storage"_s, u"Recent"_s } << u"in public buckets"_s
            << u"no quota known"_s;
        // %1 stands for the root's name, which is known only once the temporary folder exists.
        QTest::newRow("a folder, German, unknown volume")
            << false << u"de"_s << qint64(0) << german << u"in Shared"_s << u"in %1"_s;
    }

    void bucketLabelsInEachLanguage()
    {
        QFETCH(bool, buckets);
        QFETCH(QString, language);
        QFETCH(qint64, quotaBytes);
        QFETCH(QStringList, labels);
        QFETCH(QString, sharedDetail);
        QFETCH(QString, storageDetail);

        QTemporaryDir dir;
        makeHomeFolder(dir.path());
        FolderScan scan = FolderScanner::scan(dir.path(), m_now);
        // Only the source is changed, so the figures of an ordinary folder are worded as those of
        // buckets and no S3 service is needed.
        if (buckets)
            scan.source = FolderScan::Source::s3Buckets;
        // A total of 0 stands for an unknown quota, and the used bytes are then 0 as well.
        // Otherwise 42 of 100 GB are used, which leaves 58.
        const VolumeUsage quota { quotaBytes > 0 ? 42'000'000'000 : 0, quotaBytes };
        // As served: the documents keep only a summary of the walk for the other languages.
        const FolderSnapshotDocuments documents(scan, u"zoe"_s, quota, m_now);
        const AppSnapshot snapshot = SnapshotJson::decode(documents.document(QStringView(language)));
        QStringList gotLabels;
        for (const Metric &metric : snapshot.metrics)
            gotLabels << metric.label;
        QCOMPARE(gotLabels, labels);
        QCOMPARE(snapshot.metrics[1].id, u"shared"_s);
        QCOMPARE(snapshot.metrics[1].detail, std::optional(sharedDetail));
        QCOMPARE(snapshot.metrics[2].id, u"storage"_s);
        // Only the folder's row contains %1. For the other texts arg() logs a warning and returns
        // them unchanged.
        QCOMPARE(snapshot.metrics[2].detail, std::optional(storageDetail.arg(scan.rootName)));
    }
};

// Runs on a QCoreApplication, so no display is needed. The .moc file is included after it because
// the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_FolderScanner)
#include "tst_folderscanner.moc"
