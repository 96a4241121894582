#pragma once
// The screen registry lives in screens/common; the shell's code includes it from here.
#include "screens/common/page_registry.h"
