#pragma once
// The headless backend's services: no window (tests inject messages and key states), the scripted
// display and device of HeadlessGpu, a mixer pulled by the manual clock, media checked instead of
// decoded, and every call recorded for the tests to read.
#include "platform/backend/Backend.h"

namespace platform::headless {

BackendServices& headlessServices();

} // namespace platform::headless
