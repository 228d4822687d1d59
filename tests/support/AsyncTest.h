#pragma once

#include "Models/LocalizedError.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>

QT_FORWARD_DECLARE_CLASS(QEventLoop)

// Runs a coroutine to its end from a test, on the test's own event loop, and hands back
// what it produced or threw. Unlike QCoro::waitFor it never hangs when the task throws,
// and it gives up after a time limit.
//
//     const auto outcome = AsyncTest::run(client.fetchSnapshot());
//     QVERIFY2(outcome.isValue(), qPrintable(outcome.error));
//     QCOMPARE(outcome.value->headline, u"Hi"_s);
//     const auto failure = outcome.errorAs<APIClientError>();
namespace AsyncTest {

using namespace std::chrono_literals;

template <typename T> struct Outcome
{
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    // False when the task was still running at the time limit (it is left running).
    bool finished = false;
    // Set when the task returned.
    std::optional<Value> value;
    // Set when the task threw; `error` is its localized description (or what()).
    std::exception_ptr exception;
    QString error;

    bool isValue() const { return finished && !exception; }
    bool isError() const { return finished && exception; }

    // The thrown error as E, or nothing when the task did not throw an E.
    template <typename E> std::optional<E> errorAs() const
    {
        if (!exception)
            return std::nullopt;
        try {
            std::rethrow_exception(exception);
        } catch (const E &e) {
            return e;
        } catch (...) {
            return std::nullopt;
        }
    }
};

namespace detail {

// Non-template part: the flag the task raises and the loop that waits for it.
class Completion
{
public:
    void finish();
    // Spins the event loop until finish() or the limit; true when finished.
    bool wait(std::chrono::milliseconds limit);

private:
    bool m_done = false;
    QEventLoop *m_loop = nullptr;
};

QString describe(const std::exception_ptr &exception);

template <typename T> struct State
{
    Outcome<T> outcome;
    Completion completion;
};

template <typename T> QCoro::Task<void> capture(QCoro::Task<T> task, std::shared_ptr<State<T>> state)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            state->outcome.value.emplace();
        } else {
            state->outcome.value.emplace(co_await task);
        }
    } catch (...) {
        state->outcome.exception = std::current_exception();
        state->outcome.error = describe(state->outcome.exception);
    }
    state->completion.finish();
}

} // namespace detail

// Waits at most `limit` for `task`. The limit is a safety net against a hang, not a
// measurement: keep it well above what the task should take.
template <typename T> Outcome<T> run(QCoro::Task<T> task, std::chrono::milliseconds limit = 10s)
{
    auto state = std::make_shared<detail::State<T>>();
    detail::capture(std::move(task), state);
    state->outcome.finished = state->completion.wait(limit);
    return state->outcome;
}

} // namespace AsyncTest
