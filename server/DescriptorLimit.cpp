/*
 * Asks the system for the descriptor limit and lifts the soft value to the hard one.
 */
#include "DescriptorLimit.h"

#include <climits>
#include <sys/resource.h>

namespace DescriptorLimit {

long raiseToHard()
{
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return -1;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        // If this fails, `limit` still holds the old values, and the old soft limit is returned.
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    return limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > rlim_t(LONG_MAX) ? LONG_MAX
                                                                                : long(limit.rlim_cur);
}

} // namespace DescriptorLimit
