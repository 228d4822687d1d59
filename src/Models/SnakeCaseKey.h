#pragma once

#include <string>
#include <string_view>

// Object keys as the decoders see them: "owner_name" reads as "ownerName". Leading and
// trailing underscores stay; a key with inner underscores is split at them (empty pieces
// dropped), the first piece is lower-cased, every later piece gets an upper-case first
// letter and lower-case rest, and the pieces are joined. A key without an inner underscore
// is left exactly as it is, so it matches a field only when spelled as the field name.
namespace SnakeCaseKey {

// Returns `key` itself when it needs no change, otherwise the converted key held in `buffer`.
// Both are UTF-8.
std::string_view convert(std::string_view key, std::string &buffer);

} // namespace SnakeCaseKey
