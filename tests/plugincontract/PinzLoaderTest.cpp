// The loader binds a library by path and refuses one that lacks an export.
#include <QCoreApplication>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "TestSupport.h"

TEST(PinzLoader, LoadsALibraryAndResolvesBothExports) {
    // Without a record of its own, the caller finds the entry points in the global PINZ_ slots.
    void* module = PINZ_LoadDll(DoublePath("DevA").c_str());
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(reinterpret_cast<void*>(PINZ_CreatePinzInstance), dlsym(module, "CreatePinzInstance"));
    EXPECT_EQ(reinterpret_cast<void*>(PINZ_DeletePinzInstance), dlsym(module, "DeletePinzInstance"));
    CallLogTake();
    // The arguments show up in the log: no parent as "-", ntFree as type=5 and true as noform=1.
    TPinzQV* object = PINZ_CreatePinzInstance(nullptr, nullptr, ntFree, true, nullptr);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->KindID, 8);
    // The object goes back through its own library's export, and before PINZ_FreeDll, which takes
    // the code of its destructor away.
    PINZ_DeletePinzInstance(object);
    EXPECT_EQ(CallLogTake(), (std::vector<std::string>{"DevA Create parent=- type=5 noform=1",
                                                       "DevA#0 Delete", "DevA#0 ~"}));
    PINZ_FreeDll(module);
    // PINZ_FreeDll takes the handle by reference and clears it, so the variable cannot be used to
    // free the module twice.
    EXPECT_EQ(module, nullptr);
    EXPECT_FALSE(IsLoaded(DoublePath("DevA")));
}

TEST(PinzLoader, QueuedCallsOfALibraryRunBeforeItIsUnloaded) {
    TPinzEntries entries;
    void* module = PINZ_LoadDll(ProbePath().c_str(), entries);
    ASSERT_NE(module, nullptr);
    TPinzQV* probe = entries.Create(nullptr, nullptr, ntFree, false, nullptr);
    ASSERT_NE(probe, nullptr);
    TPinDevice command(99);
    // Command 99 makes the probe post a call that is still waiting in the event queue when the
    // probe itself is deleted.
    PinzSendCommand(probe, command);
    entries.Delete(probe);
    // Emptied after the delete, so the entry found below can come only from PINZ_FreeDll. A call
    // run after the unload would jump into unmapped code.
    CallLogTake();
    PINZ_FreeDll(module);
    EXPECT_EQ(CallLogTake(), std::vector<std::string>{"probe queued call"});
    EXPECT_FALSE(IsLoaded(ProbePath()));
    QCoreApplication::processEvents(); // nothing of the library is left in the queue
}

TEST(PinzLoader, SecondLoadLeavesTheSlotsOnTheSecondLibrary) {
    TPinzEntries first;
    void* a = PINZ_LoadDll(DoublePath("DevA").c_str(), first);
    // The global slots are shared by every load without a record: whoever loaded last owns them.
    // Code that keeps several libraries open needs a TPinzEntries for each.
    void* b = PINZ_LoadDll(DoublePath("DevB").c_str());
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(reinterpret_cast<void*>(PINZ_CreatePinzInstance), dlsym(b, "CreatePinzInstance"));
    EXPECT_EQ(reinterpret_cast<void*>(PINZ_DeletePinzInstance), dlsym(b, "DeletePinzInstance"));
    // The caller's own record keeps the first library's entry points.
    EXPECT_EQ(reinterpret_cast<void*>(first.Create), dlsym(a, "CreatePinzInstance"));
    PINZ_FreeDll(a);
    PINZ_FreeDll(b);
}

TEST(PinzLoader, RefusesAndUnloadsALibraryMissingAnExport) {
    for (const char* name : {"NoCreate", "NoDelete"}) {
        SCOPED_TRACE(name);
        TPinzEntries entries;
        EXPECT_EQ(PINZ_LoadDll(DoublePath(name).c_str(), entries), nullptr);
        // Both entries must be null, also the one the library does export, so a caller never holds
        // a half-bound record or a pointer into an unloaded module.
        EXPECT_EQ(entries.Create, nullptr);
        EXPECT_EQ(entries.Delete, nullptr);
        EXPECT_FALSE(IsLoaded(DoublePath(name)));
    }
    EXPECT_EQ(PINZ_LoadDll((DoublesDir() + "Missing.so").c_str()), nullptr);
    // A null path is answered like a missing file.
    EXPECT_EQ(PINZ_LoadDll(nullptr), nullptr);
}

TEST(PinzLoader, FreeingAnEmptySlotDoesNothing) {
    void* module = nullptr;
    PINZ_FreeDll(module);
    EXPECT_EQ(module, nullptr);
}

TEST(PinzLoader, TracesTheLoaderErrorOfARefusedLibrary) {
    TTraceListener trace;
    // The listener has to be running before the load, as it must catch the message while it is
    // sent.
    ASSERT_TRUE(trace.Live());
    PINZ_LoadDll(DoublePath("NoDelete").c_str());
    EXPECT_TRUE(trace.WaitFor("Loading Fail : " + DoublePath("NoDelete")));
    PINZ_LoadDll((DoublesDir() + "Missing.so").c_str());
    // This is the system's own wording for a missing file, so the loader's error text is passed on
    // and not just the path.
    EXPECT_TRUE(trace.WaitFor("No such file or directory"));
}
