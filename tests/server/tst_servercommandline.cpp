#include "Models/AppSection.h"
#include "Models/DecodingError.h"
#include "Models/SnapshotJson.h"
#include "Models/UpdateFeed.h"
#include "RawHttpClient.h"
#include "ServerOptions.h"
#include "Services/UpdateService.h"
#include "TestHttpServer.h"
#include "WebDavTestServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QString serverBinary = QStringLiteral(OSTREL_SERVER_BINARY);
const QString examplesDir = QStringLiteral(OSTREL_EXAMPLES_DIR);

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The app decoder's own words for what is wrong with a document.
template <typename Decoder> QString decoderMessage(Decoder decode, const QByteArray &json)
{
    try {
        decode(json);
    } catch (const DecodingError &error) {
        return error.localizedDescription();
    }
    return u"(the decoder accepted it)"_s;
}

const QByteArray documentA = R"({"owner_name":"a","headline":"First","metrics":[],"items":[]})";
const QByteArray documentB = R"({"ownerName":"b","headline":"Second","metrics":[],"items":[]})";
const QByteArray documentC = R"({"ownerName":"c","headline":"Third","metrics":[],"items":[]})";
const QByteArray brokenDocument
    = R"({"owner_name":"b","headline":"Second","metrics":[{"id":"x"}],"items":[]})";

// What a settings file and a command line came to, as key=value lines in a fixed order;
// defaults are left out.
QStringList summary(const ServerOptions &options)
{
    QStringList lines;
    const auto add = [&](const QString &key, const QString &value) {
        if (!value.isEmpty())
            lines << key + u'=' + value;
    };
    add(u"snapshot"_s, options.snapshotFile);
    add(u"root"_s, options.rootFolder);
    add(u"webdav"_s, options.webdavUrl.toString());
    add(u"webdav-user"_s, options.webdavUser);
    add(u"s3"_s, options.s3Url.toString());
    add(u"s3-bucket"_s, options.s3Buckets.join(u','));
    lines << u"listen="_s + options.listenText();
    add(u"token-file"_s, options.tokenFile);
    if (options.noToken)
        lines << u"no-token"_s;
    if (options.insecureListen)
        lines << u"insecure-listen"_s;
    if (options.requestTimeout != std::chrono::milliseconds(10'000))
        lines << u"request-timeout=%1ms"_s.arg(options.requestTimeout.count());
    if (options.maxListedFiles != 1'000'000)
        lines << u"max-listed-files=%1"_s.arg(options.maxListedFiles);
    return lines;
}

// A datagram socket where a service manager hears from its services (NOTIFY_SOCKET).
class NotifySocket
{
public:
    explicit NotifySocket(const QString &path)
        : m_path(path)
    {
        m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        if (m_fd < 0 || size_t(name.size()) >= sizeof address.sun_path)
            return;
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        ::unlink(name.constData());
        m_bound = ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    }
    ~NotifySocket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        ::unlink(QFile::encodeName(m_path).constData());
    }
    NotifySocket(const NotifySocket &) = delete;
    NotifySocket &operator=(const NotifySocket &) = delete;

    bool isBound() const { return m_bound; }

    // Every message that has arrived so far, one per datagram.
    QList<QByteArray> messages()
    {
        char buffer[4096];
        ssize_t size = 0;
        while ((size = ::recv(m_fd, buffer, sizeof buffer, 0)) >= 0)
            m_messages << QByteArray(buffer, size);
        return m_messages;
    }

    bool received(const QByteArray &field)
    {
        const QList<QByteArray> all = messages();
        return std::any_of(all.begin(), all.end(),
                           [&](const QByteArray &message) { return message.split('\n').contains(field); });
    }

private:
    QString m_path;
    int m_fd = -1;
    bool m_bound = false;
    QList<QByteArray> m_messages;
};

} // namespace

class tst_ServerCommandLine : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_server;
    QString m_stderr;
    quint16 m_port = 0;
    // Off: the server is started with --no-token, for tests about other things.
    bool m_withToken = false;
    // Added to the server's environment by startServer().
    QProcessEnvironment m_extraEnvironment;

    QString configHome() const { return m_dir.filePath(u"config"_s); }
    QString tokenPath() const { return configHome() + u"/ostrel/server-token"_s; }

    QString tempFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        writeFile(path, bytes);
        return path;
    }

    // Starts ostrel-server on an ephemeral loopback port (unless told otherwise) and waits
    // until it says where it listens.
    bool startServer(QStringList arguments, const std::function<void()> &childSetup = nullptr)
    {
        if (!arguments.contains(u"--listen"_s))
            arguments << u"--listen"_s << u"127.0.0.1:0"_s;
        if (!m_withToken && !arguments.contains(u"--no-token"_s))
            arguments << u"--no-token"_s;
        m_stderr.clear();
        m_server = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"XDG_CONFIG_HOME"_s, configHome());
        environment.insert(m_extraEnvironment);
        m_server->setProcessEnvironment(environment);
        connect(m_server.get(), &QProcess::readyReadStandardError, this,
                [this] { m_stderr += QString::fromUtf8(m_server->readAllStandardError()); });
        if (childSetup)
            m_server->setChildProcessModifier(childSetup);
        m_server->start(serverBinary, arguments);
        static const QRegularExpression listening(uR"(on https?://[^ ]*:(\d+)/api/v1/snapshot)"_s);
        QRegularExpressionMatch match;
        // A server that neither listens nor ends in time shows as no match below.
        const bool settled = QTest::qWaitFor(
            [&] {
                match = listening.match(m_stderr);
                return match.hasMatch() || m_server->state() == QProcess::NotRunning;
            },
            20'000);
        Q_UNUSED(settled);
        m_port = quint16(match.captured(1).toUInt());
        return match.hasMatch();
    }

    // Runs ostrel-server to its end; gives the exit code and what it printed.
    int runToEnd(const QStringList &arguments, QString *output, QString *errors)
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"XDG_CONFIG_HOME"_s, configHome());
        process.setProcessEnvironment(environment);
        process.start(serverBinary, arguments);
        if (!process.waitForFinished(20'000)) {
            process.kill();
            process.waitForFinished();
            return -1;
        }
        *output = QString::fromUtf8(process.readAllStandardOutput());
        *errors = QString::fromUtf8(process.readAllStandardError());
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY2(QFile::exists(serverBinary), qPrintable(serverBinary));
    }

    void cleanup()
    {
        m_withToken = false;
        m_extraEnvironment.clear();
        QFile::remove(configHome() + u"/ostrel/server.conf"_s);
        if (m_server) {
            m_server->terminate();
            if (!m_server->waitForFinished(5'000)) {
                m_server->kill();
                m_server->waitForFinished();
            }
            m_server.reset();
        }
    }

    void refusesWhatTheAppWouldReject_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");

        const QByteArray wrongType
            = R"({"owner_name":"a","headline":"b","metrics":[{"id":"m","label":"l","value":248}],"items":[]})";
        const QByteArray notJson = "<html>not a snapshot</html>";
        const QByteArray feedWithoutVersion = R"({"notes":"no version"})";
        const QString example = examplesDir + u"/snapshot.json"_s;

        QTest::newRow("snapshot with a mistyped value")
            << QStringList { u"--snapshot"_s, tempFile(u"wrong-type.json"_s, wrongType) }
            << decoderMessage(SnapshotJson::decode, wrongType);
        QTest::newRow("snapshot that is not JSON")
            << QStringList { u"--snapshot"_s, tempFile(u"not-json.json"_s, notJson) }
            << decoderMessage(SnapshotJson::decode, notJson);
        QTest::newRow("empty snapshot file") << QStringList { u"--snapshot"_s, tempFile(u"empty.json"_s, {}) }
                                             << decoderMessage(SnapshotJson::decode, {});
        QTest::newRow("feed without a version")
            << QStringList { u"--snapshot"_s, example, u"--appcast"_s,
                             tempFile(u"feed.json"_s, feedWithoutVersion) }
            << decoderMessage(UpdateFeed::decode, feedWithoutVersion);
        const QByteArray largeFeed
            = "{\"version\":\"2.0\",\"notes\":\"" + QByteArray(1024 * 1024, 'n') + "\"}";
        QTest::newRow("feed past its size bound") << QStringList { u"--snapshot"_s, example, u"--appcast"_s,
                                                                   tempFile(u"large-feed.json"_s, largeFeed) }
                                                  << u"the file is larger than 1048576 bytes"_s;
        QTest::newRow("missing snapshot file")
            << QStringList { u"--snapshot"_s, m_dir.filePath(u"missing.json"_s) }
            << u"cannot serve %1: cannot read the file"_s.arg(m_dir.filePath(u"missing.json"_s));
        QTest::newRow("missing folder") << QStringList { u"--root"_s, m_dir.filePath(u"missing-folder"_s) }
                                        << u"Cannot read the folder"_s;
    }

    void refusesWhatTheAppWouldReject()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);

        QString output;
        QString errors;
        QCOMPARE(runToEnd(arguments << u"--listen"_s << u"127.0.0.1:0"_s, &output, &errors), 1);
        QVERIFY2(errors.contains(message), qPrintable(errors));
        QVERIFY2(!errors.contains(u"on http://"_s), qPrintable(errors));
    }

    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");

        const QString example = examplesDir + u"/snapshot.json"_s;
        QTest::newRow("listed files with a snapshot file")
            << QStringList { u"--snapshot"_s, example, u"--max-listed-files"_s, u"10"_s }
            << u"--max-listed-files goes with --root or --webdav"_s;
        QTest::newRow("no listed files")
            << QStringList { u"--root"_s, m_dir.path(), u"--max-listed-files"_s, u"0"_s }
            << u"--max-listed-files wants a number from 1 to 1000000"_s;
        QTest::newRow("more listed files than the app shows")
            << QStringList { u"--root"_s, m_dir.path(), u"--max-listed-files"_s, u"1000001"_s }
            << u"--max-listed-files wants a number from 1 to 1000000"_s;
        QTest::newRow("nothing to serve") << QStringList {} << u"exactly one of --snapshot"_s;
        QTest::newRow("both sources") << QStringList { u"--snapshot"_s, example, u"--root"_s, m_dir.path() }
                                      << u"exactly one of --snapshot"_s;
        QTest::newRow("listen without a port")
            << QStringList { u"--snapshot"_s, example, u"--listen"_s, u"127.0.0.1"_s } << u"--listen wants"_s;
        QTest::newRow("listen on a host name")
            << QStringList { u"--snapshot"_s, example, u"--listen"_s, u"example.org:80"_s }
            << u"--listen wants"_s;
        QTest::newRow("IPv6 without brackets")
            << QStringList { u"--snapshot"_s, example, u"--listen"_s, u"::1:8084"_s } << u"--listen wants"_s;
        QTest::newRow("port out of range")
            << QStringList { u"--snapshot"_s, example, u"--listen"_s, u"127.0.0.1:70000"_s }
            << u"--listen wants"_s;
        QTest::newRow("zero timeout")
            << QStringList { u"--snapshot"_s, example, u"--request-timeout"_s, u"0"_s }
            << u"--request-timeout wants"_s;
        QTest::newRow("three sources")
            << QStringList { u"--snapshot"_s, example, u"--webdav"_s, u"https://cloud.example/dav/"_s }
            << u"exactly one of --snapshot"_s;
        QTest::newRow("a WebDAV option without --webdav")
            << QStringList { u"--root"_s, m_dir.path(), u"--webdav-user"_s, u"me"_s }
            << u"--webdav-user goes with --webdav"_s;
        QTest::newRow("negative depth") << QStringList { u"--webdav"_s, u"https://cloud.example/dav/"_s,
                                                         u"--webdav-max-depth"_s, u"-1"_s }
                                        << u"--webdav-max-depth wants"_s;
        QTest::newRow("no requests") << QStringList { u"--webdav"_s, u"https://cloud.example/dav/"_s,
                                                      u"--webdav-max-requests"_s, u"0"_s }
                                     << u"--webdav-max-requests wants"_s;
        QTest::newRow("no time for a walk") << QStringList { u"--webdav"_s, u"https://cloud.example/dav/"_s,
                                                             u"--webdav-walk-timeout"_s, u"0"_s }
                                            << u"--webdav-walk-timeout wants"_s;
        QTest::newRow("unknown option")
            << QStringList { u"--snapshot"_s, example, u"--verbose"_s } << u"verbose"_s;
    }

    // Settings for a WebDAV walk that cannot be used safely are refused before anything is
    // sent, and the password never shows in what the server prints.
    void refusesUnsafeWebDavSettings_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");

        const QString privateFile = tempFile(u"private-password"_s, "s3cret-pass\n");
        QFile(privateFile).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        const QString groupFile = tempFile(u"group-password"_s, "s3cret-pass\n");
        QFile(groupFile).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
        const QString worldFile = tempFile(u"world-password"_s, "s3cret-pass\n");
        QFile(worldFile).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
        const QString local = u"http://127.0.0.1:9/dav/"_s;

        QTest::newRow("password file readable by the group")
            << QStringList { u"--webdav"_s, local, u"--webdav-user"_s, u"me"_s, u"--webdav-password-file"_s,
                             groupFile }
            << u"can be read or changed by other users (mode 0640)"_s;
        QTest::newRow("password file readable by everyone")
            << QStringList { u"--webdav"_s, local, u"--webdav-user"_s, u"me"_s, u"--webdav-password-file"_s,
                             worldFile }
            << u"chmod 600"_s;
        QTest::newRow("missing password file") << QStringList { u"--webdav"_s,
                                                                local,
                                                                u"--webdav-user"_s,
                                                                u"me"_s,
                                                                u"--webdav-password-file"_s,
                                                                m_dir.filePath(u"nothing"_s) }
                                               << u"Cannot read the password file"_s;
        QTest::newRow("a user without a password")
            << QStringList { u"--webdav"_s, local, u"--webdav-user"_s, u"me"_s } << u"needs a password"_s;
        QTest::newRow("password over plain http to another machine")
            << QStringList { u"--webdav"_s, u"http://192.0.2.7/dav/"_s,  u"--webdav-user"_s,
                             u"me"_s,       u"--webdav-password-file"_s, privateFile }
            << u"over plain http to 192.0.2.7: anyone on the way could read it"_s;
        QTest::newRow("password in the address")
            << QStringList { u"--webdav"_s, u"https://me:s3cret-pass@cloud.example/dav/"_s }
            << u"must not hold a user name or password"_s;
        QTest::newRow("not http") << QStringList { u"--webdav"_s, u"ftp://cloud.example/"_s }
                                  << u"http or https address"_s;
        QTest::newRow("an address with a space")
            << QStringList { u"--webdav"_s, u"http://127.0.0.1:8080/my files/"_s } << u"my files"_s;
        QTest::newRow("an empty path segment")
            << QStringList { u"--webdav"_s, u"https://cloud.example/dav//me/"_s }
            << u"must not hold \"//\""_s;
        QTest::newRow("a parent segment")
            << QStringList { u"--webdav"_s, u"https://cloud.example/dav/x/../me/"_s }
            << u"\"/../\" in its path"_s;
        QTest::newRow("a CA file without a certificate")
            << QStringList { u"--webdav"_s, u"https://cloud.example/dav/"_s, u"--webdav-ca"_s, privateFile }
            << u"holds no PEM certificate"_s;
    }

    void refusesUnsafeWebDavSettings()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);

        QString output;
        QString errors;
        QCOMPARE(runToEnd(arguments << u"--listen"_s << u"127.0.0.1:0"_s, &output, &errors), 1);
        QVERIFY2(errors.contains(message), qPrintable(errors));
        QVERIFY2(!errors.contains(u"s3cret"_s) && !output.contains(u"s3cret"_s), qPrintable(errors));
        QVERIFY2(!errors.contains(u"on http://"_s), qPrintable(errors));
    }

    // Before any walk completes the snapshot route answers 503 with the reason in one line,
    // and the log says why; the password from the environment shows nowhere.
    void webdavUnreachableAnswers503()
    {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        const quint16 deadPort = closed.serverPort();
        closed.close();
        qputenv("OSTREL_WEBDAV_PASSWORD", "s3cret-pass");
        const bool started = startServer(
            { u"--webdav"_s, u"http://127.0.0.1:%1/dav/me/"_s.arg(deadPort), u"--webdav-user"_s, u"me"_s });
        qunsetenv("OSTREL_WEBDAV_PASSWORD");
        QVERIFY2(started, qPrintable(m_stderr));

        QTRY_VERIFY2_WITH_TIMEOUT(m_stderr.contains(u"WebDAV walk failed"_s), qPrintable(m_stderr), 10'000);
        QVERIFY2(m_stderr.contains(u"answering 503 until a walk completes"_s), qPrintable(m_stderr));
        const RawHttpReply reply = RawHttpClient::request(m_port, "GET", "/api/v1/snapshot");
        QCOMPARE(reply.status, 503);
        QVERIFY2(reply.body.startsWith("No walk of http://127.0.0.1:" + QByteArray::number(deadPort)
                                       + "/dav/me/ has completed yet: "),
                 reply.body.constData());
        QCOMPARE(reply.body.count('\n'), 1);
        QVERIFY2(reply.body.endsWith("\n"), reply.body.constData());
        QVERIFY(!reply.body.contains("s3cret"));
        QTRY_VERIFY(m_stderr.contains(u" GET /api/v1/snapshot 503 "_s));
        QVERIFY2(!m_stderr.contains(u"s3cret"_s), qPrintable(m_stderr));
    }

    // The whole path through the real server: password from a private file, a walk of a real
    // WebDAV share, the snapshot served, the password nowhere in what is printed or served.
    void servesAWebDavCollection()
    {
        if (WebDavTestServer::program(WebDavTestServer::Kind::Rclone).isEmpty())
            QSKIP("rclone is not installed (scripts/deps installs it)");
        QTemporaryDir served;
        QVERIFY(QDir(served.path()).mkpath(u"home/Shared"_s));
        QVERIFY(writeFile(served.filePath(u"home/a.txt"_s), "a"));
        QVERIFY(writeFile(served.filePath(u"home/Shared/b.txt"_s), "bb"));
        WebDavTestServer dav(WebDavTestServer::Kind::Rclone, served.path(), u"me"_s, u"s3cret-pass"_s);
        const QString problem = dav.start();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        const QString passwordFile = tempFile(u"dav-password"_s, "s3cret-pass\n");
        QVERIFY(QFile(passwordFile).setPermissions(QFile::ReadOwner | QFile::WriteOwner));

        QVERIFY2(startServer({ u"--webdav"_s, dav.url(u"home"_s).toString(), u"--webdav-user"_s, u"me"_s,
                               u"--webdav-password-file"_s, passwordFile }),
                 qPrintable(m_stderr));
        QTRY_VERIFY2_WITH_TIMEOUT(
            m_stderr.contains(
                u"walked the WebDAV collection %1: 2 files, 0 skipped"_s.arg(dav.url(u"home"_s).toString())),
            qPrintable(m_stderr), 20'000);
        const RawHttpReply reply = RawHttpClient::request(m_port, "GET", "/api/v1/snapshot");
        QCOMPARE(reply.status, 200);
        const AppSnapshot snapshot = SnapshotJson::decode(reply.body);
        QCOMPARE(snapshot.headline, u"2 files in home"_s);
        QCOMPARE(snapshot.ownerName, u"me"_s);
        QVERIFY(!reply.body.contains("s3cret"));
        QVERIFY2(!m_stderr.contains(u"s3cret"_s), qPrintable(m_stderr));
    }

    void usageErrors()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);

        QString output;
        QString errors;
        QCOMPARE(runToEnd(arguments, &output, &errors), 2);
        QVERIFY2(errors.contains(message), qPrintable(errors));
        QVERIFY2(errors.contains(u"Usage:"_s), qPrintable(errors));
    }

    void help()
    {
        QString output;
        QString errors;
        QCOMPARE(runToEnd({ u"--help"_s }, &output, &errors), 0);
        for (const QString &option : { u"--root"_s, u"--snapshot"_s, u"--appcast"_s, u"--listen"_s })
            QVERIFY2(output.contains(option), qPrintable(output));
    }

    void servesTheExamples()
    {
        QVERIFY2(startServer({ u"--snapshot"_s, examplesDir + u"/snapshot.json"_s, u"--appcast"_s,
                               examplesDir + u"/appcast.json"_s }),
                 qPrintable(m_stderr));

        const RawHttpReply snapshotReply = RawHttpClient::request(m_port, "GET", "/api/v1/snapshot");
        QCOMPARE(snapshotReply.status, 200);
        QCOMPARE(snapshotReply.header("Content-Type"), "application/json; charset=utf-8");
        QCOMPARE(snapshotReply.body, readFile(examplesDir + u"/snapshot.json"_s));
        const AppSnapshot snapshot = SnapshotJson::decode(snapshotReply.body);

        // The example shows every part of the dashboard.
        QCOMPARE(snapshot.metrics.size(), 4);
        bool anyUnread = false;
        bool anyBadge = false;
        bool anyNonAscii = false;
        for (const AppSection &section : AppSection::allCases())
            QVERIFY2(!section.items(snapshot).isEmpty(), qPrintable(section.title()));
        for (const FeedItem &item : snapshot.items) {
            anyUnread = anyUnread || item.unread.value_or(false);
            anyBadge = anyBadge || item.badge.has_value();
            anyNonAscii = anyNonAscii || item.title.toLatin1() != item.title.toUtf8();
        }
        QVERIFY(anyUnread);
        QVERIFY(anyBadge);
        QVERIFY(anyNonAscii);
        // Nobody may take the example for their own files.
        QVERIFY2(snapshot.headline.startsWith(u"Example data"_s), qPrintable(snapshot.headline));
        QVERIFY2(snapshot.ownerName.contains(u"(example)"_s), qPrintable(snapshot.ownerName));

        const RawHttpReply feedReply = RawHttpClient::request(m_port, "GET", "/apps/ostrel/appcast.json");
        QCOMPARE(feedReply.status, 200);
        QCOMPARE(feedReply.header("Content-Type"), "application/json");
        const UpdateFeed feed = UpdateFeed::decode(feedReply.body);
        QVERIFY(UpdateService::isNewer(feed.version, u"1.0.0"));
        QVERIFY(!feed.notes.value_or(QString()).isEmpty());
        QVERIFY(feed.downloadUrl.value_or(QString()).startsWith(u"https://"_s));

        QTRY_VERIFY2(m_stderr.contains(u" GET /api/v1/snapshot 200 %1 "_s.arg(snapshotReply.body.size())),
                     qPrintable(m_stderr));
        QTRY_VERIFY2(m_stderr.contains(u" GET /apps/ostrel/appcast.json 200 "_s), qPrintable(m_stderr));
    }

    void followsTheSnapshotFile()
    {
        const QString path = tempFile(u"live.json"_s, documentA);
        QVERIFY2(startServer({ u"--snapshot"_s, path }), qPrintable(m_stderr));
        QCOMPARE(RawHttpClient::request(m_port, "GET", "/api/v1/snapshot").body, documentA);

        QVERIFY(writeFile(path, documentB));
        QTRY_COMPARE_WITH_TIMEOUT(RawHttpClient::request(m_port, "GET", "/api/v1/snapshot").body, documentB,
                                  10'000);

        // A broken save is reported with the decoder's words and the good version stays.
        QVERIFY(writeFile(path, brokenDocument));
        const QString complaint = decoderMessage(SnapshotJson::decode, brokenDocument);
        QTRY_VERIFY2_WITH_TIMEOUT(m_stderr.contains(complaint), qPrintable(m_stderr), 10'000);
        QCOMPARE(RawHttpClient::request(m_port, "GET", "/api/v1/snapshot").body, documentB);

        // An editor that saves by renaming a new file over the old one.
        const QString replacement = tempFile(u"live.json.new"_s, documentC);
        QVERIFY(::rename(QFile::encodeName(replacement).constData(), QFile::encodeName(path).constData())
                == 0);
        QTRY_COMPARE_WITH_TIMEOUT(RawHttpClient::request(m_port, "GET", "/api/v1/snapshot").body, documentC,
                                  10'000);
    }

    // Started with a low soft limit on descriptors, the server raises it to the hard one.
    void raisesTheDescriptorLimit()
    {
        rlimit limit {};
        QVERIFY(::getrlimit(RLIMIT_NOFILE, &limit) == 0);
        if (limit.rlim_max <= 256)
            QSKIP("The hard limit on descriptors leaves no room to start lower.");
        QVERIFY2(startServer({ u"--snapshot"_s, examplesDir + u"/snapshot.json"_s },
                             [] {
                                 rlimit low {};
                                 ::getrlimit(RLIMIT_NOFILE, &low);
                                 low.rlim_cur = 256;
                                 ::setrlimit(RLIMIT_NOFILE, &low);
                             }),
                 qPrintable(m_stderr));
        QFile limits(u"/proc/%1/limits"_s.arg(m_server->processId()));
        QVERIFY(limits.open(QIODevice::ReadOnly));
        const QString text = QString::fromLatin1(limits.readAll());
        static const QRegularExpression openFiles(u"Max open files\\s+(\\S+)\\s+(\\S+)"_s);
        const auto match = openFiles.match(text);
        QVERIFY2(match.hasMatch(), qPrintable(text));
        QCOMPARE(match.captured(1), match.captured(2));
    }

    void servesAFolderWithoutAFeed_data()
    {
        QTest::addColumn<int>("fileCount");
        QTest::addColumn<QStringList>("bound");
        QTest::addColumn<QString>("headline");
        QTest::addColumn<int>("listed");

        QTest::newRow("two files") << 2 << QStringList {} << u"2 files in %1"_s << 2;
        QTest::newRow("250 files under a bound of 200")
            << 250 << QStringList { u"--max-listed-files"_s, u"200"_s }
            << u"250 files in %1; the newest 200 listed"_s << 200;
        QTest::newRow("250 files under the default bound")
            << 250 << QStringList {} << u"250 files in %1"_s << 250;
    }

    void servesAFolderWithoutAFeed()
    {
        QFETCH(int, fileCount);
        QFETCH(QStringList, bound);
        QFETCH(QString, headline);
        QFETCH(int, listed);

        QTemporaryDir folder;
        QVERIFY(QDir(folder.path()).mkpath(u"Documents"_s));
        // 1,200 bytes each: the Storage figure is theirs, whatever else lies on the disk.
        for (int i = 0; i < fileCount; ++i)
            QVERIFY(writeFile(folder.filePath(u"Documents/file %1.txt"_s.arg(i)), QByteArray(1200, 'x')));
        QVERIFY2(startServer(QStringList { u"--root"_s, folder.path() } + bound), qPrintable(m_stderr));

        const RawHttpReply reply = RawHttpClient::request(m_port, "GET", "/api/v1/snapshot");
        QCOMPARE(reply.status, 200);
        const AppSnapshot snapshot = SnapshotJson::decode(reply.body);
        QCOMPARE(snapshot.headline, headline.arg(QFileInfo(folder.path()).fileName()));
        QCOMPARE(AppSection(AppSection::files).items(snapshot).size(), listed);
        const auto storage = std::find_if(snapshot.metrics.begin(), snapshot.metrics.end(),
                                          [](const Metric &metric) { return metric.id == u"storage"_s; });
        QVERIFY(storage != snapshot.metrics.end());
        const qint64 bytes = qint64(fileCount) * 1200;
        QCOMPARE(storage->value,
                 bytes < 10'000 ? u"%1 KB"_s.arg(double(bytes) / 1000, 0, 'f', 1)
                                : u"%1 KB"_s.arg(bytes / 1000));
        QVERIFY2(storage->detail.value_or(QString()).endsWith(u" free"_s),
                 qPrintable(storage->detail.value_or(QString())));

        // A German browser's preferences: the labels in German, the rows as they are.
        const RawHttpReply german = RawHttpClient::request(m_port, "GET", "/api/v1/snapshot",
                                                           "Accept-Language: de-DE,de;q=0.9,en;q=0.5\r\n");
        QCOMPARE(german.status, 200);
        const AppSnapshot inGerman = SnapshotJson::decode(german.body);
        QVERIFY2(inGerman.headline.startsWith(u"%1 Dateien in "_s.arg(fileCount)),
                 qPrintable(inGerman.headline));
        QCOMPARE(inGerman.metrics.first().label, u"Dateien"_s);
        QCOMPARE(inGerman.items, snapshot.items);
        QCOMPARE(RawHttpClient::request(m_port, "GET", "/apps/ostrel/appcast.json").status, 404);
    }

    void listenAddresses_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode"); // -1: starts
        QTest::addColumn<QString>("said"); // in the output; empty: no warning

        const QString all = u"0.0.0.0:0"_s;
        QTest::newRow("loopback") << QStringList { u"--listen"_s, u"127.0.0.1:0"_s } << -1 << QString();
        QTest::newRow("localhost") << QStringList { u"--listen"_s, u"localhost:0"_s } << -1 << QString();
        QTest::newRow("every interface") << QStringList { u"--listen"_s, all } << 2
                                         << u"can be reached from other machines: serve it with"_s;
        QTest::newRow("every interface, insecure")
            << QStringList { u"--listen"_s, all, u"--insecure-listen"_s } << -1 << u"WARNING"_s;
        QTest::newRow("loopback without a token")
            << QStringList { u"--listen"_s, u"127.0.0.1:0"_s, u"--no-token"_s } << -1
            << u"WARNING: --no-token: every user of this machine can read the listing"_s;
        QTest::newRow("every interface without a token")
            << QStringList { u"--listen"_s, all, u"--insecure-listen"_s, u"--no-token"_s } << 2
            << u"--no-token is only for a loopback address"_s;
        QTest::newRow("a certificate without its key")
            << QStringList { u"--listen"_s, all, u"--tls-cert"_s, u"/nonexistent"_s } << 2
            << u"--tls-cert and --tls-key go together"_s;
    }

    // Where the server may listen, and with what it warns.
    void listenAddresses()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, said);

        m_withToken = true;
        arguments << u"--snapshot"_s << examplesDir + u"/snapshot.json"_s;
        if (exitCode >= 0) {
            QString output;
            QString errors;
            QCOMPARE(runToEnd(arguments, &output, &errors), exitCode);
            QVERIFY2(errors.contains(said), qPrintable(errors));
            return;
        }
        QVERIFY2(startServer(arguments), qPrintable(m_stderr));
        QCOMPARE(m_stderr.contains(u"WARNING"_s), !said.isEmpty());
        QVERIFY2(m_stderr.contains(said), qPrintable(m_stderr));
    }

    // The first start makes a token only its owner can read, says where it is and never
    // what; the snapshot then wants it, and later starts reuse it.
    void accessToken()
    {
        m_withToken = true;
        QDir(configHome()).removeRecursively();
        QVERIFY2(startServer({ u"--snapshot"_s, examplesDir + u"/snapshot.json"_s }), qPrintable(m_stderr));
        QFile file(tokenPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray token = file.readAll().trimmed();
        QCOMPARE(token.size(), 43); // 32 bytes, base64url
        const auto modeOf = [](const QString &path) {
            struct stat status
            {
            };
            return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 07777)
                                                                             : -1;
        };
        QCOMPARE(modeOf(tokenPath()), 0600);
        QCOMPARE(modeOf(configHome() + u"/ostrel"_s), 0700);
        QVERIFY2(m_stderr.contains(tokenPath()), qPrintable(m_stderr));

        const RawHttpReply refused = RawHttpClient::request(m_port, "GET", "/api/v1/snapshot");
        QCOMPARE(refused.status, 401);
        QCOMPARE(refused.header("WWW-Authenticate"), "Bearer");
        const RawHttpReply served = RawHttpClient::request(m_port, "GET", "/api/v1/snapshot",
                                                           "Authorization: Bearer " + token + "\r\n");
        QCOMPARE(served.status, 200);
        QTRY_VERIFY(m_stderr.contains(u" 200 "_s));
        QVERIFY(!m_stderr.contains(QString::fromLatin1(token.left(8))));

        cleanup();
        m_withToken = true;
        QVERIFY2(startServer({ u"--snapshot"_s, examplesDir + u"/snapshot.json"_s }), qPrintable(m_stderr));
        QCOMPARE(RawHttpClient::request(m_port, "GET", "/api/v1/snapshot",
                                        "Authorization: Bearer " + token + "\r\n")
                     .status,
                 200);
    }

    void privateFilesRefused_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("said");

        QTest::newRow("token file") << u"--token-file"_s << u"the access token file"_s;
        QTest::newRow("TLS key") << u"--tls-key"_s << u"the TLS key"_s;
    }

    // A secret others may read is no secret: the server does not start with it.
    void privateFilesRefused()
    {
        QFETCH(QString, option);
        QFETCH(QString, said);

        const QString path = tempFile(u"shared-secret"_s, "a-secret\n");
        QVERIFY(QFile::setPermissions(
            path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
        QStringList arguments { u"--snapshot"_s, examplesDir + u"/snapshot.json"_s, option, path };
        if (option == u"--tls-key"_s)
            arguments << u"--tls-cert"_s << path << u"--no-token"_s;
        QString output;
        QString errors;
        QCOMPARE(runToEnd(arguments << u"--listen"_s << u"127.0.0.1:0"_s, &output, &errors), 1);
        QVERIFY2(errors.contains(said + u' ' + path + u" can be read by other users (mode 0604)"_s),
                 qPrintable(errors));
        QVERIFY(!errors.contains(u"a-secret"_s));
    }

    // Another user of this machine, without the owner's token, gets 401; the owner 200.
    void otherUserCannotRead()
    {
        if (::geteuid() != 0)
            QSKIP("needs root, to ask as the user nobody through runuser");
        if (QStandardPaths::findExecutable(u"runuser"_s).isEmpty()
            || QStandardPaths::findExecutable(u"curl"_s).isEmpty())
            QSKIP("needs runuser and curl");
        m_withToken = true;
        QVERIFY2(startServer({ u"--snapshot"_s, examplesDir + u"/snapshot.json"_s }), qPrintable(m_stderr));
        const QString url = u"http://127.0.0.1:%1/api/v1/snapshot"_s.arg(m_port);
        const auto asNobody = [&](const QStringList &curlArguments) {
            QProcess process;
            process.start(u"runuser"_s,
                          QStringList { u"-u"_s, u"nobody"_s, u"--"_s, u"curl"_s, u"-s"_s, u"-o"_s,
                                        u"/dev/null"_s, u"-w"_s, u"%{http_code}"_s }
                              + curlArguments);
            process.waitForFinished(20'000);
            return QString::fromUtf8(process.readAllStandardOutput());
        };
        QCOMPARE(asNobody({ url }), u"401"_s);
        QCOMPARE(asNobody({ u"-H"_s, u"Authorization: Bearer wrong"_s, url }), u"401"_s);
        // Nor can that user read the token where it is kept.
        QProcess cat;
        cat.start(u"runuser"_s, { u"-u"_s, u"nobody"_s, u"--"_s, u"cat"_s, tokenPath() });
        QVERIFY(cat.waitForFinished(20'000));
        QVERIFY(cat.exitCode() != 0);
        QFile file(tokenPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(RawHttpClient::request(m_port, "GET", "/api/v1/snapshot",
                                        "Authorization: Bearer " + file.readAll().trimmed() + "\r\n")
                     .status,
                 200);
    }

    void settingsFile_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("expected"); // what the options came to
        QTest::addColumn<QString>("refusal"); // instead; FILE stands for the file's path

        const QString home = QDir::homePath();
        const QStringList none;
        QTest::newRow("keys, comments and blank lines")
            << QByteArray("# what I serve\n\nroot=/srv/files\n  listen = 127.0.0.1:9000  \n"
                          "#listen=127.0.0.1:9999\nrequest-timeout=2.5\nmax-listed-files=500\n")
            << 0644 << none
            << QStringList { u"root=/srv/files"_s, u"listen=127.0.0.1:9000"_s, u"request-timeout=2500ms"_s,
                             u"max-listed-files=500"_s }
            << QString();
        QTest::newRow("switches and a path below home")
            << QByteArray("snapshot=~/snapshot.json\nno-token=true\ninsecure-listen=false\n") << 0600 << none
            << QStringList { u"snapshot=%1/snapshot.json"_s.arg(home), u"listen=127.0.0.1:8084"_s,
                             u"no-token"_s }
            << QString();
        QTest::newRow("a repeatable key")
            << QByteArray("s3=https://s3.example/\ns3-bucket=photos\ns3-bucket=music\n") << 0644 << none
            << QStringList { u"s3=https://s3.example/"_s, u"s3-bucket=photos,music"_s,
                             u"listen=127.0.0.1:8084"_s }
            << QString();
        QTest::newRow("the command line wins over a key")
            << QByteArray("root=/srv/files\nlisten=127.0.0.1:9000\ntoken-file=/srv/token\n") << 0644
            << QStringList { u"--listen"_s, u"[::1]:9001"_s, u"--no-token"_s }
            << QStringList { u"root=/srv/files"_s, u"listen=[::1]:9001"_s, u"no-token"_s } << QString();
        QTest::newRow("a source on the command line replaces the file's and its companions")
            << QByteArray(
                   "webdav=https://dav.example/me/\nwebdav-user=me\nmax-listed-files=9\nrequest-timeout=3\n")
            << 0644 << QStringList { u"--root"_s, u"/data"_s }
            << QStringList { u"root=/data"_s, u"listen=127.0.0.1:8084"_s, u"request-timeout=3000ms"_s }
            << QString();
        QTest::newRow("--config names another file")
            << QByteArray("root=/srv/other\n") << 0644 << QStringList { u"--config"_s, u"FILE"_s }
            << QStringList { u"root=/srv/other"_s, u"listen=127.0.0.1:8084"_s } << QString();

        QTest::newRow("unknown key") << QByteArray("root=/srv\nverbose=true\n") << 0644 << none << none
                                     << u"FILE:2: unknown key \"verbose\""_s;
        QTest::newRow("not a key=value line") << QByteArray("# a comment\nroot /srv\n") << 0644 << none
                                              << none << u"FILE:2: \"root /srv\" is not a key=value line"_s;
        QTest::newRow("a bad number")
            << QByteArray("root=/srv\n\nrequest-timeout=soon\n") << 0644 << none << none
            << u"FILE:3: request-timeout wants a number of seconds, not \"soon\""_s;
        QTest::newRow("a bad address") << QByteArray("root=/srv\nlisten=example.org:80\n") << 0644 << none
                                       << none << u"FILE:2: listen wants an IP address and a port"_s;
        QTest::newRow("a switch that is neither true nor false")
            << QByteArray("root=/srv\nno-token=1\n") << 0644 << none << none
            << u"FILE:2: no-token is a switch: write no-token=true or no-token=false, not \"1\""_s;
        QTest::newRow("a relative path") << QByteArray("root=Documents\n") << 0644 << none << none
                                         << u"FILE:1: root wants an absolute path or one starting with ~/"_s;
        QTest::newRow("a key given twice") << QByteArray("root=/a\n\nroot=/b\n") << 0644 << none << none
                                           << u"FILE:3: root is already given on line 1"_s;
        QTest::newRow("a WebDAV option without WebDAV")
            << QByteArray("root=/srv\nwebdav-user=me\n") << 0644 << none << none
            << u"FILE:2: webdav-user goes with --webdav."_s;
        QTest::newRow("a password") << QByteArray("webdav=https://dav.example/\nwebdav-password=hunter2\n")
                                    << 0600 << none << none
                                    << u"FILE:2: webdav-password would keep a secret in this file"_s;
        QTest::newRow("a rule broken by the file and the line together")
            << QByteArray("root=/srv\nlisten=0.0.0.0:8084\n") << 0644 << none << none
            << u"0.0.0.0:8084 can be reached from other machines: serve it with --tls-cert and --tls-key, or "
               u"give --insecure-listen to send the token and the listing in clear text. (with the settings "
               u"in FILE)"_s;
        QTest::newRow("a bad value on the command line is named as an option")
            << QByteArray("root=/srv\nrequest-timeout=3\n") << 0644
            << QStringList { u"--request-timeout"_s, u"0"_s } << none
            << u"--request-timeout wants a number of seconds, not \"0\"."_s;
        QTest::newRow("a file others may change")
            << QByteArray("root=/srv\n") << 0666 << none << none
            << u"the settings file FILE can be changed by other users (mode 0666)"_s;
        QTest::newRow("--config naming a missing file")
            << QByteArray("root=/srv\n") << 0644 << QStringList { u"--config"_s, u"FILE.missing"_s } << none
            << u"cannot read the settings file FILE.missing"_s;
    }

    // The settings file gives what the command line does not; what it cannot be used for
    // is refused with the file and the line.
    void settingsFile()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, mode);
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, expected);
        QFETCH(QString, refusal);

        const QString path = m_dir.filePath(u"settings.conf"_s);
        QVERIFY(writeFile(path, file));
        QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0);
        // With --config the default file is one that does not exist.
        const QString defaultFile
            = arguments.contains(u"--config"_s) ? m_dir.filePath(u"absent.conf"_s) : path;
        arguments.replaceInStrings(u"FILE"_s, path);
        QString error;
        const auto options
            = ServerOptions::parse(QStringList { u"ostrel-server"_s } + arguments, &error, defaultFile);
        if (refusal.isEmpty()) {
            QVERIFY2(options, qPrintable(error));
            QCOMPARE(summary(*options), expected);
            QCOMPARE(options->configFile, path);
        } else {
            QVERIFY(!options);
            QVERIFY2(error.contains(QString(refusal).replace(u"FILE"_s, path)), qPrintable(error));
            QVERIFY2(!error.contains(u"hunter2"_s), qPrintable(error));
        }
    }

    // The real server with nothing on its command line serves what its settings file
    // names, and one wrong line keeps it from starting.
    void startsFromTheSettingsFile()
    {
        QTemporaryDir folder;
        QVERIFY(writeFile(folder.filePath(u"a.txt"_s), "a"));
        QVERIFY(QDir().mkpath(configHome() + u"/ostrel"_s));
        const QString settings = configHome() + u"/ostrel/server.conf"_s;
        QVERIFY(writeFile(settings,
                          "# served by the user unit\nroot=" + QFile::encodeName(folder.path())
                              + "\nrequest-timeout=5\n"));
        QVERIFY2(startServer({}), qPrintable(m_stderr));
        QVERIFY2(m_stderr.contains(u"read the settings in %1"_s.arg(settings)), qPrintable(m_stderr));
        const RawHttpReply reply = RawHttpClient::request(m_port, "GET", "/api/v1/snapshot");
        QCOMPARE(reply.status, 200);
        QCOMPARE(SnapshotJson::decode(reply.body).headline,
                 u"1 file in %1"_s.arg(QFileInfo(folder.path()).fileName()));
        cleanup();

        QVERIFY(writeFile(settings, "root=" + QFile::encodeName(folder.path()) + "\nport=9000\n"));
        QString output;
        QString errors;
        QCOMPARE(runToEnd({}, &output, &errors), 2);
        QVERIFY2(errors.contains(settings + u":2: unknown key \"port\""_s), qPrintable(errors));
    }

    void tellsTheServiceManagerWhenReady_data()
    {
        QTest::addColumn<bool>("webdav"); // else a folder

        QTest::newRow("a folder") << false;
        QTest::newRow("a WebDAV collection, after its first walk") << true;
    }

    // With NOTIFY_SOCKET set, as a Type=notify unit has it, READY=1 comes once the port
    // answers with the snapshot, and STOPPING=1 when the server is told to stop.
    void tellsTheServiceManagerWhenReady()
    {
        QFETCH(bool, webdav);

        NotifySocket notify(m_dir.filePath(u"notify"_s));
        QVERIFY(notify.isBound());
        m_extraEnvironment.insert(u"NOTIFY_SOCKET"_s, m_dir.filePath(u"notify"_s));
        QTemporaryDir folder;
        QVERIFY(writeFile(folder.filePath(u"a.txt"_s), "a"));
        // The WebDAV server holds its first answer for a while: the walk is then surely
        // still running when the port is asked below.
        TestHttpServer dav;
        ScriptedResponse listing;
        listing.status = 207;
        listing.headers = { { "Content-Type", "application/xml; charset=utf-8" } };
        listing.body = R"(<d:multistatus xmlns:d="DAV:"><d:response><d:href>/dav/</d:href><d:propstat>)"
                       R"(<d:prop><d:resourcetype><d:collection/></d:resourcetype></d:prop></d:propstat>)"
                       R"(</d:response><d:response><d:href>/dav/a.txt</d:href><d:propstat><d:prop>)"
                       R"(<d:getcontentlength>3</d:getcontentlength></d:prop></d:propstat></d:response>)"
                       R"(</d:multistatus>)";
        listing.delayBeforeHeaders = std::chrono::seconds(4);
        dav.setRoute("/dav/", listing);
        QSignalSpy davRequests(&dav, &TestHttpServer::requestReceived);

        QVERIFY2(startServer(webdav ? QStringList { u"--webdav"_s, dav.url(u"/dav/"_s).toString() }
                                    : QStringList { u"--root"_s, folder.path() }),
                 qPrintable(m_stderr));
        if (webdav) {
            QTRY_VERIFY_WITH_TIMEOUT(!davRequests.isEmpty(), 10'000);
            QVERIFY2(!notify.received("READY=1"), notify.messages().join('|').constData());
            QCOMPARE(RawHttpClient::request(m_port, "GET", "/api/v1/snapshot").status, 503);
            QVERIFY2(notify.received("STATUS=serving the WebDAV collection "
                                     + dav.url(u"/dav/"_s).toString().toUtf8() + " on http://127.0.0.1:"
                                     + QByteArray::number(m_port) + "; the first walk is running"),
                     notify.messages().join('|').constData());
        }
        QTRY_VERIFY_WITH_TIMEOUT(notify.received("READY=1"), 20'000);
        // Asked once, right after READY=1: no retry, no wait.
        const RawHttpReply reply = RawHttpClient::request(m_port, "GET", "/api/v1/snapshot");
        QCOMPARE(reply.status, 200);
        QVERIFY2(SnapshotJson::decode(reply.body).headline.startsWith(u"1 file in "_s),
                 reply.body.constData());
        QVERIFY(!notify.received("STOPPING=1"));

        m_server->terminate();
        QVERIFY(m_server->waitForFinished(10'000));
        QCOMPARE(m_server->exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_server->exitCode(), 0);
        QVERIFY2(notify.received("STOPPING=1"), notify.messages().join('|').constData());
        const QList<QByteArray> messages = notify.messages();
        QCOMPARE(
            std::count_if(messages.begin(), messages.end(),
                          [](const QByteArray &message) { return message.split('\n').contains("READY=1"); }),
            1);
    }

    // https with a certificate made here: a client that trusts it gets the snapshot; plain
    // http to that port gets nothing.
    void tls()
    {
        if (QStandardPaths::findExecutable(u"openssl"_s).isEmpty()
            || QStandardPaths::findExecutable(u"curl"_s).isEmpty())
            QSKIP("needs openssl and curl");
        const QString certificate = m_dir.filePath(u"server.pem"_s);
        const QString key = m_dir.filePath(u"server.key"_s);
        QProcess openssl;
        openssl.start(u"openssl"_s,
                      { u"req"_s, u"-x509"_s, u"-newkey"_s, u"rsa:2048"_s, u"-nodes"_s, u"-days"_s, u"1"_s,
                        u"-subj"_s, u"/CN=127.0.0.1"_s, u"-addext"_s, u"subjectAltName=IP:127.0.0.1"_s,
                        u"-keyout"_s, key, u"-out"_s, certificate });
        QVERIFY(openssl.waitForFinished(60'000));
        QCOMPARE(openssl.exitCode(), 0);
        QVERIFY(QFile::setPermissions(key, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QVERIFY2(startServer({ u"--snapshot"_s, examplesDir + u"/snapshot.json"_s, u"--tls-cert"_s,
                               certificate, u"--tls-key"_s, key }),
                 qPrintable(m_stderr));
        QVERIFY2(m_stderr.contains(u"on https://127.0.0.1:"_s), qPrintable(m_stderr));
        QProcess curl;
        curl.start(
            u"curl"_s,
            { u"-s"_s, u"--cacert"_s, certificate, u"https://127.0.0.1:%1/api/v1/snapshot"_s.arg(m_port) });
        QVERIFY(curl.waitForFinished(20'000));
        QCOMPARE(curl.exitCode(), 0);
        QFile example(examplesDir + u"/snapshot.json"_s);
        QVERIFY(example.open(QIODevice::ReadOnly));
        QCOMPARE(curl.readAllStandardOutput(), example.readAll());

        const RawHttpReply plain = RawHttpClient::request(m_port, "GET", "/api/v1/snapshot");
        QCOMPARE(plain.status, 0);
    }
};

QTEST_GUILESS_MAIN(tst_ServerCommandLine)
#include "tst_servercommandline.moc"
