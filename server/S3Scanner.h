#pragma once

#include "FolderScanner.h"
#include "S3Scan.h"
#include "S3Settings.h"

#include <QDateTime>
#include <QObject>

#include <atomic>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

// Walks S3 buckets with ListObjectsV2, 1,000 keys a page, following the continuation token,
// and adds up what it finds exactly as the folder walk does: each bucket is a top-level
// folder and each key's '/'-separated parts its folders. Keys that end in '/' are folder
// markers, not files. A bucket is shared when its policy status (or, where the gateway has
// none, its ACL) says anyone may read it: one request per bucket for its owner; a key that
// may not read those asks for the bucket's listing unsigned, as anyone could. Where the key
// may read its user's figures from the gateway's admin API, the quota comes from there.
//
// It is a NetworkWalk (WalkThread.h), as the WebDAV walk is: a state machine driven by its
// thread's event loop; start() sends the first requests and finished() follows once the walk
// has completed or failed; nothing in it waits. The walk fails, in one plain line that never
// holds the secret, when the gateway cannot be reached, refuses the signature, the key or the
// clock, a bucket does not exist or may not be listed, an answer is unusable or too large, or
// the walk takes longer than allowed.
class S3Scanner : public QObject
{
    Q_OBJECT

public:
    // Without a `network` the scanner makes its own, on the thread it is started on.
    S3Scanner(S3Settings settings, const QDateTime &now, QNetworkAccessManager *network = nullptr,
              int listLimit = FolderScanner::defaultListLimit, QObject *parent = nullptr);
    ~S3Scanner() override;

    // The walk stops with a failure soon after `flag` becomes true; checked from this thread.
    void setCancelFlag(const std::atomic_bool *flag);

    void start();
    // Fails the walk now, if it is still running.
    void cancel();

    bool isFinished() const;
    // Why the walk failed; empty when it completed.
    QString error() const;
    // What a completed walk found.
    S3Scan result() const;

    // Runs one walk on a thread of its own, whose event loop is the walk's, and returns when
    // it is done. Throws LocalizedError when the walk fails.
    static S3Scan scan(const S3Settings &settings, const QDateTime &now,
                       int listLimit = FolderScanner::defaultListLimit,
                       const std::atomic_bool *cancel = nullptr);

Q_SIGNALS:
    void finished();

private:
    struct State;
    struct Bucket;
    struct Answer;
    using Handler = void (S3Scanner::*)(int bucket, const Answer &answer);

    void send(int bucket, const QByteArray &subresource,
              const QList<std::pair<QByteArray, QByteArray>> &query, Handler handler, bool anonymous = false);
    void replyFinished(QNetworkReply *reply);
    void pump();
    void fail(const QString &reason);
    void complete();
    void checkDeadlines();

    void bucketsListed(int bucket, const Answer &answer);
    void usageRead(int bucket, const Answer &answer);
    void policyStatusRead(int bucket, const Answer &answer);
    void aclRead(int bucket, const Answer &answer);
    void anonymousListRead(int bucket, const Answer &answer);
    void pageListed(int bucket, const Answer &answer);
    void listNextPage(int bucket);
    QString refusal(int bucket, const Answer &answer, const QString &what) const;

    std::unique_ptr<State> d;
};
