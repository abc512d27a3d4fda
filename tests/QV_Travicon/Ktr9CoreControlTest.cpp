// The control window with a KTR-9A/9B device: a held jog button runs the simulator's axis and its
// release stops it, position runs end where the pulse scale puts them, refused moves and speeds put
// nothing on the wire and say why, a device the plug-in gave no write operation sends nothing, and
// the set-up window of both models as screenshots.
#include <QComboBox>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "ClsMotionManager.h"
#include "Ktr9Fixture.h"
#include "MainHost.h"

namespace {

// The commands that are not status queries, in order.
std::vector<std::string> Sent(TKtr9Road& road) {
    road.Log();
    std::vector<std::string> out;
    for (const std::string& c : road.Commands())
        if (c != "STA")
            out.push_back(c);
    return out;
}

// The simulator's clock is moved on by hand, so the run and the stop do not depend on how fast the
// test itself executes.
TEST(Ktr9CoreControl, AHeldJogRunsTheAxisAndItsReleaseStopsIt) {
    Ktr9CoreFixture f("KTR-9A");
    ASSERT_TRUE(f.road->Ready());
    ASSERT_TRUE(f.road->Run(100));
    TKtr9Sim& sim = *f.road->Sim;
    f.form.edtMaxSpeed->setText("1000");
    QTest::mousePress(f.form.btnJogCW, Qt::LeftButton);
    ASSERT_TRUE(f.road->WaitHeard("JOG X"));
    EXPECT_EQ(Sent(*f.road), (std::vector<std::string>{"SPD 1000", "SPD 1000,", "JOG X"}));
    // Two readings are needed: the first, above 0, shows that the axis left its start, and the
    // second, greater still, that it keeps going while the button is held.
    sim.Control().Clock(200);
    const int first = sim.Axis("X")["pos"].toInt();
    sim.Control().Clock(300);
    EXPECT_GT(sim.Axis("X")["pos"].toInt(), first);
    EXPECT_GT(first, 0);
    QTest::mouseRelease(f.form.btnJogCW, Qt::LeftButton);
    ASSERT_TRUE(f.road->WaitHeard("STO X"));
    // Gives the axis time to come to rest after the stop before the flag is read; the later pair
    // of equal positions confirms it.
    sim.Control().Clock(3000);
    EXPECT_FALSE(sim.Axis("X")["moving"].toBool());
    const int rest = sim.Axis("X")["pos"].toInt();
    sim.Control().Clock(500);
    EXPECT_EQ(sim.Axis("X")["pos"].toInt(), rest) << "at rest";
}

// The pulses sent are position * numerator / denominator, so 3 at 1000 / 1 becomes 3000. The moves
// are absolute, which lets each run start wherever the one before ended, and a changed scale row
// counts from the next run on.
TEST(Ktr9CoreControl, PositionRunsEndWhereThePulseScalePutsThem) {
    Ktr9CoreFixture f("KTR-9A");
    ASSERT_TRUE(f.road->Ready());
    ASSERT_TRUE(f.road->Run(100));
    TKtr9Sim& sim = *f.road->Sim;
    f.form.edtMaxSpeed->setText("2000");
    f.form.cbbPosMode->setCurrentIndex(1); // absolute
    struct TRun {
        const char* Numerator;
        const char* Denominator;
        const char* Position;
        const char* Wire;
        int Pulses;
    };
    const TRun runs[] = {
        {"1", "1", "1200", "PAB 1200,0", 1200},
        {"1000", "1", "3", "PAB 3000,0", 3000},
        {"1", "1000", "1200", "PAB 1,0", 1}, // rounded, not the integer quotient 0
        {"3", "2", "-5", "PAB -8,0", -8},    // -7.5 away from 0
    };
    for (const TRun& r : runs) {
        f.road->SetRow(35, r.Numerator);
        f.road->SetRow(36, r.Denominator);
        f.form.edtPos->setText(r.Position);
        f.form.btnPosRun->click();
        // The wait has to come before the check for standstill, as the axis is also at rest until
        // the command arrives.
        ASSERT_TRUE(f.road->WaitHeard(r.Wire)) << r.Wire;
        // Each try advances the simulated clock by another 500 until the axis stops, so no travel
        // time has to be worked out for the distance.
        EXPECT_TRUE(WaitUntil([&] {
            sim.Control().Clock(500);
            return !sim.Axis("X")["moving"].toBool();
        }));
        EXPECT_EQ(sim.Axis("X")["pos"].toInt(), r.Pulses) << r.Wire;
    }
}

// Each case starts from sound settings, adds one fault, triggers a move and expects both a message
// naming the fault and silence on the wire.
TEST(Ktr9CoreControl, RefusedMovesAndSpeedsSendNothingAndSayWhy) {
    Ktr9CoreFixture f("KTR-9B");
    ASSERT_TRUE(f.road->Ready());
    ASSERT_TRUE(f.road->Run(100));
    f.form.edtMaxSpeed->setText("500");
    f.form.cbbPosMode->setCurrentIndex(1);
    // Set brings in the fault, Act starts the move or jog, and Says is a part of the message
    // expected.
    struct TCase {
        const char* What;
        std::function<void()> Set;
        std::function<void()> Act;
        const char* Says;
    };
    // r and v are captured by value because they are gone once this helper returns; f outlives all
    // the cases.
    const auto row = [&](int r, const char* v) { return [&f, r, v] { f.road->SetRow(r, v); }; };
    const auto pos = [&](const char* text) {
        return [&f, text] {
            f.form.edtPos->setText(text);
            f.form.btnPosRun->click();
        };
    };
    // The RPM mode is what brings the step angle and the multipliers into the speed, so a zero in
    // them can only show here. The axis decides which are used: the Y multiplier needs XY.
    const auto rpm = [&](int axis) {
        return [&f, axis] {
            f.form.cbbAxis->setCurrentIndex(axis);
            f.Device().m_SpeedPPS = false;
            f.form.edtMaxSpeed->setText("100");
            f.form.btnContCW->click();
        };
    };
    // The range case sends 1000 * 10000 = 10000000 pulses, above the 8388607 that 24 signed bits
    // can hold.
    const TCase cases[] = {
        {"no whole number", [] {}, pos("12.5"), "is no whole number"},
        {"zero denominator", row(36, "0"), pos("10"), "pulse scale of X"},
        {"no numerator", row(35 + 47, "abc"), pos("10"), "pulse scale of Y"},
        {"beyond 24 bits", row(35, "10000"), pos("1000"), "outside -8388608 to 8388607"},
        {"zero step angle", row(103, "0"), rpm(0), "step angle"},
        {"zero Y multiplier", row(18 + 47, "0"), rpm(2), "speed multiplier of Y"},
    };
    for (const TCase& c : cases) {
        // Sound scale and speed items, then the one fault of the case.
        for (const auto& [r, v] : std::vector<std::pair<int, const char*>>{{35, "1"},
                                                                           {36, "1"},
                                                                           {35 + 47, "1"},
                                                                           {36 + 47, "1"},
                                                                           {103, "1.8"},
                                                                           {18, "1"},
                                                                           {18 + 47, "1"}})
            f.road->SetRow(r, v);
        // XY makes a position run need the scale of Y too, without which the bad numerator of Y
        // would go unnoticed. Pulse speeds keep the step angle out of the position cases.
        f.form.cbbAxis->setCurrentIndex(2);
        f.Device().m_SpeedPPS = true;
        c.Set();
        auto message = std::make_shared<std::string>();
        // Must be in place before Act, since the refusal puts its message up from there.
        Ktr9CoreFixture::AnswerNextMessage(message);
        c.Act();
        EXPECT_TRUE(WaitUntil([&] { return !message->empty(); })) << c.What;
        EXPECT_NE(message->find(c.Says), std::string::npos) << c.What << ": " << *message;
        // Nothing of the case went out: the next command heard is the marker.
        f.Device().m_SpeedPPS = true;
        // The marker's text depends on the selected axis, and the comparison below expects the one
        // for X.
        f.form.cbbAxis->setCurrentIndex(0);
        f.road->Heard.clear();
        f.Device().RPosClear();
        ASSERT_TRUE(f.road->WaitHeard("CLR X"));
        EXPECT_EQ(Sent(*f.road), std::vector<std::string>{"CLR X"}) << c.What;
    }
}

// The device is made without the fixture, so it has no node and no link. The two calls without a
// result only have to return; the others must report failure, and the step write must also leave
// its reason in LastRefusal.
TEST(Ktr9CoreControl, ADeviceWithoutAWriteOperationSendsNothing) {
    THostApp app;
    TMotionManager manager;
    std::unique_ptr<TMotionBase> created = TMotionManager::CreateDevice(mdKTR9);
    // Only a view of the device: created keeps the ownership and has to outlive it.
    auto* device = dynamic_cast<TVX_DeviceKTR_9*>(created.get());
    ASSERT_TRUE(device);
    device->BindWriteCallback(); // no node: nothing to bind
    EXPECT_FALSE(device->SendCommand("STO X\r", {}, 0, true));
    device->SetEmgStop();
    device->RPosClear();
    TVX_DeviceKTR_9::TProgData row;
    EXPECT_FALSE(device->WriteProgData_X(0, &row));
    EXPECT_NE(device->LastRefusal().find("no write operation"), std::string::npos);
}

class Ktr9CoreControlShot : public ::testing::TestWithParam<const char*> {};

// Checks the form as it is once the device is ready, without starting the read cycle.
TEST_P(Ktr9CoreControlShot, TheWindowIsSetUpForTheModel) {
    const std::string model = GetParam();
    Ktr9CoreFixture f(model);
    ASSERT_TRUE(f.road->Ready());
    TfrmControl& form = f.form;
    EXPECT_FALSE(form.cbbAxisInpo->isVisible());
    ASSERT_EQ(form.cbbAxis->count(), 3);
    EXPECT_EQ(form.cbbAxis->itemText(2), "XY");
    // Four numbered entries come first and the general text 64 last, which is also the one
    // selected. The other three boxes hold that text alone.
    ASSERT_EQ(form.cbbMaxSpeed->count(), 5);
    EXPECT_EQ(form.cbbMaxSpeed->currentIndex(), 4);
    EXPECT_EQ(form.cbbMaxSpeed->itemText(4).toStdString(), f.road->Texts[64]);
    EXPECT_EQ(form.cbbMaxSpeed->itemText(0).toStdString(), f.road->Texts[246] + "1");
    for (QComboBox* box : {form.cbbStartSpeed, form.cbbAccelTime, form.cbbDecelTime}) {
        ASSERT_EQ(box->count(), 1);
        EXPECT_EQ(box->itemText(0).toStdString(), f.road->Texts[64]);
    }
    // The same limit that turns an entry of 8001 into 8000.
    EXPECT_EQ(form.edtAccelTime->MaxValue(), 8000);
    // Compares two conditions: the panel must be empty for the KTR-9A and must hold text for the
    // KTR-9B.
    EXPECT_EQ(form.pnlCurrPos->text().isEmpty(), model == "KTR-9A");
    EXPECT_FALSE(form.btnEMGStop->isEnabled());
    // The qualified name calls the show of QWidget itself, whatever the form may declare under
    // that name.
    form.QWidget::show();
    form.cbbAxis->setCurrentIndex(model == "KTR-9B" ? 2 : 0);
    SaveMainShot(form, "ktr9_control-set-up-" + model.substr(4) + ".png");
}

INSTANTIATE_TEST_SUITE_P(Ktr9CoreModels, Ktr9CoreControlShot, ::testing::Values("KTR-9A", "KTR-9B"),
                         [](const auto& info) { return std::string(info.param).substr(4); });

} // namespace
