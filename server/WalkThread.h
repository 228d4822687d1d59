#pragma once

#include "Models/LocalizedError.h"

#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <concepts>
#include <functional>
#include <memory>
#include <utility>

// What WalkThread drives, and so the shape the WebDAV and the S3 walk share: a state machine on
// its thread's event loop that reports its end with a signal and never waits itself.
template <typename T>
concept NetworkWalk
    = std::derived_from<T, QObject> && requires(T &walk, const T &ended, const std::atomic_bool *flag)
{
    // The walk fails soon after the flag becomes true; it is read on the walk's thread.
    walk.setCancelFlag(flag);
    // Sends the first requests; finished() follows once the walk completed or failed.
    walk.start();
    // Fails the walk now, if it is still running.
    walk.cancel();
    &T::finished;
    requires std::same_as<decltype(ended.isFinished()), bool>;
    // Why the walk failed; empty when it completed.
    requires std::same_as<decltype(ended.error()), QString>;
    // What a completed walk found.
    ended.result();
};

// A thread whose event loop is one walk's: a WebDAV or S3 walk is a state machine driven by
// its thread's events. The thread that asked for the walk only blocks until it ends; no event
// loop is nested in it, so nothing of its own is re-entered while the walk runs. It has no
// signals or slots of its own and lives on the stack of the call that waits for it, so it
// needs neither Q_OBJECT nor a parent.
class WalkThread : public QThread // clazy:exclude=missing-qobject-macro,ctor-missing-parent-argument
{
public:
    // Makes a walk with `makeWalk` on a thread of its own (whatever the walk creates belongs to
    // that thread), runs it, and returns what it found. Throws LocalizedError when it fails.
    template <NetworkWalk Walk, typename MakeWalk>
    static auto run(const MakeWalk &makeWalk, const std::atomic_bool *cancel)
    {
        decltype(std::declval<const Walk &>().result()) result {};
        QString error;
        WalkThread thread([&](WalkThread &self) {
            const std::unique_ptr<Walk> walk = makeWalk();
            walk->setCancelFlag(cancel);
            QObject::connect(walk.get(), &Walk::finished, walk.get(), [&self] { self.quit(); });
            walk->start();
            if (!walk->isFinished())
                self.exec();
            error = walk->error();
            if (error.isEmpty())
                result = walk->result();
        });
        thread.start();
        thread.wait();
        releaseFreedMemory();
        if (!error.isEmpty())
            throw LocalizedError(error);
        return result;
    }

protected:
    void run() override;

private:
    explicit WalkThread(std::function<void(WalkThread &)> body);

    static void releaseFreedMemory();

    std::function<void(WalkThread &)> m_body;
};
