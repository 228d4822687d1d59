#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

// A real WebDAV server serving a folder on an ephemeral loopback port, with one user:
// `rclone serve webdav`, Apache httpd with mod_dav, or nginx with its DAV modules, the last
// two run in the foreground from a temporary configuration. Started by root, none of them
// may read what file modes forbid, as a server's own user may not.
class WebDavTestServer
{
public:
    enum class Kind
    {
        Rclone,
        Apache,
        Nginx
    };

    // The server's program, or empty when it is not installed.
    static QString program(Kind kind);

    WebDavTestServer(Kind kind, QString folder, QString user, QString password);
    ~WebDavTestServer();
    WebDavTestServer(const WebDavTestServer &) = delete;
    WebDavTestServer &operator=(const WebDavTestServer &) = delete;

    // rclone only: serve https with this certificate and key (PEM files).
    void useTls(const QString &certificateFile, const QString &keyFile);

    // Apache only: log in with Digest (mod_auth_digest) instead of Basic.
    void useDigest();

    // rclone only: follow symbolic links (--copy-links), as nginx does of itself.
    void followLinks();

    // Starts the server and waits until it accepts connections; the reason when it cannot.
    QString start();
    // Ends the server at once, as a crash or a pulled cable would.
    void kill();
    // Kills the server as soon as its log shows `count` more PROPFIND requests: a walk
    // is then stopped in its middle, not before or after it.
    void killAfterPropfinds(int count);

    // The collection address of a folder below the served one ("" for the folder itself).
    QUrl url(const QString &relativeFolder = {}) const;
    // PROPFIND requests the server has answered so far, from its own log; with a prefix, those
    // of paths that start with it.
    int propfindCount(const QString &pathPrefix = {});
    // The paths of the PROPFIND requests the server has logged so far, in order.
    QStringList propfindPaths();
    QString log() const;

private:
    Kind m_kind;
    QString m_folder;
    QString m_user;
    QString m_password;
    QTemporaryDir m_config;
    std::unique_ptr<QProcess> m_process;
    QString m_log;
    QString m_certificateFile;
    QString m_keyFile;
    quint16 m_port = 0;
    bool m_digest = false;
    bool m_followLinks = false;
    int m_killAtPropfinds = -1;
};
