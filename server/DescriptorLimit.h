#pragma once

// The process's limit on open file descriptors: every connection holds one.
namespace DescriptorLimit {

// Raises the soft limit to the hard one (the usual soft limit of 1,024 is far below what
// a server may hold at once). Returns the soft limit in force afterwards (LONG_MAX when
// there is none), or -1 when it cannot be read.
long raiseToHard();

} // namespace DescriptorLimit
