#pragma once

#include <simdjson.h>

#include <utility>

// The decoder works with exceptions: a failed simdjson result becomes a
// simdjson_error, which the reader turns into a DecodingError with its message.
template <typename T> T check(simdjson::simdjson_result<T> &&result)
{
    if (result.error() != simdjson::SUCCESS)
        throw simdjson::simdjson_error(result.error());
    return std::move(result).value_unsafe();
}
