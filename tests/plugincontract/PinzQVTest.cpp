// The generic shell, seen through a plug-in built on it: exports, header, placement test,
// forwarding to ClsInterface and the information form.
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>

#include "TestSupport.h"

namespace {
class PinzShell : public ::testing::Test {
protected:
    // The fixture's members are constructed before SetUp runs, so anything logged while loading
    // the libraries is dropped here.
    void SetUp() override { CallLogTake(); }
    // As fixture members the libraries outlive the objects a test body creates, which need the
    // library code until they are deleted.
    TLoadedLib Probe{ProbePath()};
    TLoadedLib DevA{DoublePath("DevA")}; // kind 8, category 0
};
} // namespace

TEST_F(PinzShell, AScanObjectHasItsHeaderButNoForm) {
    ASSERT_NE(Probe.Module, nullptr);
    // The last argument, true, asks for an object without a form, as used when libraries are
    // merely scanned for their header.
    TPinPtr probe = MakePin(Probe, nullptr, ntFree, true);
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->KindID, 2);
    EXPECT_EQ(probe->Reserved, 0);
    EXPECT_EQ(std::strlen(probe->Name), 127u); // a longer name is cut
    // Only the first 13 characters are compared, since the rest of the long name is cut.
    EXPECT_EQ(std::string(probe->Name, 13), "Probe Master ");
    EXPECT_STREQ(probe->Version, "1.0.0.1");
    EXPECT_STREQ(probe->Description, "Probe Plugin Library");
    EXPECT_STREQ(probe->TypeText, "Probe Plugin Library");
    EXPECT_STREQ(probe->Date, "2016.07.15");
    EXPECT_EQ(probe->Category, 0);
    EXPECT_EQ(probe->TreeRole, 1);
    EXPECT_EQ(probe->UsePin, 1);
    EXPECT_EQ(probe->Connected, 0);
    EXPECT_EQ(probe->Parent, nullptr);
    EXPECT_FALSE(probe->HasInfoForm());
    EXPECT_EQ(probe->PropList, nullptr);
    // Without a property page the name comes from the header. With one, GetName answers its Name
    // row instead, as the next test shows.
    EXPECT_STREQ(probe->GetName(), probe->Name);
    EXPECT_EQ(probe->GetIcon(), nullptr); // no picture resource in this library
    EXPECT_EQ(probe->GetMaxChild(nullptr), 3);
    EXPECT_EQ(probe->Connect(nullptr), 0); // nothing to forward to
    Probe.Delete(nullptr);                 // ignored
}

TEST_F(PinzShell, CreatedWithAFormItHasItsInterfaceAndAnUndockedForm) {
    TPinPtr probe = MakePin(Probe, nullptr, ntFree, false);
    ASSERT_TRUE(probe->HasInfoForm());
    ASSERT_NE(probe->PropList, nullptr);
    EXPECT_EQ(probe->PropList->count, 3);
    EXPECT_STREQ(probe->GetName(), "Probe"); // the Name row of its property page
    // Until InitInformForm gives it a parent the form is a top-level window, created hidden.
    EXPECT_TRUE(probe->InfoForm->isWindow());
    EXPECT_FALSE(probe->InfoForm->isVisible());
    EXPECT_EQ(probe->InfoForm->findChild<QLineEdit*>("edtInfo2")->text(), "2016.07.15");
    EXPECT_EQ(probe->InfoForm->findChild<QLineEdit*>("edtInfo4")->text(), "Probe Plugin Library");

    QWidget dock;
    probe->InitInformForm(&dock);
    EXPECT_EQ(probe->FormParent, &dock);
    EXPECT_EQ(probe->InfoForm->parentWidget(), &dock);
    probe->ShowInformForm(true);
    EXPECT_FALSE(probe->InfoForm->isWindow());
    // Escape does nothing to a docked form.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // sendEvent delivers the key at once, so the result can be checked on the next line without
    // running the event loop.
    QApplication::sendEvent(probe->InfoForm, &escape);
    // The dock is never shown, so isVisible would be false in either case. isHidden tells whether
    // the form itself was hidden.
    EXPECT_FALSE(probe->InfoForm->isHidden());
    probe->ShowInformForm(false);
    EXPECT_TRUE(probe->InfoForm->isHidden());
}

TEST_F(PinzShell, ShowAboutOpensTheFormModallyAndAnswersSuccess) {
    TPinPtr probe = MakePin(Probe, nullptr, ntFree, false);
    QWidget dock;
    probe->InitInformForm(&dock);
    bool sawModal = false;
    // PropertyChange below blocks in the modal form's event loop. The timer is queued first and
    // fires inside that loop, the only place where the test can look at the open form and close
    // it.
    QTimer::singleShot(0, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        // The form was docked before, so isWindow also proves that it was taken out of the dock to
        // be shown modally.
        sawModal = modal == probe->InfoForm && modal->isWindow();
        if (modal) { // Escape closes the "About" window
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(modal, &escape);
        }
    });
    // The second argument is the row: row 2 with its button opens the form, and the call returns
    // once the form is closed. Text committed in row 1 answers crUpdate instead.
    EXPECT_EQ(probe->PropertyChange(nullptr, 2, pcValueButton, nullptr), crSuccess);
    EXPECT_TRUE(sawModal);
    EXPECT_TRUE(probe->InfoForm->isHidden());
    EXPECT_EQ(probe->InfoForm->parentWidget(), nullptr); // left undocked until the host docks it again
    EXPECT_EQ(probe->PropertyChange(nullptr, 1, pcTextCommitted, nullptr), crUpdate);
}

TEST_F(PinzShell, ForwardsToTheInterface) {
    TPinPtr probe = MakePin(Probe, nullptr, ntFree, false);
    // The interface's answer is both returned and kept in Connected, until Disconnect sets it back
    // to 0.
    EXPECT_EQ(probe->Connect(nullptr), 7);
    EXPECT_EQ(probe->Connected, 7);
    probe->Disconnect();
    EXPECT_EQ(probe->Connected, 0);
    probe->SetDynamicID(12);
    EXPECT_EQ(probe->DynamicID, 12);
    TPinDevice command(pcmAddress);
    PinzSendCommand(probe.get(), command);
    // The reply travels back inside the command, so the caller has to keep the command object
    // until the call returns.
    EXPECT_EQ(command.Value, 1);
    TPinzSendParam record;
    record.Kind = pkDeletedSource;
    probe->SendParam(&record);
    probe->SetParent(nullptr);
    // Connect leaves no entry in this log; its forwarding is seen by the result 7 above.
    // pcmAddress is logged as 20 and pkDeletedSource as 83.
    EXPECT_EQ(CallLogTake(),
              (std::vector<std::string>{"probe Disconnect", "probe SetDynamicID 12", "probe Command 20",
                                        "probe Record 83", "probe SetParent null"}));
}

TEST_F(PinzShell, PlacementTestAndChildren) {
    TPinPtr device = MakePin(DevA, nullptr, ntFree);
    // The master-like probe takes a parent of kind 0, 1 or 14 only (node type 5 always).
    EXPECT_EQ(Probe.Create(device.get(), ntDevice), nullptr);
    // For ntDevice a missing parent is refused as well, while ntFree takes both no parent and the
    // device of kind 8.
    EXPECT_EQ(Probe.Create(nullptr, ntDevice), nullptr);
    TPinPtr probe = MakePin(Probe, device.get(), ntFree);
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->Parent, device.get());
    // The test has a side effect: a refusal clears Parent and an acceptance sets it, so it is no
    // pure query on an object already in place.
    EXPECT_FALSE(probe->CheckSupportPinz(device.get(), ntDevice));
    EXPECT_EQ(probe->Parent, nullptr);
    EXPECT_TRUE(probe->CheckSupportPinz(device.get(), ntFree));
    EXPECT_EQ(probe->Parent, device.get());

    TPinPtr first = MakePin(DevA, nullptr, ntFree), second = MakePin(DevA, nullptr, ntFree);
    // The result is the child's position in the list, starting at 0.
    EXPECT_EQ(probe->SetAddChildPinz(first.get()), 0);
    EXPECT_EQ(probe->SetAddChildPinz(second.get()), 1);
    // The device was never added as a child, so removing it answers false and leaves the list
    // alone.
    EXPECT_FALSE(probe->SetDelChildPinz(device.get()));
    EXPECT_TRUE(probe->SetDelChildPinz(second.get()));
    ASSERT_EQ(probe->Children.count, 1);
    EXPECT_EQ(probe->Children[0], first.get());
}

TEST_F(PinzShell, OtherCodeTakesTheObjectsLock) {
    TPinPtr probe = MakePin(Probe, nullptr, ntFree);
    probe->SetLock();
    probe->SetLock(); // re-entrant on one thread
    // Starts as true, so the false expected below must have been written by the thread.
    bool taken = true;
    // The attempt needs another thread, because the lock is re-entrant and would be granted again
    // to this one. join comes before the result is read, so the two threads do not race on it.
    std::thread([&] { taken = probe->Lock.try_lock(); }).join();
    EXPECT_FALSE(taken);
    probe->SetUnLock();
    // Each SetLock needs its own SetUnLock; after the first one the lock is still held.
    probe->SetUnLock();
    std::thread([&] {
        // If the lock is granted, the same thread has to release it, as a mutex may be unlocked
        // only by its holder.
        taken = probe->Lock.try_lock();
        if (taken)
            probe->Lock.unlock();
    }).join();
    EXPECT_TRUE(taken);
}
