// The fixture of the project tests: a program folder of its own with the probes a test asks for,
// and the project host on it.
#pragma once
#include <QTreeView>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

#include "CallLog.h"
#include "ClsLocals.h"
#include "ClsProjectTreeModel.h"
#include "ProjectHost.h"

// A whole file as bytes.
inline std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class ProjectTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { SystemTestApp(); }
    void SetUp() override {
        CallLogTake();
        CallLogForget();
        Folder = std::make_unique<TSystemFolder>();
    }
    void TearDown() override {
        Host.reset();
        Folder.reset();
    }
    // Plants the probes and starts the host.
    void Start(std::initializer_list<const char*> tools = {}, std::initializer_list<const char*> views = {},
               int32_t runMode = 0) {
        for (const char* tool : tools)
            TProjectProbes::AddTool(Folder->Path(), tool);
        for (const char* view : views)
            TProjectProbes::AddView(Folder->Path(), view);
        Host = std::make_unique<TProjectHost>(*Folder, runMode);
    }

    TfrmProject& Project() { return *Host->Project; }
    TProjectTreeModel& Model() { return Host->Project->Model(); }
    TProjectNode* Root(int index) {
        const TProjectNode* root = Model().Root();
        return index < static_cast<int>(root->Children.size()) ? root->Children[size_t(index)].get()
                                                               : nullptr;
    }
    static TProjectNode* Child(TProjectNode* node, int index) {
        return node && index < static_cast<int>(node->Children.size()) ? node->Children[size_t(index)].get()
                                                                       : nullptr;
    }
    std::string Cell(TProjectNode* node, int column) {
        return Model().data(Model().IndexOf(node, column), Qt::DisplayRole).toString().toStdString();
    }
    const std::string& ProjectText(int entry) { return Host->System->Locals->Text(lsProject, entry); }
    // The nodes of a kind, in tree order.
    std::vector<TProjectNode*> NodesOfKind(int32_t kind) {
        std::vector<TProjectNode*> nodes;
        for (TProjectNode* n : Model().AllNodes())
            if (n->Kind() == kind)
                nodes.push_back(n);
        return nodes;
    }
    // The lines of the call log that hold part.
    static std::vector<std::string> Only(const std::vector<std::string>& lines, const std::string& part) {
        std::vector<std::string> found;
        for (const std::string& line : lines)
            if (line.find(part) != std::string::npos)
                found.push_back(line);
        return found;
    }
    // The command codes a probe received, in order.
    static std::vector<int> Codes(const std::vector<std::string>& lines, const std::string& probe) {
        std::vector<int> codes;
        for (const std::string& line : Only(lines, probe + "#"))
            if (const size_t at = line.find(" code="); at != std::string::npos)
                codes.push_back(std::stoi(line.substr(at + 6)));
        return codes;
    }

    std::unique_ptr<TSystemFolder> Folder;
    std::unique_ptr<TProjectHost> Host;
};
