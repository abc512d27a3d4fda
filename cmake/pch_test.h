// Precompiled header of the test binaries.
#pragma once
#include "pch_core.h"
#include <gtest/gtest.h>
#include <gmock/gmock.h>
