// The project file: a whole project (the landed road with units, the properties, three work spaces
// with views, a tool with its settings) saved, reopened in fresh windows and saved again byte for
// byte; the reading rules of the sections; damaged files that leave the open project alone; saves
// that fail and leave the old file as it was.
#include <QScrollArea>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <sstream>
#include <sys/resource.h>

#include "../pinz/PinzHost.h"
#include "ClsPinUtil.h"
#include "ClsProjectGeneral.h"
#include "ClsRunUI.h"
#include "ClsLogScheduleLink.h"
#include "ClsScheduleLink.h"
#include "ClsSystemTreeModel.h"
#include "ClsTagListModel.h"
#include "ClsWorkSpaceManager.h"
#include "FormCsvTimeRule.h"
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include "FormMySystem.h"
#include "ProjectFixture.h"

namespace fs = std::filesystem;

namespace {
void WriteAll(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> ChildNames(pugi::xml_node node) {
    std::vector<std::string> names;
    for (pugi::xml_node child : node.children())
        if (child.type() == pugi::node_element)
            names.emplace_back(child.name());
    return names;
}

// Every node of a device tree: level, name and child count.
std::vector<std::string> TreeShape(TSystemHost& system) {
    std::vector<std::string> lines;
    for (TSystemNode* n : system.Tree->Model().AllNodes())
        lines.push_back(std::to_string(n->Level()) + " " + system.Text(n, 0) + " " +
                        std::to_string(n->Children.size()));
    return lines;
}

const fs::path KeptFolder = fs::path(QV_KEPT_DIR) / "projects";

class ProjectFile : public ProjectTest {
protected:
    void SetUp() override {
        ProjectTest::SetUp();
        Start({"QV_OPCServer", "QV_Report"}, {"PrjTrend", "PrjGrid", "PrjGauge"});
    }
    // A file of the test's own folder.
    fs::path Local(const std::string& name) const { return fs::path(Folder->Path()) / name; }
    void Edit(int row, const std::string& value, TPropChangeType type = pcTextCommitted) {
        TPropValue* item = Project().PropList()[row];
        if (type == pcChoicePicked)
            item->ItemIndex = std::stoi(value);
        else
            item->SetValue(value);
        Project().OnChangeProp(item, row, type, nullptr);
    }
    // A project file of the given General, WorkSpace and UIList bodies.
    static std::string FileText(const std::string& general, const std::string& workSpace = {},
                                const std::string& uiList = {}, const std::string& root = "Quorvista") {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root + "><Project><General>" + general +
               "</General><System/><UserTag/><WorkSpace>" + workSpace + "</WorkSpace><UIList>" + uiList +
               "</UIList><Layout/></Project></" + root + ">\n";
    }
    fs::path Write(const std::string& name, const std::string& text) {
        const fs::path path = fs::path(Folder->Path()) / name;
        WriteAll(path, text);
        return path;
    }
};
} // namespace

TEST_F(ProjectFile, WholeProjectComesBackFromDiskAndSavesAgainByteForByte) {
    // The device tree: QVwireLink > QVpollDeck > QVnodeHub with two units, and tags with user units.
    TLinkData* meter = Host->AddDevice("Tag Meter", 1, {"TM1", "TM2"});
    ASSERT_NE(meter, nullptr);
    for (auto [unit, source, userUnit] : {std::tuple{0, "Reads", ""}, std::tuple{0, "Level", "in"},
                                          std::tuple{1, "Level", "cm"}}) { // in the tree's order
        TTagRow* row = Host->Base->Tag(Host->Base->Unit(meter, unit), source);
        ASSERT_NE(row, nullptr);
        row->IO->UserUnit = userUnit;
    }
    // The project's own CSV rule.
    OnNextModal([](QWidget* modal) {
        auto* dialog = qobject_cast<TfrmCsvTimeRule*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->cbxDateRule->setCurrentIndex(1);
        dialog->edtDateRule->setText("dd.mm.yyyy");
        dialog->cbxTimeRule->setCurrentIndex(5);
        dialog->edtTimeRule->setText("hh:nn");
        dialog->cbxProjectAll->setChecked(false);
        dialog->btnOk->click();
    });
    TPropValue* csv = Project().PropList()[TfrmProject::rowCsvRule];
    Project().OnChangeProp(csv, TfrmProject::rowCsvRule, pcValueButton, nullptr);
    ASSERT_FALSE(Project().UsesGlobalCsvRule());
    // Properties.
    Edit(TfrmProject::rowName, "Boiler House");
    Edit(TfrmProject::rowCompany, "Harbor Works");
    Edit(TfrmProject::rowWorker, "J. Han");
    Edit(TfrmProject::rowDescription, "Two meters on the east line");
    Edit(TfrmProject::rowDataFolder, Folder->Path() + "/data");
    Edit(TfrmProject::rowRunMode, "2", pcChoicePicked);
    Edit(TfrmProject::rowLayout, "2", pcChoicePicked);
    Edit(TfrmProject::rowRunStopDay, "3");
    TProjectInfo& info = *Project().GetProjectInfo();
    for (int code : {6, 4, 1})
        info.NameRule.Add(code);
    static const char layoutBytes[] = "dock layout \x01\x02\x00\xff stream";
    const QByteArray layout(layoutBytes, sizeof layoutBytes - 1);
    Project().LayoutStream().buffer() = layout;
    // Three work spaces, views in the first and the third, the second active.
    TWorkSpaceManager& spaces = *Host->Main->WorkSpaces;
    ASSERT_NE(Host->AddView("Project Trend"), nullptr);
    ASSERT_NE(Host->AddView("Project Gauge"), nullptr);
    for (const char* name : {"Second Floor", "Roof"})
        Project().AddWorkSpaceNode(spaces.AddWorkSpace(name, true), name);
    spaces.SetActiveIndex(2);
    ASSERT_NE(Host->AddView("Project Grid"), nullptr);
    spaces.SetActiveIndex(1);
    // A tool with its settings and status 1.
    const TPinUtil& editor = *Project().Tools()[4]; // OPC DA Server
    TPinDevice setting(998, nullptr, nullptr, "realtime.db", 1);
    PinzSendCommand(editor.Object, setting);

    // The saved files stay for readers outside the test; only this test writes that folder.
    fs::remove_all(KeptFolder);
    fs::create_directories(KeptFolder);
    const fs::path first = KeptFolder / "WholeProject.qvp";
    Host->File->SaveToFile(first.string());
    EXPECT_EQ(Host->File->FileName(), first.string());

    pugi::xml_document saved;
    ASSERT_TRUE(saved.load_file(first.c_str()));
    const pugi::xml_node root = saved.document_element();
    EXPECT_STREQ(root.name(), "Quorvista");
    EXPECT_STREQ(root.attribute("Version").value(), "Version 3.4.1");
    EXPECT_STREQ(root.attribute("Build").value(), "Build by 2022.10.05");
    EXPECT_STREQ(root.attribute("xmlns").value(), "http://www.w3.org/2001/XMLSchema-instance");
    const pugi::xml_node project = root.child("Project");
    EXPECT_EQ(ChildNames(project), (std::vector<std::string>{"General", "System", "UserTag", "WorkSpace",
                                                             "UIList", "Layout", "DAQList"}));
    EXPECT_EQ(ChildNames(project.child("General")),
              (std::vector<std::string>{"Name", "Company", "Worker", "Description", "DataFolder",
                                        "DeskLayout", "NameRule", "FileType", "RunMode", "CSVTimeRule",
                                        "Schedule", "Layout", "LayoutData", "RunStopDay"}));
    EXPECT_STREQ(project.child("General").child_value("NameRule"), "6,4,1,");
    ASSERT_TRUE(project.child("Layout"));
    EXPECT_FALSE(project.child("Layout").first_child()) << "Layout is empty";
    const pugi::xml_node ws = project.child("WorkSpace");
    EXPECT_STREQ(ws.attribute("WorkSpaceNum").value(), "3");
    EXPECT_STREQ(ws.attribute("ActiveTabIndex").value(), "1");
    EXPECT_STREQ(ws.attribute("ActiveWorkSpace").value(), "Second Floor");
    std::vector<std::string> tabs;
    for (pugi::xml_node ui : project.child("UIList").children("UI"))
        tabs.push_back(std::string(ui.child_value("ID")) + "@" + ui.attribute("TabIndex").value());
    EXPECT_EQ(tabs, (std::vector<std::string>{"2001@0", "2003@0", "1045@2"}));
    EXPECT_STREQ(project.child("UserTag").child("QV_OPCServer").attribute("Setting").value(), "realtime.db");
    const std::string bytes = ReadAll(first);
    EXPECT_EQ(Host->File->SaveToText(first.string()), bytes) << "the text a save would write is the file";
    EXPECT_EQ(bytes.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Quorvista", 0), 0u) << "no BOM, LF";
    EXPECT_EQ(bytes.find('\r'), std::string::npos);
    EXPECT_NE(bytes.find("\n  <Project>\n    <General>"), std::string::npos) << "two-space indentation";

    const std::vector<std::string> shape = TreeShape(*Host->System);
    // Reopened in fresh windows (the old ones gone, as a new start of the program).
    Host.reset();
    CallLogTake();
    Host = std::make_unique<TProjectHost>(*Folder);
    Host->File->LoadFromFile(first.string());
    EXPECT_EQ(Host->File->FileName(), first.string());
    EXPECT_EQ(TreeShape(*Host->System), shape);
    const TProjectInfo& back = *Project().GetProjectInfo();
    EXPECT_EQ(back.Name, "Boiler House");
    EXPECT_EQ(back.Caption, "Boiler House");
    EXPECT_EQ(back.Company, "Harbor Works");
    EXPECT_EQ(back.Worker, "J. Han");
    EXPECT_EQ(back.Description, "Two meters on the east line");
    EXPECT_EQ(back.DataFolder, Folder->Path() + "/data");
    EXPECT_EQ(std::vector<int>(back.NameRule.begin(), back.NameRule.end()), (std::vector<int>{6, 4, 1}));
    EXPECT_EQ(back.RunMode, 2);
    EXPECT_EQ(back.Layout, 2);
    EXPECT_EQ(back.RunStopDay, 3);
    EXPECT_EQ(Project().LayoutStream().data(), layout);
    EXPECT_FALSE(Project().UsesGlobalCsvRule());
    EXPECT_EQ(Host->Tags->CSVRule.DateUserRule, "dd.mm.yyyy");
    EXPECT_EQ(Host->Tags->CSVRule.TimeRule, 5);
    EXPECT_EQ(Project().GetCsvTimeRuleText(), "dd.mm.yyyy hh:nn");
    std::vector<std::string> units;
    for (TTagRow* row : Host->Base->TagRows())
        units.push_back(row->Device->Name + "." + row->IO->SourceName + "=" + row->IO->UserUnit);
    EXPECT_EQ(units, (std::vector<std::string>{"TM1.Reads=", "TM1.Level=in", "TM2.Level=cm"}))
        << "the tags come back with their user units";
    EXPECT_EQ(Project().LayoutStream().pos(), 0);
    TWorkSpaceManager& again = *Host->Main->WorkSpaces;
    ASSERT_EQ(again.GetCount(), 3);
    EXPECT_EQ(again.GetName(1), "Second Floor");
    EXPECT_EQ(again.GetName(2), "Roof");
    EXPECT_EQ(again.GetActiveIndex(), 1);
    const std::vector<TProjectNode*> spaceNodes = Project().WorkSpaceNodes();
    ASSERT_EQ(spaceNodes.size(), 3u);
    EXPECT_EQ(spaceNodes[2]->Data->Caption, "Roof");
    std::vector<std::string> placed;
    for (size_t i = 0; i < spaceNodes.size(); ++i)
        for (const auto& view : spaceNodes[i]->Children) {
            placed.push_back(std::to_string(view->Data->Pinz->KindID) + "@" + std::to_string(i));
            EXPECT_EQ(again.IndexOfView(view->Data->ViewWindow), static_cast<int>(i));
        }
    EXPECT_EQ(placed, (std::vector<std::string>{"2001@0", "2003@0", "1045@2"}));
    const std::vector<TProjectNode*> tools = NodesOfKind(pnTool);
    ASSERT_EQ(tools.size(), 2u);
    EXPECT_EQ(tools[0]->Check, Qt::Checked) << "its status word reads 1";
    EXPECT_EQ(tools[1]->Check, Qt::Unchecked);
    EXPECT_EQ(Only(CallLogTake(), "QV_OPCServer#0 ReadConfig 0 setting=realtime.db").size(), 1u);

    const fs::path second = KeptFolder / "WholeProjectAgain.qvp";
    Host->File->SaveToFile(second.string());
    EXPECT_EQ(ReadAll(second), bytes) << "saving the reopened project gives the same bytes";
    EXPECT_EQ(Host->File->SaveToText(first.string()), bytes) << "and the text of it, without writing";
    EXPECT_EQ(Host->File->FileName(), second.string());
}

TEST_F(ProjectFile, GeneralReadingRules) {
    struct TCase {
        const char* Text;
        std::vector<int> Codes;
    };
    for (const TCase& c : {TCase{"1,4,6,", {1, 4, 6}}, TCase{"1,4,6", {1, 4}}, TCase{"", {}},
                           TCase{"1,x,6,", {1, -1, 6}}, TCase{",", {-1}}}) {
        TTList<int> rule;
        rule.Add(9);
        TGeneralCodec::ReadNameRule(c.Text, rule);
        EXPECT_EQ(std::vector<int>(rule.begin(), rule.end()), c.Codes) << '"' << c.Text << '"';
    }

    // Without CSVTimeRule the project follows the global rule; with it, the defaults are 0 and 4.
    const fs::path own = Write("Own.qvp", FileText("<Name>A</Name><CSVTimeRule/><Layout>1</Layout>"
                                                   "<LayoutData>AAAA</LayoutData>"));
    Host->File->LoadFromFile(own.string());
    EXPECT_FALSE(Project().UsesGlobalCsvRule());
    EXPECT_EQ(Host->Tags->CSVRule.DateRule, 0);
    EXPECT_EQ(Host->Tags->CSVRule.TimeRule, 4);
    EXPECT_EQ(Project().LayoutStream().size(), 0) << "LayoutData is read only for Layout 2";
    const fs::path saved = fs::path(Folder->Path()) / "OwnSaved.qvp";
    Host->File->SaveToFile(saved.string());
    pugi::xml_document document;
    ASSERT_TRUE(document.load_file(saved.c_str()));
    const pugi::xml_node general = document.child("Quorvista").child("Project").child("General");
    EXPECT_FALSE(general.child("LayoutData")) << "written only for Layout 2";
    const pugi::xml_node rule = general.child("CSVTimeRule");
    ASSERT_TRUE(rule);
    EXPECT_EQ(ChildNames(general)[9], "CSVTimeRule") << "after RunMode";
    EXPECT_STREQ(rule.attribute("TimeRule").value(), "4");

    Host->Tags->CSVRule = {};
    const fs::path global = Write("Global.qvp", FileText("<Name>B</Name><RunMode>x</RunMode>"));
    Host->File->LoadFromFile(global.string());
    EXPECT_TRUE(Project().UsesGlobalCsvRule());
    EXPECT_EQ(Host->Tags->CSVRule.TimeRule, Project().GlobalCsvRule().TimeRule);
    EXPECT_EQ(Project().GetProjectInfo()->RunMode, 0) << "not a number reads 0";
}

TEST_F(ProjectFile, ViewsOfUIListByKindOnceAndNeverByNumberlessElements) {
    TPinzQV* held = Host->Rui->NewRuiPin(2003);
    ASSERT_NE(held, nullptr);
    Host->Rui->AddPinz(held);
    const fs::path path =
        Write("Views.qvp",
              FileText("<Name>V</Name>", "<WorkSpace>Main</WorkSpace>",
                       "<UI><ID>1014</ID></UI><UI ID=\"2003\"><Title>Held</Title></UI><UI ID=\"2003\"/>"
                       "<UI><ID>x</ID></UI><UI/><UI><ID>2001</ID><Title>Fresh</Title></UI>"
                       "<UI ID=\"9999\"/>"));
    CallLogTake();
    Host->File->LoadFromFile(path.string());
    std::vector<int> kinds;
    for (TProjectNode* n : NodesOfKind(pnView))
        kinds.push_back(n->Data->Pinz->KindID);
    EXPECT_EQ(kinds, (std::vector<int>{1045, 2003, 2001})) << "1014 is made as 1045; the held view once";
    EXPECT_EQ(Model().FindObject(held)->Parent, Project().WorkSpaceNodes()[0]);
    const std::vector<std::string> log = CallLogTake();
    EXPECT_TRUE(Only(log, "title=Held").empty()) << "a view the manager holds does not read UI";
    EXPECT_EQ(Only(log, "PrjTrend#").size() > 0, true);
    EXPECT_EQ(Only(log, "ReadConfig 1 title=Fresh").size(), 1u) << "a new view reads its UI element";
}

TEST_F(ProjectFile, ForeignRootAndMissingSectionsLoadEmpty) {
    ASSERT_NE(Host->AddView("Project Trend"), nullptr);
    const fs::path foreign =
        Write("Foreign.qvp", "<Other><Project><General><Name>F</Name></General></Project></Other>");
    Host->File->LoadFromFile(foreign.string());
    EXPECT_EQ(Project().GetProjectInfo()->Name, "F");
    EXPECT_EQ(Project().WorkSpaceNodes().size(), 1u);
    const fs::path bare = Write("Bare.qvp", "<Quorvista/>");
    Host->File->LoadFromFile(bare.string());
    EXPECT_EQ(Project().GetProjectInfo()->Name, "");
    EXPECT_EQ(Host->File->FileName(), bare.string());
    EXPECT_TRUE(Host->System->Tree->IsEmpty());
}

TEST_F(ProjectFile, ScheduleElementIsReadIntoTheLogScheduleAndWrittenBack) {
    const std::string schedule =
        "<Schedule Active=\"1\" Extra=\"x\"><Schedule><Active>1</Active><StartH>8</StartH>"
        "<StopH>17</StopH><Week1>1</Week1><TagName>A &amp; B</TagName></Schedule>"
        "<!-- a note --><Schedule/></Schedule>";
    const fs::path path = Write("Schedule.qvp", FileText("<Name>S</Name>" + schedule));
    Host->File->LoadFromFile(path.string());
    EXPECT_TRUE(Project().Schedule().Active());
    EXPECT_EQ(Project().PropList()[TfrmProject::rowScheduleApply]->ItemIndex, 1);
    EXPECT_EQ(Project().PropList()[TfrmProject::rowSchedule]->Value, ProjectText(37) + " : 2/2");
    TQVLogSchedule& log = dynamic_cast<TLogScheduleLink&>(Project().Schedule()).Schedule();
    ASSERT_EQ(log.Entries().count, 2);
    const TQVLogScheduleInfo office = log.Entries()[0];
    EXPECT_EQ(std::tie(office.StartH, office.StartM, office.StopH, office.StopM), std::make_tuple(8, 0, 17, 0));
    EXPECT_TRUE(office.StopCheck) << "a missing StopCheck reads as on";
    EXPECT_TRUE(office.Week[1]);
    EXPECT_EQ(office.TagName, "A & B");
    const TQVLogScheduleInfo bare = log.Entries()[1];
    EXPECT_TRUE(bare.Active && bare.StopCheck && !bare.DivideCheck);
    EXPECT_EQ(std::tie(bare.StartH, bare.StopH), std::make_tuple(1, 1));

    // Saved, reopened and saved again: the same element, every field written.
    const fs::path saved = Local("ScheduleSaved.qvp");
    Host->File->SaveToFile(saved.string());
    Host->File->LoadFromFile(saved.string());
    ASSERT_EQ(log.Entries().count, 2);
    EXPECT_TRUE(log.Entries()[0].SameSettings(office));
    const fs::path again = Local("ScheduleAgain.qvp");
    Host->File->SaveToFile(again.string());
    const auto element = [](const fs::path& file) {
        pugi::xml_document doc;
        EXPECT_TRUE(doc.load_file(file.c_str()));
        std::ostringstream text;
        doc.child("Quorvista").child("Project").child("General").child("Schedule").print(text);
        return text.str();
    };
    const std::string written = element(saved);
    EXPECT_EQ(element(again), written);
    EXPECT_NE(written.find("<TagName>A &amp; B</TagName>"), std::string::npos) << written;
    EXPECT_NE(written.find("<DivideCheck>0</DivideCheck>"), std::string::npos) << written;
}

TEST_F(ProjectFile, DamagedFileIsRefusedAndTheOpenProjectStays) {
    ASSERT_NE(Host->AddDevice("Sample Power Meter", 1, {"1"}), nullptr);
    Edit(TfrmProject::rowName, "Kept Project");
    ASSERT_NE(Host->AddView("Project Trend"), nullptr);
    Project().AddWorkSpaceNode(Host->Main->WorkSpaces->AddWorkSpace("Extra", true), "Extra");
    const fs::path good = Local("Good.qvp");
    Host->File->SaveToFile(good.string());
    const std::string goodBytes = ReadAll(good);
    const std::vector<std::string> tree = TreeShape(*Host->System);

    struct TCase {
        const char* Name;
        std::string Bytes;
    };
    const TCase cases[] = {
        {"Truncated.qvp", goodBytes.substr(0, goodBytes.size() / 2)},
        {"NotXml.qvp", "PK\x03\x04<<binary>> not a project"},
        {"NoRoot.qvp", "<?xml version=\"1.0\"?>\n<!-- nothing here -->\n"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const fs::path damaged = Write(c.Name, c.Bytes);
        try {
            Host->File->LoadFromFile(damaged.string());
            ADD_FAILURE() << "no error";
        } catch (const EProjectFile& e) {
            EXPECT_EQ(e.Path, damaged.string());
            EXPECT_FALSE(e.Reason.empty());
            EXPECT_GE(e.Offset, 0);
            const std::string what = e.what();
            EXPECT_NE(what.find(damaged.string()), std::string::npos);
            EXPECT_NE(what.find(e.Reason), std::string::npos);
            EXPECT_NE(what.find("offset " + std::to_string(e.Offset)), std::string::npos);
        }
        EXPECT_EQ(Host->File->FileName(), good.string());
        EXPECT_EQ(TreeShape(*Host->System), tree);
        EXPECT_EQ(Project().GetProjectInfo()->Name, "Kept Project");
        EXPECT_EQ(NodesOfKind(pnView).size(), 1u);
        EXPECT_EQ(Host->Main->WorkSpaces->GetCount(), 2);
        EXPECT_EQ(ReadAll(damaged), c.Bytes) << "the damaged file is not touched";
    }
    Edit(TfrmProject::rowName, "Kept Project Saved");
    Host->File->SaveToFile(Host->File->FileName());
    EXPECT_NE(ReadAll(good).find("Kept Project Saved"), std::string::npos)
        << "a later save writes the old name";
    EXPECT_EQ(ReadAll(fs::path(Folder->Path()) / "NoRoot.qvp"), cases[2].Bytes);
}

TEST_F(ProjectFile, FailedSaveLeavesTheOldFileAndNameAndNoTemporaryFile) {
    const fs::path folder = fs::path(Folder->Path()) / "projects";
    fs::create_directories(folder);
    const fs::path old = folder / "Old.qvp";
    Host->File->SaveToFile(old.string());
    const std::string oldBytes = ReadAll(old);
    ASSERT_FALSE(oldBytes.empty());
    Edit(TfrmProject::rowName, std::string(2000, 'N')); // more than the limit below

    // A full disk: no file may grow past a few bytes while the save runs.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction saved {};
    sigaction(SIGXFSZ, &ignore, &saved);
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    rlimit tiny = before;
    tiny.rlim_cur = 512;
    setrlimit(RLIMIT_FSIZE, &tiny);
    bool failed = false;
    try {
        Host->File->SaveToFile(old.string());
    } catch (const EProjectFile& e) {
        failed = true;
        EXPECT_EQ(e.Path, old.string());
    }
    setrlimit(RLIMIT_FSIZE, &before);
    sigaction(SIGXFSZ, &saved, nullptr);
    EXPECT_TRUE(failed);
    EXPECT_EQ(ReadAll(old), oldBytes);
    EXPECT_EQ(Host->File->FileName(), old.string());
    EXPECT_EQ(Host->System->Tree->ProjectFile, old.string()) << "the device tree keeps the old name too";

    // A folder that cannot be written (here: one that is not there).
    failed = false;
    try {
        Host->File->SaveToFile((folder / "missing" / "New.qvp").string());
    } catch (const EProjectFile&) {
        failed = true;
    }
    EXPECT_TRUE(failed);
    EXPECT_EQ(Host->File->FileName(), old.string());
    EXPECT_EQ(Host->System->Tree->ProjectFile, old.string());
    std::vector<std::string> left;
    for (const fs::directory_entry& e : fs::directory_iterator(folder))
        left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"Old.qvp"}) << "no temporary file is left";
}

TEST_F(ProjectFile, DocumentTypeDeclarationsAndOutsideEntitiesAreNotFetched) {
    const fs::path secret = Local("secret.txt");
    WriteAll(secret, "do not read");
    const fs::path path =
        Write("Entity.qvp", "<?xml version=\"1.0\"?>\n<!DOCTYPE Quorvista [<!ENTITY xxe SYSTEM \"file://" +
                                secret.string() + "\">]>\n" + FileText("<Name>&xxe;</Name>").substr(39));
    Host->File->LoadFromFile(path.string());
    EXPECT_EQ(Project().GetProjectInfo()->Name.find("do not read"), std::string::npos);
}
