#pragma once

#include <array>

// The square pixel sizes the symbols are drawn at ahead of time: what the screens ask
// for at scale factors 1 and 2 (a sidebar row 18, the toolbar 24, a feed row 14, ...).
namespace SymbolMaskSides {

inline constexpr std::array<int, 10> all { 10, 14, 16, 18, 20, 24, 28, 32, 36, 48 };

} // namespace SymbolMaskSides
