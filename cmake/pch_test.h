// Precompiled header of the test binaries.
#pragma once
#include "pch_core.h"
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
