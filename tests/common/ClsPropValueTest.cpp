/*
 * Checks the property item TPropValue and the dispatch of its change events. The item tests cover
 * the defaults, the cutting of text to its fixed fields, deep copying, and saving and restoring.
 * The dispatch test runs a check event ahead of a handler event and counts which of them was
 * called.
 */
#include <gtest/gtest.h>

#include "ClsPropValue.h"

TEST(TPropValue, FreshItemDefaults) {
    TPropValue item;
    EXPECT_EQ(item.ItemIndex, -1);
    EXPECT_TRUE(item.Visible);
    EXPECT_FALSE(item.Greyed);
    EXPECT_FALSE(item.Bold);
    EXPECT_FALSE(item.Marker);
    EXPECT_EQ(item.MaxLength, 256);
    EXPECT_TRUE(item.Expanded);
    EXPECT_STREQ(item.Value, "");
    EXPECT_STREQ(item.SaveValue, "");
    EXPECT_EQ(item.List, nullptr);
}

TEST(TPropValue, TextFieldsAreCutAndTerminated) {
    TPropValue item;
    // Thirteen characters go in and nine stay, followed by the terminating zero.
    item.SetUnit("0123456789abc");
    EXPECT_STREQ(item.Unit, "012345678");
    item.SetValue(std::string(400, 'v'));
    EXPECT_EQ(std::strlen(item.Value), 255u);
}

TEST(TPropValue, CopyGetsItsOwnChoiceList) {
    TPropValue item;
    item.SetName("Mode");
    // List stays null until Choices() is used, which is why the bare item below clones to a null
    // List.
    item.Choices() = {"Off", "On"};
    item.ItemIndex = 1;
    std::unique_ptr<TPropValue> copy(item.Clone());
    ASSERT_NE(copy->List, nullptr);
    EXPECT_NE(copy->List, item.List);
    EXPECT_EQ(*copy->List, *item.List);
    EXPECT_EQ(copy->ShownText(), "On");
    // Changing the original after the copy shows that the two lists share no strings.
    item.Choices()[1] = "Changed";
    EXPECT_EQ(copy->ShownText(), "On");

    TPropValue bare;
    std::unique_ptr<TPropValue> bareCopy(bare.Clone());
    EXPECT_EQ(bareCopy->List, nullptr);
}

TEST(TPropValue, SaveAndRestore) {
    TPropValue item;
    item.SetValue("12");
    item.ItemIndex = 3;
    item.Save();
    item.SetValue("99");
    item.ItemIndex = -1;
    item.Restore();
    EXPECT_STREQ(item.Value, "12");
    EXPECT_EQ(item.ItemIndex, 3);
}

namespace {
struct Owner {
    TPropChangeResult answer = crSuccess;
    int calls = 0;
    static TPropChangeResult Handle(void* self, TPropValue*, int, TPropChangeType, void*) {
        auto* o = static_cast<Owner*>(self);
        ++o->calls;
        return o->answer;
    }
    // The event carries a plain pointer to this Owner, so the Owner must outlive each event made
    // from it. Two events are equal when made from the same Owner, and differ for two Owners
    // although the function is the same.
    TPropChangeEvent Event() { return {&Owner::Handle, this}; }
};
} // namespace

TEST(PropChangeDispatch, CheckVetoesBeforeHandler) {
    TPropValue item;
    Owner check, handler;
    handler.answer = crSuccessUpdate;
    EXPECT_EQ(DispatchPropChange({}, {}, &item, 0, pcTextCommitted, nullptr), crSuccess);
    EXPECT_EQ(DispatchPropChange({}, handler.Event(), &item, 0, pcTextCommitted, nullptr), crSuccessUpdate);
    EXPECT_EQ(DispatchPropChange(check.Event(), handler.Event(), &item, 0, pcTextCommitted, nullptr),
              crSuccessUpdate);
    // An answer other than success from the check comes back as crVeto and the handler is skipped:
    // its count stays at 2, from the two dispatches above.
    check.answer = crWaitIn;
    EXPECT_EQ(DispatchPropChange(check.Event(), handler.Event(), &item, 0, pcListOpening, nullptr), crVeto);
    EXPECT_EQ(handler.calls, 2);
    EXPECT_TRUE(check.Event() == check.Event());
    EXPECT_FALSE(check.Event() == handler.Event());
}

TEST(TPropValue, CutNeverSplitsACharacter) {
    TPropValue item;
    item.SetUnit("kgf/cm/h\xC2\xB2"); // 9 bytes fit: the cut would fall inside the ²
    EXPECT_STREQ(item.Unit, "kgf/cm/h");
    // 254 bytes plus a three-byte character make 257. Only 255 fit, so the whole character is
    // dropped rather than leaving its first byte behind.
    std::string value(254, 'a');
    value += "\xEA\xB0\x80"; // a Hangul syllable across the end
    item.SetValue(value);
    EXPECT_EQ(std::strlen(item.Value), 254u);
}
