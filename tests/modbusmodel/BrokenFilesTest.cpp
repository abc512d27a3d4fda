/*
 * Loads deliberately damaged device files and checks how far each one gets. A table pairs every
 * file with a piece of the expected error, and one loop loads them in turn and inspects the single
 * model that results. A separate test covers deep nesting, which is no error at all.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"

// Each broken file either fails as a whole, or loads with its one model refused and empty.
TEST(BrokenFiles, ClearErrorAndNothingHalfRead) {
    // To add a case, put the file in the broken folder and give a fragment of its message.
    // Fragments such as "Model/S/D\": attribute" include the end of the element path, so they also
    // check where the error was found.
    const struct {
        const char* File;
        const char* Error; // nullptr: the file itself does not load
    } cases[] = {
        {"not_wellformed.dev", nullptr},
        {"truncated.dev", nullptr},
        {"no_root.dev", nullptr},
        {"binary.dev", nullptr},
        {"empty_file.dev", nullptr},
        {"missing_version_pair.dev", "attribute \"SWVer3\" is missing"},
        {"huge_num.dev", "attribute \"SWVer2\" is missing"},
        {"lua_support_missing.dev", "attribute \"Support_WriteItems\" is missing"},
        {"lua_support_not_bool.dev", "attribute \"Support_ReadItems\": \"yes\" is not a valid boolean"},
        {"usergroup_no_num.dev", "attribute \"num\" is missing"},
        {"usergroup_entry_no_value.dev", "UserGroup/E\": attribute \"Value\" is missing"},
        {"mask_entry_no_fullname.dev", "attribute \"FullName\" is missing"},
        {"mask_entry_no_addr.dev", "attribute \"Addr\" is missing"},
        {"model_no_name.dev", "Model/S\": attribute \"Name\" is missing"},
        {"modelall_no_type.dev", "ModelAll/S\": attribute \"Type\" is missing"},
        {"detail_no_mode.dev", "Model/S/D\": attribute \"Mode\" is missing"},
        {"act_no_index.dev", "S/D/A\": attribute \"Index\" is missing"},
        {"iolist_outside.dev", "I/O index 1 is outside the 1 parameters"},
        {"list_data_not_int.dev", "\"one\" of Data is not a valid integer"},
        {"owner_data_empty.dev", "\"\" of Data is not a valid integer"},
        {"action_prop_not_int.dev", "Action/R\": attribute \"Prop\": \"x\" is not a valid integer"},
        {"action_missing_attr.dev", "attribute \"RWMode\" is missing"},
        {"multi_missing_condition.dev", "attribute \"Condition\" is missing"},
        {"multi_target_outside.dev", "multi-action target 7 is outside the 1 parameters read so far"},
        {"filelink_folder.dev", "LUA FileLink \"../../etc/passwd\" is not a plain file name"},
        {"filelink_missing.dev", "script file not found: "},
        {"dllunitfile_folder.dev", "DLLUnitFile \"..\\tools\\Other.dll\" is not a plain file name"},
        {"executepath_folder.dev", "ExecutePath \"/usr/bin/xterm\" is not a plain file name"},
        {"format_text.dev", "\"%d%s\" of Data is not a valid integer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        auto dev = LoadDevice(Fixture(std::string("broken/") + c.File));
        // Here the loader returns null, so there is no model to look at and the loop moves on.
        if (!c.Error) {
            EXPECT_FALSE(dev);
            continue;
        }
        // A failed ASSERT leaves the whole test, so the files after this one are not tried.
        ASSERT_TRUE(dev);
        ASSERT_EQ(dev->Models.count, 1);
        const TDeviceBase& m = *dev->Models[0];
        // Only a part has to match, since the message may carry more text around it.
        EXPECT_NE(m.GetLoadError().find(c.Error), std::string::npos) << m.GetLoadError();
        // A refused model must hold nothing read before the error, neither parameters, rows and
        // versions nor a script name.
        EXPECT_EQ(m.Params.count, 0);
        EXPECT_EQ(m.PropRows.count, 0);
        EXPECT_EQ(m.Versions.count, 0);
        EXPECT_EQ(m.LuaFile, "");
    }
}

TEST(BrokenFiles, DeepNestingIsJustAnEmptyModel) {
    auto dev = LoadDevice(Fixture("broken/deep_nesting.dev"));
    ASSERT_TRUE(dev);
    ASSERT_EQ(dev->Models.count, 1);
    EXPECT_EQ(dev->Models[0]->GetLoadError(), "");
    // Unlike a refused model, which has no rows, this one keeps its 8 property rows and an empty
    // error.
    EXPECT_EQ(dev->Models[0]->PropRows.count, 8);
}
