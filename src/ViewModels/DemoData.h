#pragma once

#include "Models/AppSnapshot.h"

// The sample snapshot shown while the backend cannot be used.
namespace DemoData {

const AppSnapshot &snapshot();

} // namespace DemoData
