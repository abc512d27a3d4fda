/*
 * Exercises the static helpers that turn the raw text of a device file into values. Integers,
 * booleans, Base64 and file names are tried with tables of accepted and refused inputs. Other
 * tests look at finding the model elements, converting a legacy code page to UTF-8, locating the
 * device folder and flattening code lists.
 */
#include <gtest/gtest.h>

#include "ClsMBParamList.h"
#include "TestSupport.h"

TEST(DeviceFile, IntegerConversionTable) {
    // Hexadecimal input is taken as a 32-bit pattern, so 0XFFFFFFFF gives -1, whereas decimal
    // input has to fit the signed range and 2147483648 is refused. A value with more than 32 bits
    // fails in either form.
    struct Case {
        const char* Text;
        bool Ok;
        int32_t Value;
    } cases[] = {
        {"12", true, 12},
        {" -7 ", true, -7},
        {"+3", true, 3},
        {"$1F", true, 31},
        {"0x1f", true, 31},
        {"0XFFFFFFFF", true, -1},
        {"2147483647", true, INT32_MAX},
        {"-2147483648", true, INT32_MIN},
        {"2147483648", false, 0},
        {"", false, 0},
        {"12a", false, 0},
        {"0x", false, 0},
        {"1 2", false, 0},
        {"-", false, 0},
        {"0x100000000", false, 0},
    };
    for (const Case& c : cases) {
        int32_t v = 0;
        EXPECT_EQ(TDeviceFile::TryInt(c.Text, v), c.Ok) << c.Text;
        // The output is compared only after a successful conversion; what a failed one leaves in
        // it is not laid down here.
        if (c.Ok) {
            EXPECT_EQ(v, c.Value) << c.Text;
        }
    }
    EXPECT_EQ(TDeviceFile::IntDef("x", 30), 30);
}

TEST(DeviceFile, BooleanTexts) {
    // Words are matched without regard to case, and a number other than zero, such as 2, counts as
    // true.
    struct Case {
        const char* Text;
        bool Ok;
        bool Value;
    } cases[] = {{"true", true, true}, {"FALSE", true, false}, {"True", true, true}, {"0", true, false},
                 {"2", true, true},    {"yes", false, false},  {"", false, false}};
    for (const Case& c : cases) {
        bool v = false;
        EXPECT_EQ(TDeviceFile::TryBool(c.Text, v), c.Ok) << c.Text;
        if (c.Ok) {
            EXPECT_EQ(v, c.Value) << c.Text;
        }
    }
}

TEST(DeviceFile, Base64DecodesOrGivesNothing) {
    std::string bytes;
    // Twelve characters form three groups of four, or nine bytes, and the single padding sign
    // takes one away, which leaves eight.
    EXPECT_TRUE(TDeviceFile::DecodeBase64("cHJpbnQoMSk=", bytes));
    EXPECT_EQ(bytes, "print(1)");
    EXPECT_TRUE(TDeviceFile::DecodeBase64("YWI=", bytes));
    EXPECT_EQ(bytes, "ab");
    // The buffer still holds "ab" when the loop starts, so the emptiness check proves that a
    // failed decode clears earlier output. The inputs cover a wrong length, too much padding and
    // foreign characters.
    for (const char* bad : {"abcdefg", "ab===", "a===", "ab!d", "YW I="}) {
        EXPECT_FALSE(TDeviceFile::DecodeBase64(bad, bytes)) << bad;
        EXPECT_TRUE(bytes.empty()) << bad;
    }
}

TEST(DeviceFile, OnlyPlainFileNames) {
    for (const char* ok : {"Sample.lua", "tool.so", "a.b.c"})
        EXPECT_TRUE(TDeviceFile::IsPlainFileName(ok)) << ok;
    // Two dots in a row are refused anywhere in the name, even in "a..b", while single dots are
    // fine.
    for (const char* bad :
         {"", "../x.lua", "sub/x.lua", "sub\\x.dll", "C:x.dll", "..", "a..b", " x.lua", "/etc/passwd"})
        EXPECT_FALSE(TDeviceFile::IsPlainFileName(bad)) << bad;
}

TEST(DeviceFile, ModelElementsOfTheThreeLayouts) {
    pugi::xml_document doc;
    TDeviceFile::Parse(ShippedDevice("SampleController.dev"), doc);
    const auto models = TDeviceFile::ModelElements(doc);
    ASSERT_EQ(models.size(), 3u);
    EXPECT_STREQ(models[0].name(), "ModelV1");
    EXPECT_STREQ(models[2].name(), "ModelV3");

    TDeviceFile::Parse(Fixture("nomodels.dev"), doc);
    EXPECT_TRUE(TDeviceFile::ModelElements(doc).empty());
    TDeviceFile::Parse(Fixture("empty.dev"), doc);
    ASSERT_EQ(TDeviceFile::ModelElements(doc).size(), 1u);
    // An empty file layout gives one null element rather than no element, so the caller still gets
    // one model to load.
    EXPECT_FALSE(TDeviceFile::ModelElements(doc)[0]);
}

TEST(DeviceFile, LegacyCodePageFileReadsAsUtf8) {
    auto dev = LoadDevice(Fixture("legacy_cp949.dev"));
    ASSERT_TRUE(dev);
    const TDeviceBase& m = *dev->Models[0];
    // The expected text is written as bytes, so the check does not depend on the source file's
    // encoding.
    EXPECT_EQ(m.DevInfo->Descript,
              "\xEC\x98\xA8\xEB\x8F\x84 \xEC\xA1\xB0\xEC\xA0\x88\xEA\xB8\xB0"); // 온도 조절기
    EXPECT_EQ(m.DevInfo->Vendor, "\xEC\x83\x98\xED\x94\x8C");                   // 샘플
    ASSERT_EQ(m.Params.count, 1);
    EXPECT_EQ(m.Params[0]->Unit, "\xE2\x84\x83"); // ℃
}

TEST(DeviceFile, DeviceFolderOfTheProgram) {
    UseProgramFolder();
    // The folder ends with a slash, so a file name can be appended directly.
    EXPECT_EQ(TDeviceFile::DeviceFolder(), std::string(QV_BIN_DIR).append("/Device/"));
}

TEST(DeviceFile, SupportedListsAreFlattened) {
    pugi::xml_document doc;
    // The third element leaves 4 and two -1, and the empty one leaves a single -1. Counting the -1
    // entries therefore does not give the number of elements.
    doc.load_string("<S><a>1;2;3</a><b>7</b><c>4;x;</c><d/></S>");
    TTList<int32_t> codes;
    TDeviceFile::ReadSupported(doc.child("S"), codes);
    const std::vector<int32_t> got(codes.begin(), codes.end());
    EXPECT_EQ(got, (std::vector<int32_t>{1, 2, 3, -1, 7, -1, 4, -1, -1, -1}));
}
