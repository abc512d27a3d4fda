// Precompiled header of the test binaries: the GUI header (most tests drive windows) and the test
// frameworks.
#pragma once
#include "pch_gui.h"
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
