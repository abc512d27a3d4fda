// The region builder of the splash window's outline (declared in QVsplash.h, where the library
// exports it).
#pragma once
#include "QVsplash.h"
