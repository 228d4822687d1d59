#pragma once

// The paths an Ostrel server answers below its base address. The app asks for them and
// the server routes them, so both take them from here.
namespace ServerPaths {

inline constexpr char snapshot[] = "/api/v1/snapshot";
inline constexpr char updateFeed[] = "/apps/ostrel/appcast.json";

} // namespace ServerPaths
