// The project state holder: one a process, holding what the project commands write.
#include <gtest/gtest.h>

#include "ClsPrjWatchdog.h"

// Follows one holder through a project's life: fresh at zero, then written directly and through
// SetOpened, which sets state 3 and the path together. The first Free drops whatever an earlier
// test left, so the zero below holds in any test order.
TEST(PrjWatchdog, OneHolderAProcessKeepsTheStatesWritten) {
    TPrjWatchdog::Free();
    TPrjWatchdog* watchdog = TPrjWatchdog::Instance();
    ASSERT_NE(watchdog, nullptr);
    EXPECT_EQ(TPrjWatchdog::Instance(), watchdog) << "made on first use only";
    EXPECT_EQ(watchdog->State, 0);
    watchdog->State = TPrjWatchdog::psNew;
    EXPECT_EQ(TPrjWatchdog::Instance()->State, 2);
    watchdog->SetOpened("Plants/Line A.qvp");
    EXPECT_EQ(watchdog->State, 3);
    EXPECT_EQ(watchdog->ProjectPath, "Plants/Line A.qvp");
    for (const int32_t state : {4, 5, 6, 7, 8}) {
        watchdog->State = state;
        EXPECT_EQ(TPrjWatchdog::Instance()->State, state);
    }
    EXPECT_EQ(watchdog->ProjectPath, "Plants/Line A.qvp") << "only an open changes the path";
    // The local pointer is not used after this call; the state is read through Instance again.
    TPrjWatchdog::Free();
    EXPECT_EQ(TPrjWatchdog::Instance()->State, 0) << "a new holder after the main window freed the last";
    TPrjWatchdog::Free();
}
