#include "WalkThread.h"

#include <malloc.h>

WalkThread::WalkThread(std::function<void(WalkThread &)> body)
    : m_body(std::move(body))
{ }

void WalkThread::run()
{
    m_body(*this);
}

void WalkThread::releaseFreedMemory()
{
    // A walk's answers and queue come and go in large blocks; hand them back to the system
    // rather than keep them until the next walk.
    ::malloc_trim(0);
}
