#pragma once

#include <qcoro/qcorotask.h>

// A screen that can reload its data: the window's "Reload" action calls refresh()
// once and shows itself busy until the returned task ends.
class Refreshable
{
public:
    virtual ~Refreshable() = default;

    virtual QCoro::Task<> refresh() = 0;
};
