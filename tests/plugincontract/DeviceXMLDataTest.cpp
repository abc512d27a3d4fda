// The host's reading of device definition headers (.dev, .udv) and the fixed-field text writer.
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

#include "_HPinDevice.h"

namespace {
std::string Fixture(const char* name) {
    // The macro must expand to a string literal, since it is joined to "/Device/" at compile time.
    return std::string(QV_TEST_DATA_DIR "/Device/") + name;
}

std::vector<int> Kinds(const TDeviceXMLData& header) {
    // Copies the list into a vector, so that one comparison covers both length and order and a
    // failure prints all entries.
    return std::vector<int>(header.Supported.begin(), header.Supported.end());
}
} // namespace

TEST(DeviceXMLData, ReadsTheFirstVersionOfADefinition) {
    TDeviceXMLData header;
    ASSERT_TRUE(header.Load(Fixture("Versioned.dev")));
    EXPECT_EQ(header.File, Fixture("Versioned.dev"));
    EXPECT_EQ(header.Descript, "Temperature controller");
    EXPECT_EQ(header.CreateDate, "2009.03.10");
    EXPECT_EQ(header.FileCreation, "opKinara");
    EXPECT_EQ(header.ModifyDate, "2012.05.01");
    EXPECT_EQ(header.Modify, "Kim");
    EXPECT_EQ(header.Revision, "3");
    EXPECT_EQ(header.Vendor, "Acme"); // not the second version's
    EXPECT_EQ(header.ProductName, "TC-400");
    EXPECT_EQ(header.MajorRev, "1");
    EXPECT_EQ(header.MinorRev, "2");
    EXPECT_EQ(header.MaxAddress, 247);
    EXPECT_EQ(header.MaxDevice, 32);
    EXPECT_EQ(header.VirtualDevice, 1);
    EXPECT_EQ(header.SelfRegister, 0);
    EXPECT_EQ(header.IsDevXML, 1);
    EXPECT_EQ(header.OnlyDev, 0); // "x1" is no number
    EXPECT_EQ(header.PreDef, "TC");
    EXPECT_EQ(header.ManualModelCheck, 1);
    // A negative start address is kept as it stands, neither clamped to 0 nor replaced by a
    // default.
    EXPECT_EQ(header.StartAddress, -5);
    EXPECT_EQ(header.AutoUnit, 1);
    // Kept as the number 2, so this field is not reduced to 0 or 1.
    EXPECT_EQ(header.AutoLoading, 2);
    EXPECT_EQ(header.DLLUnit, 1);
    EXPECT_EQ(header.DLLUnitFile, "QVnodeCell.dll");
    EXPECT_EQ(header.ICON, "Qk0eAAAAAAAAABoAAAAMAAAAAQABAAEAGAAAAP8A");
    // Each child's kinds, each run ended by -1; a piece that is no number gives -1.
    EXPECT_EQ(Kinds(header), (std::vector<int>{8, 9, -1, 13, -1, 8, -1, 9, -1, -1}));
}

TEST(DeviceXMLData, MissingElementsTakeTheirDefaults) {
    TDeviceXMLData noDevice;
    ASSERT_TRUE(noDevice.Load(Fixture("NoDevice.udv")));
    EXPECT_EQ(noDevice.Descript, "User made");
    // The two limits default to 1, unlike the other numbers, which default to 0. These defaults
    // come from Load: a header that was never filled holds 0 here.
    EXPECT_EQ(noDevice.MaxAddress, 1);
    EXPECT_EQ(noDevice.MaxDevice, 1);
    // One sum covers the nine numeric fields whose default is 0.
    EXPECT_EQ(noDevice.VirtualDevice + noDevice.SelfRegister + noDevice.IsDevXML + noDevice.OnlyDev +
                  noDevice.ManualModelCheck + noDevice.StartAddress + noDevice.AutoUnit +
                  noDevice.AutoLoading + noDevice.DLLUnit,
              0);
    EXPECT_EQ(noDevice.Supported.count, 0);

    TDeviceXMLData params; // without Version the header is Params
    ASSERT_TRUE(params.Load(Fixture("Params.udv")));
    EXPECT_EQ(params.Vendor, "Own");
    EXPECT_EQ(params.MaxAddress, 4);
    // Defaults apply field by field: MaxAddress next to it is read as 4 while this one falls back
    // to 1.
    EXPECT_EQ(params.MaxDevice, 1);
    EXPECT_EQ(params.ICON, ""); // ICON without a child

    TDeviceXMLData empty; // an empty Version leaves the header as it was made
    // Load answers true although nothing was filled in, not even File, so true alone does not tell
    // a caller that the header has content.
    ASSERT_TRUE(empty.Load(Fixture("EmptyVersion.dev")));
    EXPECT_EQ(empty.Vendor, "");
    EXPECT_EQ(empty.MaxAddress, 0);
    EXPECT_EQ(empty.File, "");
}

TEST(DeviceXMLData, AFileThatIsNotADefinitionFails) {
    TDeviceXMLData header;
    EXPECT_FALSE(header.Load(Fixture("Broken.dev")));
    EXPECT_FALSE(header.Load(Fixture("Missing.dev")));
    // After a failed Load the field still has its initial 0, not the default of 1 that a readable
    // file without the element would give.
    EXPECT_EQ(header.MaxAddress, 0);
}

TEST(DeviceXMLData, AssignCopiesFieldsAndAppendsSupportedKinds) {
    TDeviceXMLData source;
    ASSERT_TRUE(source.Load(Fixture("Versioned.dev")));
    // Never dereferenced, only compared, so any distinctive address will do.
    auto* owner = reinterpret_cast<QObject*>(0x10);
    TDeviceXMLData copy(owner);
    // Points at the copy itself, so an Assign that took over the source's Details would show.
    copy.Details = &copy;
    // An entry made before Assign shows whether the list is replaced or extended. The source
    // brings 10 entries, so the copy ends with 11 and 96 stays first.
    copy.Supported.Add(96);
    copy.Assign(source);
    EXPECT_EQ(copy.ProductName, "TC-400");
    EXPECT_EQ(copy.MaxAddress, 247);
    EXPECT_EQ(copy.DLLUnitFile, "QVnodeCell.dll");
    // Owner and Details belong to the target object and survive Assign, while the data fields are
    // overwritten.
    EXPECT_EQ(copy.Owner, owner);
    EXPECT_EQ(copy.Details, &copy);
    EXPECT_EQ(copy.Supported.count, 1 + source.Supported.count);
    EXPECT_EQ(copy.Supported[0], 96);
}

TEST(AssignCharBuf, WritesAFixedFieldOnlyWhenTheTextDiffers) {
    char field[256];
    // Filled with a visible character, so a terminator that is not written cannot pass for one by
    // luck.
    std::memset(field, 'z', sizeof field);
    EXPECT_EQ(AssignCharBuf(field, sizeof field, "RS-232"), 1);
    EXPECT_STREQ(field, "RS-232");
    // The text takes only 6 characters, yet the last byte is cleared too; before the call it held
    // 'z'.
    EXPECT_EQ(field[255], '\0');
    field[200] = 'q'; // behind the terminator: an unchanged text leaves the buffer as it is
    EXPECT_EQ(AssignCharBuf(field, sizeof field, "RS-232"), 0);
    EXPECT_EQ(field[200], 'q');

    const std::string long300(300, 'a');
    // 300 characters do not fit in 256 bytes: 255 are kept and the last byte is the terminator.
    // The result is still 1, so cutting is not reported.
    EXPECT_EQ(AssignCharBuf(field, sizeof field, long300), 1);
    EXPECT_EQ(std::strlen(field), 255u);
    EXPECT_EQ(field[255], '\0');
}
