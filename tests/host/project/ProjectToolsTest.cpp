// A new project: the tree it builds, its page, and the project tools it loads from the program's
// tools/ with their commands, panels, captions and status words.
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QTreeView>

#include "ClsLocals.h"
#include "ClsPinUtil.h"
#include "ClsValueList.h"
#include "ClsWorkSpaceManager.h"
#include "../pinz/PinzHost.h"
#include "ProjectFixture.h"

namespace {
class ProjectTools : public ProjectTest {};
} // namespace

TEST_F(ProjectTools, NewProjectWithoutToolsBuildsTheFourGroupsAndTheEighteenRows) {
    Start();
    ASSERT_EQ(Model().Root()->Children.size(), 1u);
    TProjectNode* project = Root(0);
    EXPECT_EQ(project->Kind(), pnProject);
    EXPECT_EQ(project->Data->Caption, ProjectText(2));
    EXPECT_EQ(project->Data->Name, ProjectText(2));
    ASSERT_EQ(project->Children.size(), 3u) << "the work-spaces group and the two hidden groups";
    TProjectNode* spaces = Child(project, 0);
    EXPECT_EQ(spaces->Kind(), pnWorkSpaces);
    EXPECT_EQ(spaces->Data->Caption, ProjectText(3));
    ASSERT_EQ(spaces->Children.size(), 1u);
    EXPECT_EQ(Child(spaces, 0)->Kind(), pnWorkSpace);
    EXPECT_EQ(Child(spaces, 0)->Data->Caption, Host->Main->WorkSpaces->GetName(0));
    EXPECT_EQ(Child(spaces, 0)->Data->Control, Host->Main->Panels[tpDAQSpace]);
    for (int i : {1, 2}) {
        // The two hidden kinds follow each other from pnHiddenFirst, so row 1 has that kind and
        // row 2 the next one.
        EXPECT_EQ(Child(project, i)->Kind(), pnHiddenFirst + i - 1);
        // The hidden groups are real nodes of the model and keep their row numbers; it is the view
        // that leaves them out.
        EXPECT_TRUE(Project().Tree()->isRowHidden(i, Model().IndexOf(project)));
    }
    // The project's data keeps its groups by kind, so a group is reached without searching the
    // children. The entry has to be the very node in the tree.
    EXPECT_EQ(project->Data->GroupNodes[pnWorkSpaces], spaces);
    EXPECT_EQ(Host->Main->Grid->Count(), TfrmProject::RowCount);
    EXPECT_EQ(Host->Main->Grid->GetItem(TfrmProject::rowName)->Value, ProjectText(2));
    EXPECT_EQ(Host->PanelCaption->text().toStdString(), "    " + ProjectText(0));
    EXPECT_EQ(Host->Main->WorkSpaces->GetCount(), 1);
}

TEST_F(ProjectTools, NewProjectKeepsOneWorkSpaceNamedByTheMainText) {
    Start();
    TWorkSpaceManager& spaces = *Host->Main->WorkSpaces;
    // A second work space gives SetNew something to remove.
    Project().AddWorkSpaceNode(spaces.AddWorkSpace("Roof", true), "Roof");
    ASSERT_EQ(spaces.GetCount(), 2);
    TTList<std::string>& main = Host->System->Locals->Texts(lsMain);
    while (main.count <= 75)
        main.Add({});
    main[75] = "Plant Floor";
    // Cuts the work spaces down to one, names it from main text 75, makes it active and builds its
    // node anew. The manager and the tree are both checked below, since they hold the name
    // separately.
    Project().SetNew(false);
    ASSERT_EQ(spaces.GetCount(), 1);
    EXPECT_EQ(spaces.GetName(0), "Plant Floor");
    EXPECT_EQ(spaces.GetActiveIndex(), 0);
    const std::vector<TProjectNode*> nodes = Project().WorkSpaceNodes();
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0]->Data->Caption, "Plant Floor");
    EXPECT_EQ(nodes[0]->Data->Control, Host->Main->Panels[tpDAQSpace]);
}

TEST_F(ProjectTools, EachToolGetsItsNodePanelCommandsAndStatusAndTheListsMeet) {
    // The names are given in another order than the tools' table, which shows below that the nodes
    // follow the table.
    Start({"QV_OPCServer", "QV_TcpServer", "QV_Report", "QVDAQScheduler"});
    const std::vector<std::string> log = CallLogTake();
    const std::vector<TProjectNode*> tools = NodesOfKind(pnTool);
    ASSERT_EQ(tools.size(), 3u) << "the scheduler refuses its object and keeps no node";
    for (TProjectNode* tool : tools)
        EXPECT_EQ(tool->Parent, Root(0));

    // In table order: TCP/IP Server, OPC DA Server, Report.
    EXPECT_EQ(tools[0]->Data->Caption, "QV_TcpServer Tool") << "code 96 names the tool";
    EXPECT_EQ(tools[1]->Data->Caption, "QV_OPCServer Tool");
    EXPECT_EQ(tools[2]->Data->Caption, "Report") << "a tool that does not answer keeps the table's caption";
    EXPECT_EQ(Cell(tools[1], TProjectTreeModel::colFile), "QV_OPCServer.cfg")
        << "code 97 fills the File column";
    EXPECT_EQ(Cell(tools[2], TProjectTreeModel::colFile), "");
    EXPECT_EQ(Cell(tools[1], TProjectTreeModel::colStatus), ProjectText(66));
    EXPECT_EQ(Cell(tools[2], TProjectTreeModel::colStatus), ProjectText(68));
    EXPECT_EQ(Model().data(Model().IndexOf(tools[2], 1), TProjectTreeModel::StatusFillRole).value<QColor>(),
              QColor(0, 255, 0));
    for (TProjectNode* tool : tools) {
        EXPECT_EQ(tool->Check, Qt::Unchecked) << "a new project ticks no tool";
        // The cast gives null when the node's control is not a dock panel, and the ASSERT then
        // stops before the title is read.
        auto* panel = qobject_cast<QDockWidget*>(tool->Data->Control);
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->windowTitle().toStdString(), tool->Data->Caption);
    }
    // The panels open under the table's captions because a tool gives its own name later, with
    // code 96. The scheduler's panel is made before its object is asked for, so the refusal has to
    // free it again, and Report still loads after that.
    EXPECT_EQ(Host->TakeCalls(),
              (std::vector<std::string>{"panel TCP/IP Server", "panel OPC DA Server", "numbers 4001 118",
                                        "panel Scheduler", "free panel Scheduler", "panel Report"}));

    // The full start sequence, compared in order. Report gets the same codes although it does not
    // answer with a name, so a missing answer does not shorten the sequence.
    const std::vector<int> sequence = {49, 22, 0, 16, 57, 96, 118, 97, 89, 91};
    EXPECT_EQ(Codes(log, "QV_OPCServer"), sequence);
    std::vector<int> withList = sequence;
    // Code 90 goes to the tool that answered 1 to code 91 and hands it the list of tools. The list
    // names QV_OPCServer, which loads after QV_TcpServer, so it can be sent only once that later
    // tool is there.
    withList.push_back(90);
    EXPECT_EQ(Codes(log, "QV_TcpServer"), withList) << "it answered 1 to 91";
    EXPECT_EQ(Only(log, "QV_TcpServer#0 ToolList"),
              std::vector<std::string>{"QV_TcpServer#0 ToolList QV_OPCServer"});
    EXPECT_EQ(Codes(log, "QV_Report"), sequence);

    // Code 0 carries the tag list's tree and the host block of six pointers.
    const std::string start = CallLogKept("QV_OPCServer code 0");
    // The log writes pointers as decimal numbers, so the expected address is turned into the same
    // text. The entry is still found although the log was taken at the top of the test.
    EXPECT_NE(start.find("p1=" + std::to_string(reinterpret_cast<intptr_t>(Host->Tags->Tree()))),
              std::string::npos);
    EXPECT_NE(start.find("text=0"), std::string::npos);
    const TPinUtil& holder = *Project().Tools()[4];
    ASSERT_TRUE(holder.Loaded);
    // Reads the block's address out of the log: adding 3 skips the characters of "p3=", and stoll
    // stops at the first character that is no digit. The block is read in place, not copied, so
    // this works only while the project keeps it alive.
    const auto* block =
        reinterpret_cast<const TProjectToolBlock*>(std::stoll(start.substr(start.find("p3=") + 3)));
    EXPECT_EQ(block->OnRun, &Project().OnRunSwitch);
    // The block holds the address of the host's run mode, not its value, so a tool that reads
    // through it sees later changes too.
    EXPECT_EQ(block->RunMode, &Host->RunMode);
    EXPECT_EQ(block->Project, Project().GetProjectInfo());
    EXPECT_EQ(block->DeviceTree, Project().DeviceTree);
}

TEST_F(ProjectTools, AnyRunModeButZeroLoadsNoToolAndRunsNone) {
    // The third argument is the run mode. The tool files are in place, so it is the mode alone
    // that keeps them from loading.
    Start({"QV_OPCServer", "QV_TcpServer"}, {}, 10);
    EXPECT_TRUE(NodesOfKind(pnTool).empty());
    EXPECT_TRUE(Project().Tools().empty());
    // Every call that is normally passed on to the tools has to run through with an empty tool
    // list.
    Project().SetConnect(true);
    Project().SetDAQRun(true);
    Project().SendDelDAQSource(77);
    Project().SetDAQRun(false);
    Project().SetConnect(false);
    EXPECT_TRUE(Only(CallLogTake(), "QV").empty()) << "no tool library was even loaded";
    EXPECT_FALSE(Host->Main->Grid->GetItem(TfrmProject::rowDataFile)->Visible)
        << "run mode 10 shows General only";
}

TEST_F(ProjectTools, BoxTicksWriteTheStatusUnlessLockedOrConnectedAndConnectReachesEveryTool) {
    Start({"QV_OPCServer", "QV_PushServer"});
    const std::vector<TProjectNode*> tools = NodesOfKind(pnTool); // OPC DA Server, Push Server
    ASSERT_EQ(tools.size(), 2u);
    // Sets the box through the model with the check-state role, the way a click in a tree view
    // does. False means the model refused the change.
    const auto tick = [&](TProjectNode* node, bool on) {
        return Model().setData(Model().IndexOf(node), on ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
    };
    EXPECT_TRUE(tick(tools[0], true));
    // Status is a pointer, and a tick writes 1 through it, or 0 when the box is cleared.
    EXPECT_EQ(*tools[0]->Data->Status, 1);
    EXPECT_EQ(Host->Changed, 1);
    EXPECT_FALSE(tick(tools[1], true)) << "status 4 locks the box";
    EXPECT_EQ(*tools[1]->Data->Status, 4);
    EXPECT_EQ(Cell(tools[1], TProjectTreeModel::colFile), ProjectText(70));
    EXPECT_EQ(Model().data(Model().IndexOf(tools[1], 2), Qt::ForegroundRole).value<QColor>(),
              QColor(Qt::red));

    CallLogTake();
    Project().SetConnect(true);
    EXPECT_FALSE(tick(tools[0], false)) << "no box changes while connected";
    EXPECT_EQ(*tools[0]->Data->Status, 1);
    // Reaches each tool as a SendParam of kind 83, counted below. It is sent while connected.
    Project().SendDelDAQSource(77);
    Project().SetConnect(false);
    const std::vector<std::string> log = CallLogTake();
    // The Push Server is checked as well: its locked box does not keep the connect calls from it.
    // The size of 1 also catches a call sent twice.
    for (const char* tool : {"QV_OPCServer", "QV_PushServer"}) {
        SCOPED_TRACE(tool);
        EXPECT_EQ(Only(log, std::string(tool) + "#0 Connect").size(), 1u);
        EXPECT_EQ(Only(log, std::string(tool) + "#0 Disconnect").size(), 1u);
        EXPECT_EQ(Only(log, std::string(tool) + "#0 SendParam kind=83").size(), 1u);
    }
    // The same change that was refused while connected goes through again after the disconnect.
    EXPECT_TRUE(tick(tools[0], false));
    EXPECT_EQ(*tools[0]->Data->Status, 0);
}

TEST_F(ProjectTools, ANewProjectUnloadsTheToolsLastFirstAndFreesTheirPanels) {
    Start({"QV_OPCServer", "QV_Report"});
    const std::string editor = Folder->Path() + "/tools/QV_OPCServer.so";
    // Shows that the library is in the process before the call, without which the check after it
    // would prove nothing.
    ASSERT_TRUE(IsMapped(editor));
    Host->TakeCalls();
    CallLogTake();
    // With true the tree ends up empty, while SetNew(false) leaves a fresh project with one work
    // space.
    Project().SetNew(true);
    EXPECT_FALSE(IsMapped(editor));
    EXPECT_TRUE(Model().Root()->Children.empty());
    const std::vector<std::string> freed = Host->TakeCalls();
    // Loading went by the table, OPC server and then Report, and unloading goes the other way. The
    // OPC panel now bears the name the tool gave itself, no longer the table's caption.
    EXPECT_EQ(freed, (std::vector<std::string>{"free panel Report", "free panel QV_OPCServer Tool"}))
        << "last first";
    const std::vector<std::string> log = CallLogTake();
    const std::vector<std::string> deletes = Only(log, " Delete");
    ASSERT_EQ(deletes.size(), 2u);
    EXPECT_NE(deletes[0].find("QV_Report"), std::string::npos) << "last first";
}

TEST_F(ProjectTools, LanguageNodeRefreshesEveryToolAndView) {
    Start({"QV_OPCServer"}, {"PrjTrend"});
    ASSERT_NE(Host->AddView("Project Trend"), nullptr);
    CallLogTake();
    Project().SetLanguageNode(Host->System->Locals->RootNode());
    const std::vector<std::string> log = CallLogTake();
    // A tool is asked again for its name (96) and its file text (97), so that both can follow the
    // language. A view gets code 16 alone.
    EXPECT_EQ(Codes(log, "QV_OPCServer"), (std::vector<int>{15, 16, 57, 96, 97}));
    EXPECT_EQ(Codes(log, "PrjTrend"), std::vector<int>{16});
    EXPECT_EQ(NodesOfKind(pnTool)[0]->Data->Caption, "QV_OPCServer Tool");
}
