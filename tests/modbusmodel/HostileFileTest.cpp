// Device files whose numbers a model must not take as they stand.
#include <gtest/gtest.h>

#include "../common/MessageLogProbe.h"
#include "TestSupport.h"

namespace {

class HostileFile : public testing::Test {
protected:
    void SetUp() override {
        UseProgramFolder();
        dev.MsgLog = &log.Sender;
        ASSERT_TRUE(dev.Load(Fixture("hostile.dev")));
        ASSERT_EQ(dev.Models.count, 1);
        m = dev.Models[0];
        ASSERT_EQ(m->GetLoadError(), "");
    }
    const TMBParamList& Named(const std::string& name) const {
        for (const TMBParamList* p : m->Params)
            if (p->Name == name)
                return *p;
        throw std::runtime_error("no parameter " + name);
    }

    TMessageLog log;
    TDeviceXML dev;
    TDeviceBase* m = nullptr;
};

// A billion decimals would make every refresh of the row print a billion digits.
TEST_F(HostileFile, DecimalsAreCutToWhatAValueCanShow) {
    EXPECT_EQ(Named("Level").Decimal, MaxDecimals);
    EXPECT_EQ(Named("Exact").Decimal, 18) << "the largest count stands as it is";
    const TMBParamList& scaled = Named("Scaled");
    ASSERT_TRUE(scaled.ValueActions && scaled.ValueActions->DecimalChange);
    EXPECT_EQ((*scaled.ValueActions->DecimalChange)[0].Decimal, MaxDecimals);
    const TMBModelInfo& info = *m->ModelInfos[0];
    EXPECT_EQ((*info.Details)[0].Actions->items[0].Values[1], MaxDecimals);

    // Each cut is told, with the file and the parameter.
    const std::string file = Fixture("hostile.dev");
    for (const char* what : {"parameter Level, Definition/Params/Param/P/Decimal: 1000000000",
                             "parameter Scaled, Definition/Params/Param/P/Action/R: 2147483647",
                             "parameter index 2, Definition/Params/Device/Model/S/D/T/Decimal/decimal: "
                             "1000000000"})
        EXPECT_TRUE(log.Saw(file + ": " + std::string(what) + " decimals are more than 18; 18 are used"))
            << what << "\n"
            << log.All();
    EXPECT_FALSE(log.Saw("parameter Exact"));
}

// The group record leaves the I/O list wherever it was listed: only its bit records stay.
TEST_F(HostileFile, BitGroupListedTwiceLeavesOnlyItsBits) {
    EXPECT_EQ(Names(m->IOList), "Run,Fault,Level,After");
    for (const TMBParamList* p : m->IOList)
        EXPECT_GE(m->Params.IndexOf(const_cast<TMBParamList*>(p)), 0) << p->Name << " is no parameter";
    EXPECT_EQ(Names(m->IOUIList.Params), "Level,Run,Fault,After");
}

} // namespace
