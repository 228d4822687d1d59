#include "Models/LocalizedError.h"
#include "WebDavScanner.h"
#include "WebDavTestServer.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(WebDavTestServer::Kind)

namespace {

const QString user = u"dana"_s;
const QString password = u"correct horse"_s;

bool writeFile(const QString &path, qint64 size)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(QByteArray(size, 'x')) == size;
}

} // namespace

// What only real servers show: how Apache, nginx and rclone answer for a folder they cannot
// read, Apache's Digest login, and nginx and rclone following a link that loops. Each server
// starts once, on loopback, from a private configuration, and serves the same tree.
class tst_WebDavServers : public QObject
{
    Q_OBJECT

    using Kind = WebDavTestServer::Kind;

    struct Started
    {
        std::unique_ptr<WebDavTestServer> server;
        QString problem; // why there is no server
    };

    QTemporaryDir m_tree;
    // Apache logs in with Digest; nginx and rclone with Basic; rclone follows links.
    std::map<Kind, Started> m_servers;

    WebDavTestServer *server(Kind kind, QString *problem)
    {
        const Started &started = m_servers[kind];
        *problem = started.problem;
        return started.server.get();
    }

    static WebDavSettings settingsFor(const WebDavTestServer &server, const QString &folder,
                                      const QString &pass = password)
    {
        WebDavSettings settings;
        settings.url = server.url(folder);
        settings.user = user;
        settings.password = pass;
        settings.requestTimeout = 10s;
        return settings;
    }

#define SERVER_FOR_ROW(server)                                                                               \
    QFETCH(WebDavTestServer::Kind, kind);                                                                    \
    QString problem;                                                                                         \
    WebDavTestServer *server = this->server(kind, &problem);                                                 \
    if (!server)                                                                                             \
    QSKIP(qPrintable(problem))

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_tree.isValid());
        const QDir tree(m_tree.path());
        // home: two readable files and a folder the server's user cannot read.
        QVERIFY(tree.mkpath(u"home/Docs"_s));
        QVERIFY(tree.mkpath(u"home/Locked"_s));
        QVERIFY(writeFile(tree.filePath(u"home/a.txt"_s), 3));
        QVERIFY(writeFile(tree.filePath(u"home/Docs/b.txt"_s), 5));
        QVERIFY(writeFile(tree.filePath(u"home/Locked/secret.txt"_s), 7));
        // loop: a/b/up leads back to a.
        QVERIFY(tree.mkpath(u"loop/a/b"_s));
        QVERIFY(writeFile(tree.filePath(u"loop/top.txt"_s), 1));
        QVERIFY(writeFile(tree.filePath(u"loop/a/f.txt"_s), 2));
        QVERIFY(QFile::link(u".."_s, tree.filePath(u"loop/a/b/up"_s)));
        // Apache drops to www-data when started as root; the tree is then world-readable but
        // for the locked folder, which no one but root (or, run as a user, no one) can read.
        for (const QString &folder :
             { u""_s, u"home"_s, u"home/Docs"_s, u"loop"_s, u"loop/a"_s, u"loop/a/b"_s })
            QVERIFY(::chmod(QFile::encodeName(tree.filePath(folder)).constData(), 0755) == 0);
        for (const QString &file :
             { u"home/a.txt"_s, u"home/Docs/b.txt"_s, u"loop/top.txt"_s, u"loop/a/f.txt"_s })
            QVERIFY(::chmod(QFile::encodeName(tree.filePath(file)).constData(), 0644) == 0);
        QVERIFY(::chmod(QFile::encodeName(tree.filePath(u"home/Locked"_s)).constData(), 0) == 0);

        for (auto [kind, name] : { std::pair { Kind::Apache, "apache2 with mod_dav and mod_auth_digest" },
                                   std::pair { Kind::Nginx, "nginx with the dav_ext module" },
                                   std::pair { Kind::Rclone, "rclone serve webdav" } }) {
            Started &started = m_servers[kind];
            if (WebDavTestServer::program(kind).isEmpty()) {
                started.problem
                    = QString::fromLatin1(name) + u" is not installed (scripts/deps installs it)"_s;
                continue;
            }
            auto server = std::make_unique<WebDavTestServer>(kind, m_tree.path(), user, password);
            if (kind == Kind::Apache)
                server->useDigest();
            if (kind == Kind::Rclone)
                server->followLinks();
            const QString failure = server->start();
            if (!failure.isEmpty()) {
                started.problem = QString::fromLatin1(name) + u" did not start: "_s + failure;
                continue;
            }
            started.server = std::move(server);
        }
    }

    void cleanupTestCase()
    {
        m_servers.clear();
        ::chmod(QFile::encodeName(m_tree.filePath(u"home/Locked"_s)).constData(), 0755);
    }

    void skipsAFolderTheServerCannotRead_data()
    {
        QTest::addColumn<WebDavTestServer::Kind>("kind");
        QTest::addColumn<int>("skipped");
        QTest::newRow("apache") << Kind::Apache << 1; // drops the connection
        QTest::newRow("nginx") << Kind::Nginx << 1; // 500
        // rclone answers for the folder it cannot open as for an empty one (and says so in its
        // own log): nothing in the answer tells the two apart.
        QTest::newRow("rclone") << Kind::Rclone << 0;
    }

    // The rest is counted and the locked folder is one skipped, as the folder walk counts it.
    void skipsAFolderTheServerCannotRead()
    {
        QFETCH(int, skipped);
        SERVER_FOR_ROW(server);
        const WebDavScan walk
            = WebDavScanner::scan(settingsFor(*server, u"home"_s), QDateTime::currentDateTime());
        QCOMPARE(walk.scan.fileCount, 2);
        QCOMPARE(walk.scan.totalBytes, 8);
        QCOMPARE(walk.scan.skippedCount, skipped);
        for (const QString &note : walk.notes)
            QVERIFY2(note.contains(u"Locked"_s), qPrintable(note));
        // The server was asked for the locked folder, and could not read it.
        QTRY_VERIFY2(server->propfindPaths().contains(server->url(u"home/Locked"_s).path()),
                     qPrintable(server->log()));
        if (kind == Kind::Rclone)
            QTRY_VERIFY2(server->log().contains(u"permission denied"_s), qPrintable(server->log()));
    }

    void stopsAtALinkLoop_data()
    {
        QTest::addColumn<WebDavTestServer::Kind>("kind");
        QTest::newRow("nginx") << Kind::Nginx;
        QTest::newRow("rclone --copy-links") << Kind::Rclone;
    }

    // Both follow the link: a/b/up lists what a lists. The walk lists it once and stops
    // there instead of going on down to the depth limit.
    void stopsAtALinkLoop()
    {
        SERVER_FOR_ROW(server);
        const WebDavScan walk
            = WebDavScanner::scan(settingsFor(*server, u"loop"_s), QDateTime::currentDateTime());
        QCOMPARE(walk.scan.fileCount, 2);
        QCOMPARE(walk.scan.totalBytes, 3);
        QCOMPARE(walk.notes.size(), 1);
        QVERIFY2(walk.notes[0].contains(
                     u"(a link loop), such as http://127.0.0.1:%1/loop/a/b/up/"_s.arg(server->url().port())),
                 qPrintable(walk.notes[0]));
        // loop, a, b, up listed, nothing below.
        QTRY_VERIFY(server->propfindPaths().contains(u"/loop/a/b/up/"_s));
        QStringList listed = server->propfindPaths().filter(QRegularExpression(u"^/loop/"_s));
        listed.removeDuplicates();
        listed.sort();
        QCOMPARE(listed, QStringList({ u"/loop/"_s, u"/loop/a/"_s, u"/loop/a/b/"_s, u"/loop/a/b/up/"_s }));
        if (kind == Kind::Nginx) {
            // Each listed once (besides the one that met the login challenge).
            static const QRegularExpression answered(uR"(PROPFIND /loop/\S* HTTP/1.1 207)"_s);
            QCOMPARE(int(server->log().count(answered)), 4);
        }
    }

    void logsInWithDigest_data()
    {
        QTest::addColumn<QString>("pass");
        QTest::addColumn<QString>("reason"); // empty: the walk completes
        QTest::newRow("right password") << password << QString();
        QTest::newRow("wrong password")
            << u"wrong"_s << u"refused the user name or password (HTTP 401, it asks for Digest)"_s;
    }

    void logsInWithDigest()
    {
        QFETCH(QString, pass);
        QFETCH(QString, reason);
        QString problem;
        WebDavTestServer *apache = server(Kind::Apache, &problem);
        if (!apache)
            QSKIP(qPrintable(problem));
        try {
            const WebDavScan walk = WebDavScanner::scan(settingsFor(*apache, u"home/Docs"_s, pass),
                                                        QDateTime::currentDateTime());
            QVERIFY2(reason.isEmpty(), "a wrong password was accepted");
            QCOMPARE(walk.scan.fileCount, 1);
        } catch (const LocalizedError &error) {
            QVERIFY2(!reason.isEmpty() && error.localizedDescription().contains(reason),
                     qPrintable(error.localizedDescription()));
            QVERIFY(!error.localizedDescription().contains(pass));
        }
        apache->propfindCount(); // reads what the server printed
        QVERIFY(!apache->log().contains(password));
    }
};

QTEST_GUILESS_MAIN(tst_WebDavServers)
#include "tst_webdavservers.moc"
