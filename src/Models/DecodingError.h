#pragma once

#include "LocalizedError.h"

// A document that does not have the shape the app expects. The description names
// where and what, e.g. "items[3].unread: expected a boolean, found a string".
class DecodingError : public LocalizedError
{
public:
    using LocalizedError::LocalizedError;
};
