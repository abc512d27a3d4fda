/*
 * Passes when a value list can be built, shown and destroyed.
 */
#include <gtest/gtest.h>
#include "ClsValueList.h"
TEST(Smoke, Creates) { TClsValueList g; g.show(); }
