/*
 * Holds a test in a nested event loop until its task calls finish() or the limit passes, and turns
 * a thrown exception into text.
 */
#include "AsyncTest.h"

#include <QEventLoop>
#include <QTimer>

void AsyncTest::detail::Completion::finish()
{
    m_done = true;
    if (m_loop)
        m_loop->quit();
}

bool AsyncTest::detail::Completion::wait(std::chrono::milliseconds limit)
{
    if (m_done)
        return true;
    QEventLoop loop;
    QTimer::singleShot(limit, &loop, &QEventLoop::quit);
    m_loop = &loop;
    loop.exec();
    // The loop lives on this stack frame, and a task left running may still call finish() later.
    m_loop = nullptr;
    return m_done;
}

QString AsyncTest::detail::describe(const std::exception_ptr &exception)
{
    try {
        std::rethrow_exception(exception);
    } catch (const LocalizedError &error) {
        return error.localizedDescription();
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("an exception that is not a std::exception");
    }
}
