// The fixture of the device tree's tests: a program folder of its own and the test host on it.
#pragma once
#include <QTreeView>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "ClsPinzMgr.h"
#include "ClsSystemTreeModel.h"
#include "ClsSystemTreeView.h"
#include "FormMySystem.h"
#include "FormRegister.h"
#include "SystemHost.h"

class SystemTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { SystemTestApp(); }
    void SetUp() override {
        Folder = std::make_unique<TSystemFolder>();
        Host = std::make_unique<TSystemHost>();
    }
    void TearDown() override {
        Host.reset();
        Folder.reset();
    }

    TfrmMySystem& Tree() { return *Host->Tree; }
    TSystemTreeModel& Model() { return Host->Tree->Model(); }
    // Adds a model of the library with a path mode (-1: the chooser decides).
    TLinkData* Add(const std::string& product, int mode, TTList<TDAQUseUnit>* units = nullptr) {
        TLinkData* item = Host->Item(product);
        EXPECT_NE(item, nullptr) << product << " is not in the library";
        return item ? Tree().AddDevice(item, mode, units) : nullptr;
    }
    // The chooser's next answer: alternative 0 below an existing node.
    void ChooseBelow(TSystemNode* node) {
        Host->Chooser.Answer = 1000;
        Host->Chooser.Node = node->Data;
    }
    std::vector<TPinzQV*> Objects() {
        std::vector<TPinzQV*> objects;
        for (const TPinList* entry : Tree().PinzMgr().PinList)
            objects.push_back(entry->Object);
        return objects;
    }
    std::vector<TPinzQV*> ObjectsOfKind(int kind) {
        std::vector<TPinzQV*> found;
        for (TPinzQV* o : Objects())
            if (o->KindID == kind)
                found.push_back(o);
        return found;
    }
    TSystemNode* NodeOf(const TLinkData* record) {
        return record ? TSystemTreeModel::Handle(record->Node) : nullptr;
    }
    void Select(TSystemNode* node) {
        Tree().Tree().ClearSelection();
        Tree().Tree().Select(node);
        Tree().SetNodeSelect(node);
    }
    static std::vector<std::string> Lines(const char* probe) { return TSystemHost::ProbeLines(probe); }
    static std::vector<int> Codes(const char* probe) { return TSystemHost::Codes(Lines(probe)); }

    std::unique_ptr<TSystemFolder> Folder;
    std::unique_ptr<TSystemHost> Host;
};

// The units of a list (name, model index -1).
struct TUnitList {
    TUnitList(std::initializer_list<const char*> names) {
        for (const char* n : names)
            List.Add({n, -1});
    }
    TTList<TDAQUseUnit> List;
};
