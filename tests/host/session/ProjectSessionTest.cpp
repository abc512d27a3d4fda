// The host's project without its main window: the real device plug-ins and views on a program folder
// of the test's own, the device tree, the device library, the I/O list, the tag list, the project
// window, the property panel and the view manager built and wired as the host's start-up builds and
// wires them (THostWiring), never shown, and the project session opening and saving the bundled
// sample project.
#include <QApplication>
#include <QDockWidget>
#include <QMainWindow>
#include <QScrollArea>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>

#include "../common/BinDirScope.h"
#include "../common/MessageLogProbe.h"
#include "../common/ProgramFolderCopy.h"
#include "../common/QVTestApp.h"
#include "../common/TempFolder.h"
#include "ClsHostCommands.h"
#include "ClsHostWiring.h"
#include "ClsLocals.h"
#include "ClsPinzMgr.h"
#include "ClsProjectFile.h"
#include "ClsProjectSession.h"
#include "ClsRunControl.h"
#include "ClsRunUI.h"
#include "ClsSystemTreeModel.h"
#include "ClsTagListModel.h"
#include "ClsWorkSpaceManager.h"
#include "FormDAQList.h"
#include "FormIOList.h"
#include "FormMySystem.h"
#include "FormProject.h"
#include "FormProp.h"
#include "FormRegister.h"
#include "QVPaths.h"

namespace fs = std::filesystem;

namespace ProjectSessionHeadless {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A program folder made from the build's, with its plug-ins and views; the program folder while it
// lives.
struct TProgramFolder {
    TProgramFolder() { MakeProgramFolderCopy(QV_BIN_DIR, Folder.path, true); }
    TTempFolder Folder{"qv-session-"};
    TBinDirScope BinDir{Folder.path.string()};
};

// The host's parts and its session, as the start-up sets them up, with no main window.
class THeadlessHost {
public:
    THeadlessHost() {
        Space.setWidget(&Fill);
        Site.addDockWidget(Qt::TopDockWidgetArea, &Space);
        Locals = std::make_unique<TClsLocals>(RunMode, ProgramFolder() + "/");

        // The windows with the run mode, the message log and the language texts.
        Library.RunMode = &RunMode;
        Library.MessageLog = &Log.Sender;
        Tags.SetRunModePtr(&RunMode);
        Project.SetRunModePtr(&RunMode);
        Project.SetShowMode(&ShowMode);
        Tree.SetMessages(&Log.Sender);
        Tags.SetMessages(&Log.Sender);
        Panel.SetMessages(&Log.Sender);
        Project.SetMessages(&Log.Sender);
        TClsLocals& l = *Locals;
        Tags.SetLanguageNodes(l.RootNode(), l.RuiNode());
        Tree.SetLocals(l.Texts(lsMySystem));
        Tree.SetAddUnitTexts(l.Texts(lsAddUnit));
        Tree.SetInterfaceTexts(l.Texts(lsInterface));
        Tree.SetPinTextNode(l.PinNode());
        Tree.Language = &l;
        Library.SetLocals(l.Texts(lsSupportDevice), l.Texts(lsProperty));
        Library.Language = &l;
        IOList.SetLocals(l.Texts(lsIOList));
        Panel.SetTexts(l.Texts(lsProperty));
        Tags.SetLocals(l.Texts(lsDAQList));
        Project.Locals = &l;
        Project.SetLanguageNode(l.RuiNode());
        Project.SetLocals(l.Texts(lsProject));
        Project.SetScheduleTexts(&l.Texts(lsSchedule));
        Tags.SetTempDir();
        THostWiring::SharePanel(Parts());

        // The device plug-ins and the views of the plug-in folder.
        TPinzMgr scanner;
        scanner.GetDevPinzList(Files);
        Views = std::make_unique<TRunUI>(&Owner, "", false);
        Views->RuiBox = &Box;
        Views->GetRunPluginUIList(Views->PluginPath, "*.rpu");

        // The device library, then the rest of the wiring and the session.
        Tree.RunMode = &RunMode;
        Tree.SetShowMode(&ShowMode);
        THostWiring::Library(Parts());
        Library.LoadDeviceList("", true);
        THostWiring::Session(&Run, &Session, Parts());
        THostHandlers host;
        host.ProjectChanged = {[](void* self, void*) { static_cast<TProjectSession*>(self)->Changed(); },
                               &Session};
        THostWiring::Host(Parts(), host);
        Session.RunMode = &RunMode;
        Session.LastPath = &LastPath;
        Session.ShowError = [this](const std::string& text) { Errors += text + "\n"; };
        Session.File().OnBeforeLoad = [this] { Session.Clear(false); };

        // A new, empty project.
        Project.SetNew(false);
        Session.InitDone = true;
    }

    ~THeadlessHost() {
        Session.Clear(true); // as the close does: the views go before the tag rows they show
        THostWiring::Unwire(Parts());
        THostWiring::Session(&Run, &Session, {});
    }

    THostParts Parts() {
        return {{{&Tree, &Library, &IOList, &Tags, &Project, Views.get()}, &Panel},
                Views.get(),
                &Spaces,
                &Files,
                &Session.File()};
    }

    std::string Path(const std::string& name) const { return (Program.Folder.path / name).string(); }

    TProgramFolder Program; // first: the parts find their files in it
    int32_t RunMode = 0;
    int32_t ShowMode = 2;
    std::string LastPath;
    std::string Errors;
    TMessageLog Log;
    std::unique_ptr<TClsLocals> Locals;
    TPinzFileList Files;
    THostCommands Commands;
    TRunControl Run{Commands};
    TProjectSession Session{Commands, Run};
    QWidget Owner;    // the views' owner
    QMainWindow Site; // the work spaces' dock site: the first work space's panel, fill and box
    QDockWidget Space{"DAQ WorkSpace", &Site};
    QWidget Fill{&Space};
    QScrollArea Box{&Fill};
    TWorkSpaceManager Spaces{&Site, &Box};
    std::unique_ptr<TRunUI> Views;
    TfrmMySystem Tree;
    TfrmRegister Library;
    TfrmIOList IOList;
    TfrmDAQList Tags;
    TfrmProject Project;
    TfrmProp Panel;
};

TEST(ProjectSessionHeadless, OpensTheSampleProjectAndSavesTheSameFileWithoutAWindow) {
    TestApp();
    THeadlessHost host;
    const std::string sample = host.Path("Sample.qvp");
    fs::copy_file(QV_BIN_DIR "/Sample/Sample.qvp", sample);

    ASSERT_TRUE(host.Session.Open(sample)) << host.Errors << host.Log.All();
    EXPECT_EQ(host.Session.FileName(), sample);
    EXPECT_FALSE(host.Session.Modified);
    EXPECT_EQ(host.Tree.Model().rowCount(), 1) << "the sample's port";
    EXPECT_EQ(host.Tags.Model().Rows(TTagListModel::StandardGroup).size(), 10u)
        << "the sample's tags" << host.Log.All();
    ASSERT_FALSE(host.Views->RunPinList.empty()) << "the sample's view";

    // Saved to a new name through the save dialog: the shipped file again.
    const std::string copy = host.Path("Saved.qvp");
    host.Session.ChooseFile = [&copy](const std::string&, const std::string&, const std::string&,
                                      const std::string&, bool save) { return save ? copy : std::string(); };
    host.Session.SaveAsCommand();
    EXPECT_EQ(host.Errors, "");
    EXPECT_EQ(host.Session.FileName(), copy);
    EXPECT_EQ(ReadAll(copy), ReadAll(QV_BIN_DIR "/Sample/Sample.qvp"));

    // Saved again to its own file: the same.
    ASSERT_TRUE(host.Session.Save());
    EXPECT_EQ(ReadAll(copy), ReadAll(QV_BIN_DIR "/Sample/Sample.qvp"));
    EXPECT_FALSE(host.Session.Modified);

    // Not one window was shown on the way.
    for (QWidget* window : QApplication::topLevelWidgets())
        EXPECT_FALSE(window->isVisible()) << window->metaObject()->className();
    EXPECT_EQ(host.Log.All(), "");
}

} // namespace ProjectSessionHeadless
