/*
 * Checks the row lists of a loaded device model and the hand-over of its script to an editor
 * library. SetPropSelect copies PropRows into WorkRows, and group deletion, owner selection and
 * renaming then act on those copies. Script tests first settle which text a model holds, linked or
 * embedded, and then watch what EditLuaScript passes on. That call depends on process-wide state:
 * a library has to be bound by LoadScriptEditorDll beforehand and is released again at the end.
 */
#include <dlfcn.h>

#include <gtest/gtest.h>

#include "ClsPropValue.h"
#include "UnitSupport.h"

TEST(ModelRows, WorkingRowsAreFreshCopies) {
    auto dev = LoadDevice(ShippedDevice("SampleController.dev"));
    ASSERT_TRUE(dev);
    TDeviceBase& m = *dev->Models[0];
    EXPECT_TRUE(m.SetPropSelect());
    ASSERT_EQ(m.WorkRows.count, m.PropRows.count);
    // Row 11 is parameter 3, since the eight unit rows come first (8 + 3).
    const TPropValue* first = m.WorkRows[11];
    EXPECT_NE(first, m.PropRows[11]);
    EXPECT_STREQ(first->Name, "Input Type");
    ASSERT_TRUE(first->List);
    EXPECT_NE(first->List, m.PropRows[11]->List) << "the copy owns its choices";
    EXPECT_TRUE(m.SetPropSelect()) << "a second call rebuilds the rows again";
    EXPECT_EQ(m.WorkRows.count, m.PropRows.count);

    m.DeleteLastPropGroup(); // from "Control" (row 12) to the end
    EXPECT_EQ(m.WorkRows.count, 12);
    // With "Control" gone, the last category row is "Input" at row 8, so only the unit rows 0 to 7
    // remain.
    m.DeleteLastPropGroup();
    EXPECT_EQ(m.WorkRows.count, 8);
    m.DeleteLastPropGroup();
    EXPECT_EQ(m.WorkRows.count, 0) << "the unit rows end with the category row General";
}

TEST(ModelRows, OwnerSelectionAndShownPositions) {
    auto dev = LoadDevice(ShippedDevice("SampleController.dev"));
    ASSERT_TRUE(dev);
    TDeviceBase& m = *dev->Models[0];
    m.SetPropSelect();
    // The selection is read from the working row, so SetPropSelect has to run first.
    // GetOwnerListIndex takes a parameter index, not a row index, and its 0 means either the first
    // choice or no owner.
    m.WorkRows[m.RowBase + 1]->ItemIndex = 1; // Channel: CH2
    EXPECT_EQ(m.GetOwnerListIndex(2), 1);
    EXPECT_EQ(m.GetOwnerListIndex(3), 1);
    EXPECT_EQ(m.GetOwnerListIndex(5), 0) << "not a list-group member";
    EXPECT_EQ(m.GetOwnerListIndex(99), 0);
    // The argument here is a row index. Parameter 2 fills shown positions 0 and 1, one for each
    // channel, so parameter 3 starts at 2.
    EXPECT_EQ(m.IndexOfParam(m.RowBase + 2), 0);
    EXPECT_EQ(m.IndexOfParam(m.RowBase + 3), 2);
    EXPECT_EQ(m.IndexOfParam(m.RowBase + 0), -1) << "a heading is not shown";
}

TEST(ModelRows, LanguageRenamesTheUnitRows) {
    auto dev = LoadDevice(ShippedDevice("SampleController.dev"));
    ASSERT_TRUE(dev);
    TDeviceBase& m = *dev->Models[0];
    TTList<std::string> texts;
    // Texts 33 to 40 name the eight unit rows, so 41 entries are the fewest that reach row 7.
    for (int i = 0; i < 41; ++i)
        texts.Add("T" + std::to_string(i));
    m.SetLocalLanguage(&texts);
    EXPECT_STREQ(m.PropRows[0]->Name, "T33");
    EXPECT_STREQ(m.PropRows[7]->Name, "T40");
    EXPECT_STREQ(m.PropRows[8]->Name, "Input");
    EXPECT_EQ(m.WorkRows.count, 0);
    m.SetPropSelect();
    texts[33] = "Allgemein";
    m.SetLocalLanguage(&texts);
    EXPECT_STREQ(m.WorkRows[0]->Name, "Allgemein");
}

TEST(ModelRows, ScriptPresenceWithoutEditor) {
    TTraceViewer trace;
    auto dev = LoadDevice(Fixture("linkmissing_embedded.dev"));
    ASSERT_TRUE(dev);
    TDeviceBase& m = *dev->Models[0];
    ASSERT_EQ(m.GetLoadError(), "");
    EXPECT_EQ(m.ScriptKind, 2) << "the link names a missing file; the embedded text is used";
    EXPECT_EQ(m.LuaText, "print(1)");
    EXPECT_TRUE(m.HasLuaScript());
    trace.Lines();
    m.EditLuaScript();
    EXPECT_TRUE(trace.Saw("no script editor library: the script is not edited"));
    EXPECT_EQ(m.Support_ReadItems + m.Support_WriteItems + m.Support_IOsAll + m.Support_IORead +
                  m.Support_RxBuff,
              0) << "the probe finds no entry point";
}

TEST(ModelRows, ScriptGoesToTheOutsideEditor) {
    const std::string dir = QV_FAKE_DIR;
    void* incomplete = LoadScriptEditorDll(dir + "/fake_scriptpad_incomplete.so");
    EXPECT_EQ(incomplete, nullptr) << "a library without all three functions is refused";
    void* editor = LoadScriptEditorDll(dir + "/fake_scriptpad.so");
    ASSERT_NE(editor, nullptr);
    // RTLD_NOLOAD yields a handle only for a library that is already loaded, so both helper
    // functions read the instance the editor uses. The extra reference also keeps the code mapped,
    // which lets released() be called after FreeScriptEditorDll.
    void* probe = dlopen((dir + "/fake_scriptpad.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(probe, nullptr);
    const auto lastText = reinterpret_cast<const char* (*)()>(dlsym(probe, "FakeLastText"));
    const auto released = reinterpret_cast<int (*)()>(dlsym(probe, "FakeReleased"));

    auto dev = LoadDevice(ShippedDevice("SampleController.dev"));
    ASSERT_TRUE(dev);
    dev->Models[0]->EditLuaScript();
    std::string file;
    ASSERT_TRUE(TDeviceFile::ReadWholeFile(ShippedDevice("SampleController.lua"), file));
    EXPECT_EQ(lastText(), file) << "the linked file's content";
    dev->Models[2]->EditLuaScript();
    EXPECT_EQ(lastText(), dev->Models[2]->LuaText) << "the embedded text";

    auto missing = LoadDevice(Fixture("linkmissing_embedded.dev"));
    ASSERT_TRUE(missing);
    missing->Models[0]->EditLuaScript();
    // The fake still reports the text of the previous call, which shows that no new call arrived.
    EXPECT_EQ(lastText(), dev->Models[2]->LuaText) << "a link to a missing file hands nothing over";

    FreeScriptEditorDll(editor);
    EXPECT_EQ(editor, nullptr);
    EXPECT_EQ(released(), 1);
    dev->Models[0]->EditLuaScript(); // unbound: nothing happens
    dlclose(probe);
}
