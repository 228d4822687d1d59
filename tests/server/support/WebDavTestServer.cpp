/*
 * Runs a real WebDAV server (rclone, nginx or Apache) on the loopback address over a given folder
 * and observes it through its output. start() builds the configuration and arguments, launches the
 * process and returns an empty string once the server is ready, otherwise an error text. Output
 * that has been read collects in m_log, from which PROPFIND requests are counted and listed. The
 * options for digest, links and TLS are only stored, so they must be set before start(); url()
 * needs the port that start() determines.
 */
#include "WebDavTestServer.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QString apacheModules = u"/usr/lib/apache2/modules"_s;
const QString nginxDavExt = u"/usr/lib/nginx/modules/ngx_http_dav_ext_module.so"_s;

// Port 0 lets the system choose. The probe closes on return, which frees the number for the server
// to bind; 0 comes back if listening failed.
quint16 freeLoopbackPort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// An empty result means this kind cannot run here. For nginx and Apache the DAV module must exist
// too, since the bare server would not answer PROPFIND. Their folders are named explicitly because
// /usr/sbin is often not in a user's PATH.
QString WebDavTestServer::program(Kind kind)
{
    if (kind == Kind::Rclone)
        return QStandardPaths::findExecutable(u"rclone"_s);
    if (kind == Kind::Nginx) {
        const QString nginx = QStandardPaths::findExecutable(u"nginx"_s, { u"/usr/sbin"_s, u"/usr/bin"_s });
        return QFile::exists(nginxDavExt) ? nginx : QString();
    }
    const QString apache = QStandardPaths::findExecutable(u"apache2"_s, { u"/usr/sbin"_s, u"/usr/bin"_s });
    return QFile::exists(apacheModules + u"/mod_dav_fs.so"_s) ? apache : QString();
}

WebDavTestServer::WebDavTestServer(Kind kind, QString folder, QString user, QString password)
    : m_kind(kind)
    , m_folder(std::move(folder))
    , m_user(std::move(user))
    , m_password(std::move(password))
{ }

WebDavTestServer::~WebDavTestServer()
{
    kill();
}

QString WebDavTestServer::start()
{
    const QString binary = program(m_kind);
    if (binary.isEmpty() || !m_config.isValid())
        return u"no server program or no temporary folder"_s;
    // A restart begins with an empty log, so PROPFIND counts start at zero again.
    m_log.clear();
    m_process = std::make_unique<QProcess>();
    // The servers log to stderr; merged, those lines arrive through readAll() and trigger
    // readyReadStandardOutput, on which killAfterPropfinds() relies.
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    QStringList arguments;
    if (m_kind == Kind::Rclone) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Points rclone at the temporary folder, so the user's own rclone settings do not
        // influence the run.
        environment.insert(u"RCLONE_CONFIG"_s, m_config.filePath(u"rclone.conf"_s));
        m_process->setProcessEnvironment(environment);
        // -v logs every request, which propfindCount() reads.
        arguments = { u"serve"_s, u"webdav"_s, u"--addr"_s, u"127.0.0.1:0"_s, u"--user"_s,
                      m_user,     u"--pass"_s, m_password,  u"-v"_s,          m_folder };
        if (!m_certificateFile.isEmpty())
            arguments << u"--cert"_s << m_certificateFile << u"--key"_s << m_keyFile;
        if (m_followLinks)
            arguments << u"--copy-links"_s;
        // rclone keeps the user that starts it. As root it would read every folder whatever
        // its mode; without the two capabilities that pass file modes by, root reads only what
        // the modes let the owner read, and the tests' own files stay readable.
        const QString setpriv = QStandardPaths::findExecutable(u"setpriv"_s);
        if (::geteuid() == 0) {
            if (setpriv.isEmpty())
                return u"setpriv is not installed, to start rclone without root's power over file modes"_s;
            // When root executes a program, it regains capabilities from the inheritable and
            // bounding sets, so both must lose these two. The real binary becomes an argument
            // here, and setpriv is the program started below.
            const QString dropped = u"-dac_override,-dac_read_search"_s;
            arguments
                = QStringList { u"--bounding-set="_s + dropped, u"--inh-caps="_s + dropped, u"--"_s, binary }
                + arguments;
        }
    } else if (m_kind == Kind::Nginx) {
        // The port goes into the configuration file, so it has to be known before the start,
        // unlike rclone's.
        m_port = freeLoopbackPort();
        const QByteArray dir = m_config.path().toUtf8();
        const QByteArray users = m_user.toUtf8() + ":{SHA}"
            + QCryptographicHash::hash(m_password.toUtf8(), QCryptographicHash::Sha1).toBase64() + "\n";
        // "daemon off" keeps the master as the direct child. If it detached, the started process
        // would exit and the wait loop below would report that the server ended.
        QByteArray config = "load_module " + nginxDavExt.toUtf8()
            + ";\ndaemon off;\n"
              "worker_processes 1;\npid "
            + dir
            + "/nginx.pid;\nerror_log stderr notice;\n"
              "events { worker_connections 64; }\nhttp {\n  log_format request '$request $status';\n"
              "  access_log /dev/stderr request;\n";
        // As root, the worker serves as www-data, as a packaged nginx does; it reads the users file
        // at every request.
        if (::geteuid() == 0) {
            // The temporary folder is created for its owner alone, so www-data could not reach the
            // users file without the wider mode.
            config.prepend("user www-data;\n");
            ::chmod(QFile::encodeName(m_config.path()).constData(), 0755);
            ::chmod(QFile::encodeName(m_folder).constData(), 0755);
        }
        // nginx creates these folders at startup even if they stay unused, and its built-in
        // locations are usually not writable for an ordinary user.
        for (const char *temp : { "client_body", "proxy", "fastcgi", "uwsgi", "scgi" })
            config += "  " + QByteArray(temp) + "_temp_path " + dir + "/" + temp + ";\n";
        // The built-in DAV methods do not include PROPFIND; the extension module loaded above adds
        // it.
        config += "  server {\n    listen 127.0.0.1:" + QByteArray::number(m_port)
            + ";\n    location / {\n      root " + m_folder.toUtf8()
            + ";\n      dav_methods PUT DELETE MKCOL COPY MOVE;\n      dav_ext_methods PROPFIND OPTIONS;\n"
              "      auth_basic dav;\n      auth_basic_user_file "
            + dir + "/users;\n    }\n  }\n}\n";
        if (!writeFile(m_config.filePath(u"users"_s), users)
            || !writeFile(m_config.filePath(u"nginx.conf"_s), config))
            return u"cannot write the configuration"_s;
        ::chmod(QFile::encodeName(m_config.filePath(u"users"_s)).constData(), 0644);
        // "-e stderr" covers messages from before the configuration is read, so they reach the log
        // too.
        arguments
            = { u"-p"_s, m_config.path(), u"-c"_s, m_config.filePath(u"nginx.conf"_s), u"-e"_s, u"stderr"_s };
    } else {
        m_port = freeLoopbackPort();
        // Basic: passwords stored as {SHA}, base64 of the SHA-1, which htpasswd also writes.
        // Digest: MD5 of "user:realm:password", which htdigest writes.
        const QByteArray users = m_digest ? m_user.toUtf8() + ":dav:"
                + QCryptographicHash::hash(m_user.toUtf8() + ":dav:" + m_password.toUtf8(),
                                           QCryptographicHash::Md5)
                      .toHex()
                + "\n"
                                          : m_user.toUtf8() + ":{SHA}"
                + QCryptographicHash::hash(m_password.toUtf8(), QCryptographicHash::Sha1).toBase64() + "\n";
        QByteArray config = "ServerRoot " + m_config.path().toUtf8() + "\nPidFile " + m_config.path().toUtf8()
            + "/httpd.pid\nListen 127.0.0.1:" + QByteArray::number(m_port) + "\nServerName 127.0.0.1\n";
        // Each name yields both identifiers: "dav_fs" becomes dav_fs_module, loaded from
        // mod_dav_fs.so.
        for (const char *module : { "mpm_event", "authz_core", "authn_core", "authn_file", "authz_user",
                                    "auth_basic", "auth_digest", "alias", "dav", "dav_fs" }) {
            config += "LoadModule " + QByteArray(module) + "_module " + apacheModules.toUtf8() + "/mod_"
                + module + ".so\n";
        }
        // Apache refuses to serve as root; it then drops to www-data, which must read the tree.
        if (::geteuid() == 0) {
            config += "User www-data\nGroup www-data\n";
            ::chmod(QFile::encodeName(m_config.path()).constData(), 0755);
            ::chmod(QFile::encodeName(m_folder).constData(), 0755);
        }
        // The AuthName must stay "dav": the digest hashes in the users file include that realm,
        // and a different name would make each login fail.
        config
            += "ErrorLog /dev/stderr\nLogLevel notice\nLogFormat \"%r %>s\" request\nCustomLog /dev/stderr "
               "request\nDavLockDB "
            + m_config.path().toUtf8() + "/davlock\nAlias /dav " + m_folder.toUtf8() + "\n<Directory "
            + m_folder.toUtf8() + ">\n  Dav On\n  AuthType "
            + (m_digest ? "Digest\n  AuthDigestProvider file" : "Basic") + "\n  AuthName dav\n  AuthUserFile "
            + m_config.path().toUtf8() + "/users\n  Require valid-user\n</Directory>\n";
        if (!writeFile(m_config.filePath(u"users"_s), users)
            || !writeFile(m_config.filePath(u"httpd.conf"_s), config))
            return u"cannot write the configuration"_s;
        ::chmod(QFile::encodeName(m_config.filePath(u"users"_s)).constData(), 0644);
        // "-X" keeps Apache in the foreground as a single process, so its state can be watched and
        // a plain kill ends it whole.
        arguments = { u"-X"_s, u"-f"_s, m_config.filePath(u"httpd.conf"_s) };
    }
    // Must match the condition under which the arguments were prefixed for setpriv. setpriv
    // replaces itself with rclone, so killing the process still hits the server.
    const bool rcloneAsRoot = m_kind == Kind::Rclone && ::geteuid() == 0;
    m_process->start(rcloneAsRoot ? QStandardPaths::findExecutable(u"setpriv"_s) : binary, arguments);
    if (!m_process->waitForStarted(10'000))
        return u"%1 did not start: %2"_s.arg(binary, m_process->errorString());

    // Was started with port 0, so this line is the only source of the real port; "https?" also
    // covers a start with a certificate.
    static const QRegularExpression rcloneReady(
        uR"(WebDav Server started on https?://127\.0\.0\.1:(\d+)/)"_s);
    const QDeadlineTimer deadline(20'000);
    while (!deadline.hasExpired()) {
        // A server that gives up, for example over its configuration, is reported at once with its
        // output instead of after the full 20 s.
        if (m_process->state() == QProcess::NotRunning)
            return u"the server ended: %1"_s.arg(m_log + QString::fromUtf8(m_process->readAll()));
        if (m_kind == Kind::Rclone) {
            m_process->waitForReadyRead(100);
            m_log += QString::fromUtf8(m_process->readAll());
            // Matches against the whole log, not the latest chunk, because the line may arrive in
            // pieces.
            if (const auto match = rcloneReady.match(m_log); match.hasMatch()) {
                m_port = quint16(match.captured(1).toUInt());
                return {};
            }
        } else {
            // A bare TCP connection is enough to prove readiness, and as it sends no request it
            // adds nothing to the PROPFIND count.
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, m_port);
            if (socket.waitForConnected(200))
                return {};
            m_process->waitForReadyRead(50);
            m_log += QString::fromUtf8(m_process->readAll());
        }
    }
    return u"the server did not listen within 20 s: %1"_s.arg(m_log);
}

void WebDavTestServer::useDigest()
{
    m_digest = true;
}

void WebDavTestServer::followLinks()
{
    m_followLinks = true;
}

// Only rclone is given these files; url() switches to https as soon as a certificate is set.
void WebDavTestServer::useTls(const QString &certificateFile, const QString &keyFile)
{
    m_certificateFile = certificateFile;
    m_keyFile = keyFile;
}

// Needs a started process. The count is relative: with 3 requests logged and a count of 2, the
// server is killed once the log shows 5. The connection belongs to this process object, so it must
// be set up again after another start().
void WebDavTestServer::killAfterPropfinds(int count)
{
    m_killAtPropfinds = propfindCount() + count;
    QObject::connect(m_process.get(), &QProcess::readyReadStandardOutput, m_process.get(), [this] {
        // "At least" is needed because one read can bring several log lines. The threshold drops
        // to -1 before the kill, so later output does not trigger it again.
        if (m_killAtPropfinds >= 0 && propfindCount() >= m_killAtPropfinds) {
            m_killAtPropfinds = -1;
            m_process->kill();
        }
    });
}

void WebDavTestServer::kill()
{
    if (m_process && m_process->state() != QProcess::NotRunning) {
        // nginx's workers outlive a killed master; asked to stop, the master ends them.
        if (m_kind == Kind::Nginx) {
            m_process->terminate();
            // If nginx does not stop within 10 s, control falls through to the hard kill.
            if (m_process->waitForFinished(10'000))
                return;
        }
        m_process->kill();
        m_process->waitForFinished(10'000);
    }
}

QUrl WebDavTestServer::url(const QString &relativeFolder) const
{
    // Apache serves the folder under the /dav alias, the others at the root: "a/b" gives /dav/a/b/
    // or /a/b/. The closing slash marks a folder.
    QString path = m_kind == Kind::Apache ? u"/dav/"_s : u"/"_s;
    if (!relativeFolder.isEmpty())
        path += relativeFolder + u'/';
    QUrl url;
    url.setScheme(m_certificateFile.isEmpty() ? u"http"_s : u"https"_s);
    url.setHost(u"127.0.0.1"_s);
    url.setPort(m_port);
    url.setPath(path);
    return url;
}

// Moves pending output into m_log first, then counts over the whole log. A non-empty prefix suits
// Apache and nginx, whose lines put the path after the verb; rclone logs the path before it. It is
// a text prefix: "/dav/a" also counts /dav/ab/.
int WebDavTestServer::propfindCount(const QString &pathPrefix)
{
    if (m_process)
        m_log += QString::fromUtf8(m_process->readAll());
    return int(m_log.count(u"PROPFIND "_s + pathPrefix));
}

QStringList WebDavTestServer::propfindPaths()
{
    // Called for its side effect of bringing m_log up to date; the count is not used.
    propfindCount();
    // rclone: "INFO  : /a/b/: PROPFIND from 127.0.0.1:port"; Apache and nginx: "PROPFIND /a/b/ HTTP/1.1 207".
    static const QRegularExpression request(uR"((\S+): PROPFIND from |PROPFIND (\S+) HTTP/)"_s);
    QStringList paths;
    for (auto it = request.globalMatch(m_log); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        // Just one alternative of the pattern matches per line: group 1 for rclone, group 2 for
        // the others. Paths keep log order and repeats.
        paths << (match.hasCaptured(1) ? match.captured(1) : match.captured(2));
    }
    return paths;
}

// Holds only what start() and the PROPFIND queries have read so far; output still waiting in the
// process is not fetched.
QString WebDavTestServer::log() const
{
    return m_log;
}
