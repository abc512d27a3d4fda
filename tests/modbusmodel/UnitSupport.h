// A unit's side of the action engines for the tests: its groups and values built from a model the
// way a unit builds them, its I/Os, read threads that record their items, and a trace viewer.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ClsActionBase.h"
#include "ClsActions.h"
#include "ClsPropValue.h"
#include "TestSupport.h"

// The shared I/O record as far as the engines use it.
struct TIOList {
    uint8_t Use = 1;
    TParamValue* Value = nullptr;
    int32_t ReadMode = 1;
    std::string Unit;
};

// A read thread as the engines see it: its queued items and its run state.
class TReadProp {
public:
    struct TItem {
        int Function, Address, Quantity, Mode, Key;
        std::string Name;
        TParamValue* Value;
    };
    std::vector<TItem> Items;
    bool Running = false;
};

class TTestUnit {
public:
    explicit TTestUnit(TDeviceBase& model);
    ~TTestUnit();
    TTestUnit(const TTestUnit&) = delete;
    TTestUnit& operator=(const TTestUnit&) = delete;

    // Points an engine at this unit's lists and hooks.
    void Wire(TActionBase& engine);
    // The value of parameter index (of one block for a list-group parameter).
    TParamValue& V(int index, int block = -1);
    TPropValue& Row(int index);
    TIOList* IOOf(const TParamValue& v);
    // The shown choices of the row of parameter index, joined with ",".
    std::string Choices(int index);
    // The position of parameter index in the non-I/O list (first block).
    int NonIOPos(int index, int block = -1) const;

    TDeviceBase& Model;
    TTList<__TParamValues*> Groups;
    TTList<TParamValue*> Values; // in shown-list order, one per parameter and block
    TTList<TIOList*> IOs;
    TTList<TReadProp*> ReadProps;
    int ReadPropsMade = 0;
    std::vector<std::string> Messages;

private:
    std::vector<std::unique_ptr<TIOList>> FIOStore;
};

// The trace viewer: a datagram socket in a private runtime folder of this test process.
class TTraceViewer {
public:
    TTraceViewer();
    ~TTraceViewer();
    TTraceViewer(const TTraceViewer&) = delete;
    TTraceViewer& operator=(const TTraceViewer&) = delete;
    bool Bound() const { return FBound; }
    // Every line queued since the last call.
    std::vector<std::string> Lines();
    // True when one of the lines queued since the last call holds the text.
    bool Saw(const std::string& text);

private:
    std::string FFolder;
    std::string FPath;
    int FSocket = -1;
    bool FBound = false;
};

// Message boxes shown as lines "text|caption" and "text|ok|cancel|wait|layout".
void RecordMessages(TActionBase& engine, std::vector<std::string>& shown);

// The first model of a device file in a unit, with an engine wired to it.
template <class TEngine> class TUnitFixture : public ::testing::Test {
public:
    void LoadUnit(const char* file) {
        dev = LoadDevice(Fixture(file));
        ASSERT_TRUE(dev);
        m = dev->Models[0];
        ASSERT_EQ(m->GetLoadError(), "");
        unit = std::make_unique<TTestUnit>(*m);
        unit->Wire(engine);
    }
    TParamValue& V(int i, int block = -1) { return unit->V(i, block); }
    // A user change of one parameter (of one block).
    void Change(int i, int64_t value = 0, int block = -1) {
        V(i, block).Value = value;
        engine.SetActionsPropAll(unit->NonIOPos(i, block));
    }

    std::unique_ptr<TDeviceXML> dev;
    TDeviceBase* m = nullptr;
    std::unique_ptr<TTestUnit> unit;
    TEngine engine;
};

// The fields of a value as one text, for tables of cases.
std::string Shown(const TParamValue& v);
