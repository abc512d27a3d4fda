// The unit's auto-reset event.
#pragma once
#include "QVAutoEvent.h"

using TUnitEvent = TAutoEvent;
