// The test driver of modal windows: a window that opens after the bound is still answered, and a
// window nobody waits for is closed after the bound while the one waited for is answered later.
#include <QDialog>

#include "../common/ModalDriver.h"

#include <gtest/gtest.h>

namespace {
int ExecNamed(const QString& name) {
    QDialog dialog;
    dialog.setObjectName(name);
    return dialog.exec();
}
} // namespace

TEST(ModalDriver, AWindowThatOpensAfterTheBoundIsStillAnswered) {
    int answered = 0;
    // A bound of 0 ms has passed at the first look.
    WhenModalNamed(
        "frmLate",
        [&](QWidget* modal) {
            ++answered;
            static_cast<QDialog*>(modal)->accept();
        },
        0);
    EXPECT_EQ(ExecNamed("frmLate"), QDialog::Accepted);
    EXPECT_EQ(answered, 1);
}

TEST(ModalDriver, AWindowNobodyWaitsForIsClosedAndTheActionKeepsWaiting) {
    int answered = 0;
    WhenModalNamed(
        "frmWanted",
        [&](QWidget* modal) {
            ++answered;
            static_cast<QDialog*>(modal)->accept();
        },
        0);
    EXPECT_EQ(ExecNamed("frmStray"), QDialog::Rejected) << "closed, so the test goes on";
    EXPECT_EQ(answered, 0);
    EXPECT_EQ(ExecNamed("frmWanted"), QDialog::Accepted);
    EXPECT_EQ(answered, 1);
}
