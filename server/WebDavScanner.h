#pragma once

#include "FolderScanner.h"
#include "WebDavScan.h"
#include "WebDavSettings.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <memory>

class QAuthenticator;
class QNetworkAccessManager;
class QNetworkReply;

// Walks a WebDAV collection with PROPFIND, one level (Depth: 1) per request, a few requests
// at once, and adds up what it finds exactly as the folder walk does. It is a NetworkWalk
// (WalkThread.h), as the S3 walk is: a state machine driven by its thread's event loop;
// start() sends the first requests and finished() follows once the walk has completed or
// failed; nothing in it waits.
//
// What a walk survives, as the folder walk does: a subcollection that answers 403 or 404, or
// that keeps failing with a server error or a dropped connection after one retry, is counted
// as skipped; entries whose hrefs lie outside the collection are left out; a collection that
// lists exactly what a collection above it lists (a link loop on a server that follows links)
// is not walked again. Bounds on depth, entries, requests and the queue of collections still
// to list end the walk early with the part that was listed. Each of these says so in one note
// per walk. The walk fails when the top collection cannot be listed, a login is refused
// anywhere, an answer is unusable, or the walk or one answer takes longer than allowed.
class WebDavScanner : public QObject
{
    Q_OBJECT

public:
    // Without a `network` the scanner makes its own, on the thread it is started on.
    WebDavScanner(WebDavSettings settings, const QDateTime &now, QNetworkAccessManager *network = nullptr,
                  int listLimit = FolderScanner::defaultListLimit, QObject *parent = nullptr);
    ~WebDavScanner() override;

    // The walk stops with a failure soon after `flag` becomes true; checked from this thread.
    void setCancelFlag(const std::atomic_bool *flag);

    void start();
    // Fails the walk now, if it is still running.
    void cancel();

    bool isFinished() const;
    // Why the walk failed; empty when it completed.
    QString error() const;
    // What a completed walk found.
    WebDavScan result() const;

    // Runs one walk on a thread of its own, whose event loop is the walk's, and returns when
    // it is done. Throws LocalizedError when the walk fails.
    static WebDavScan scan(const WebDavSettings &settings, const QDateTime &now,
                           int listLimit = FolderScanner::defaultListLimit,
                           const std::atomic_bool *cancel = nullptr);

Q_SIGNALS:
    void finished();

private:
    struct State;
    struct Pending;

    void pump();
    void send(Pending collection);
    void fail(const QString &reason);
    void complete();
    void replyFinished(QNetworkReply *reply);
    void handle(QNetworkReply *reply, Pending &collection);
    bool retryOrSkip(Pending &collection, const QString &why);
    void authenticate(QNetworkReply *reply, QAuthenticator *authenticator);
    void checkDeadlines();

    std::unique_ptr<State> d;
};
