#pragma once

#include <simdjson.h>

#include <utility>

// The decoder works with exceptions: a failed simdjson result becomes a
// simdjson_error, which the reader turns into a DecodingError with its message. A result
// is a value and an error code, taken by value like simdjson's own API hands them out.
template <typename T> T check(simdjson::simdjson_result<T> result)
{
    if (result.error() != simdjson::SUCCESS)
        throw simdjson::simdjson_error(result.error());
    return std::move(result).value_unsafe();
}

// The same, checking a result where it lies and handing out its value without a copy. On a
// hot path the copies cost more than the read itself: the compiler writes a value's parts
// one by one and reads them back whole, which stalls the processor on every field.
template <typename T> T &checkInPlace(simdjson::simdjson_result<T> &result)
{
    if (result.error() != simdjson::SUCCESS)
        throw simdjson::simdjson_error(result.error());
    return const_cast<T &>(std::as_const(result).value_unsafe());
}
