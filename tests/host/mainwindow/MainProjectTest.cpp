// The project commands of the main window on real project files: New, Open (dialog, drop, command
// line), Save, Save As, the caption's marker, the save question, and files that cannot be read.
#include <QAction>
#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QToolButton>
#include <filesystem>
#include <gtest/gtest.h>

#include "../system/SystemHost.h"
#include "ClsDeviceLibraryModel.h"
#include "ClsMainTexts.h"
#include "ClsPrjWatchdog.h"
#include "ClsProjectFile.h"
#include "ClsSystemTreeModel.h"
#include "FormMain.h"
#include "FormMySystem.h"
#include "FormRegister.h"
#include "MainHost.h"

namespace fs = std::filesystem;

namespace {

// Runs the New, Open, Save, Save As, drop, command-line and close paths against a real window and
// real files in a test folder. Each test starts with an empty project and usually adds a meter,
// saves it through the replaced file dialog, then compares tree text, title, flags and file bytes.
// Start installs the scripted chooser and dialog, and Stop answers any pending save question and
// releases the window. A question must be answered ahead with AnswerNextChoice, before the command
// that raises it. Tests that need another command line call Start again, and Folder keeps the
// files across that restart.
class MainProject : public ::testing::Test {
protected:
    void SetUp() override { Start({"-pquorvista"}); }
    void TearDown() override { Stop(); }

    void Start(const std::vector<std::string>& arguments) {
        Stop();
        Host = std::make_unique<TMainHost>(arguments);
        ASSERT_TRUE(Host->Started());
        Script.Answer = 1; // a new TCP/IP port
        // The hooks are set only once the host has started, so a project from the command line is
        // loaded before they are in place.
        Main().frmMySystem->ChooserFactory = [this](QWidget*) {
            return std::unique_ptr<TComInterfaceChooser>(new TScriptedChooser(Script));
        };
        Main().FileDialog = [this](const std::string& title, const std::string& folder, const std::string&,
                                   const std::string& proposed, bool save) {
            // One entry per dialog, such as "save <title>|<folder>|<proposed name>", so tests can
            // check both the count and the kind.
            Dialogs.push_back((save ? "save " : "open ") + title + "|" + folder + "|" + proposed);
            // The path serves one dialog only. The exchange leaves NextFile empty, and the window
            // takes an empty answer as a cancel.
            return std::exchange(NextFile, std::string());
        };
    }
    void Stop() {
        // A changed project would ask at the close, so answer 5 (go on without saving) is queued
        // first. A window that has already accepted its close asks nothing more, and a queued
        // answer would be left over.
        if (Host && Host->Window() && Main().projectModified && !Main().closeAccepted)
            AnswerNextChoice(5);
        Host.reset();
    }
    TfrmMain& Main() { return Host->Main(); }

    void AddMeter() {
        TLinkData* item = nullptr;
        for (const TLinkDevice* d : Main().frmRegister->LibraryDevices())
            if (d->Header->ProductName == "Sample Power Meter")
                item = d->Link.get();
        // A failed ASSERT leaves only this helper, not the calling test. The item stays owned by
        // the library device.
        ASSERT_NE(item, nullptr);
        Main().frmMySystem->AddDevice(item, -1, nullptr);
    }
    // The device tree as text: a line a node, indented by level.
    std::string TreeText() {
        TSystemTreeModel& model = Main().frmMySystem->Model();
        std::string text;
        // Held in a std::function so that the lambda can call itself for the children.
        const std::function<void(TSystemNode*, int)> walk = [&](TSystemNode* node, int level) {
            for (const auto& child : node->Children) {
                text += std::string(size_t(level) * 2, ' ');
                for (int column = 0; column < 2; ++column)
                    text += model.data(model.IndexOf(child.get(), column), Qt::DisplayRole)
                                .toString()
                                .toStdString() +
                            "|";
                text += "\n";
                walk(child.get(), level + 1);
            }
        };
        // The root gets no line of its own, so an empty project gives "". Its children start at
        // level 0, and a node two levels further down is indented by four spaces.
        walk(model.Root(), 0);
        return text;
    }
    std::string Title() { return Main().windowTitle().toStdString(); }
    // Saves the open (changed) project under a new name through the save dialog.
    std::string SaveAsNew(const std::string& name) {
        // Needs a changed project without a file name: Save is disabled when nothing changed, and
        // a named project is saved without a dialog, which would leave NextFile set. The result is
        // the window's own name for the file, with an extension it may have added.
        NextFile = Folder.File(name);
        Main().actProjectSave->trigger();
        return Main().ProjectFileName();
    }

    TMainFolder Folder;
    TScriptedChooser::TScript Script;
    // The window's hooks capture this fixture and use NextFile and Dialogs, which are destroyed
    // before Host. Stop in TearDown therefore has to release the window first.
    std::unique_ptr<TMainHost> Host;
    std::string NextFile;
    std::vector<std::string> Dialogs;
};

TEST_F(MainProject, SaveOfANeverSavedProjectAsksForANameAndAddsTheExtension) {
    EXPECT_EQ(Title(), "Quorvista");
    AddMeter();
    EXPECT_EQ(Title(), "Quorvista - *");
    EXPECT_TRUE(Main().actProjectSave->isEnabled());
    NextFile = Folder.File("Plant A");
    Main().actProjectSave->trigger();
    const std::string path = Folder.File("Plant A.qvp");
    ASSERT_EQ(Dialogs.size(), 1u);
    // rfind with position 0 tests for a prefix; the folder and proposed name after the bar are
    // left open.
    EXPECT_EQ(Dialogs[0].rfind("save " + Main().MainText(mtSaveTitle) + "|", 0), 0u) << Dialogs[0];
    EXPECT_TRUE(fs::is_regular_file(path));
    EXPECT_EQ(Main().ProjectFileName(), path);
    EXPECT_EQ(Title(), "Quorvista - [" + path + "]");
    EXPECT_FALSE(Main().projectModified);
    EXPECT_FALSE(Main().actProjectSave->isEnabled());
    EXPECT_TRUE(Main().actSaveasPrj->isEnabled());
    EXPECT_EQ(Main().config.LastPath, Folder.Path());

    // A change marks the named project; a second save goes to the same file without a dialog.
    Main().OnProjectChanged(nullptr);
    // With a file name the star stands inside the brackets; without one it follows the dash, as in
    // "Quorvista - *".
    EXPECT_EQ(Title(), "Quorvista - [" + path + "*]");
    Main().actProjectSave->trigger();
    EXPECT_EQ(Dialogs.size(), 1u);
    EXPECT_EQ(Title(), "Quorvista - [" + path + "]");

    // A cancelled dialog saves nothing and leaves the marker.
    Main().actProjectNew->trigger();
    AddMeter();
    // The first save used up NextFile, so this dialog returns an empty path.
    Main().actProjectSave->trigger();
    EXPECT_TRUE(Main().projectModified);
    EXPECT_EQ(Title(), "Quorvista - *");
}

TEST_F(MainProject, SavedProjectOpensAgainWithTheSameTreeAndSavesTheSameBytes) {
    AddMeter();
    const std::string path = SaveAsNew("Line.qvp");
    ASSERT_FALSE(path.empty());
    const std::string tree = TreeText();
    ASSERT_FALSE(tree.empty());

    // The project has just been saved, so New asks nothing and no answer is queued.
    Main().actProjectNew->trigger();
    EXPECT_EQ(TreeText(), "");
    EXPECT_EQ(Main().ProjectFileName(), "");
    EXPECT_EQ(Title(), "Quorvista");

    EXPECT_EQ(Main().watchdog->State, TPrjWatchdog::psNew);
    NextFile = path;
    Main().actProjectOpen->trigger();
    EXPECT_EQ(Main().ProjectFileName(), path);
    EXPECT_EQ(Main().watchdog->State, TPrjWatchdog::psOpened);
    EXPECT_EQ(Main().watchdog->ProjectPath, path);
    EXPECT_EQ(TreeText(), tree);
    EXPECT_EQ(Title(), "Quorvista - [" + path + "]");
    EXPECT_FALSE(Main().projectModified);
    EXPECT_TRUE(Main().actConnect->isEnabled());
    EXPECT_TRUE(Main().initDone);

    const std::string first = Folder.Read("Line.qvp");
    // Nothing has changed since the open, so Save is switched on by hand before the save is run
    // directly.
    Main().actProjectSave->setEnabled(true);
    ASSERT_TRUE(Main().SaveCurrentProject());
    EXPECT_EQ(Folder.Read("Line.qvp"), first) << "an unchanged project saves the same bytes";
}

TEST_F(MainProject, SaveAsWritesANewFileAndKeepsTheDialogFolder) {
    AddMeter();
    const std::string first = SaveAsNew("First.qvp");
    const std::string lastPath = Main().config.LastPath;
    fs::create_directories(Folder.File("other"));
    NextFile = Folder.File("other/Second");
    Main().actSaveasPrj->trigger();
    const std::string second = Folder.File("other/Second.qvp");
    EXPECT_TRUE(fs::is_regular_file(second));
    EXPECT_EQ(Main().ProjectFileName(), second);
    EXPECT_EQ(Title(), "Quorvista - [" + second + "]");
    // Save sets LastPath to the folder of its file, while Save As into "other" leaves it as it
    // was.
    EXPECT_EQ(Main().config.LastPath, lastPath);
    EXPECT_EQ(Folder.Read("First.qvp"), Folder.Read("other/Second.qvp"))
        << "both carry the same project (the name is not in the file)";
}

TEST_F(MainProject, SaveQuestionOfNewAndOpenHasThreeAnswers) {
    AddMeter();
    const std::string saved = SaveAsNew("Kept.qvp");
    const std::string tree = TreeText();
    // Sets the changed mark without touching the tree, so the question comes up while the tree
    // still equals the saved one.
    Main().OnProjectChanged(nullptr);

    // Cancel: nothing changes, the flags included.
    std::shared_ptr<std::string> question = AnswerNextChoice(2);
    Main().actProjectNew->trigger();
    EXPECT_NE(question->find("Kept.qvp"), std::string::npos) << *question;
    EXPECT_NE(question->find(Main().MainText(mtSaveQuestion)), std::string::npos);
    EXPECT_TRUE(Main().projectModified);
    EXPECT_EQ(TreeText(), tree);
    // Answer 0 counts as a cancel too, just like 2.
    AnswerNextChoice(0);
    EXPECT_FALSE(Main().OpenProject(saved));
    EXPECT_TRUE(Main().initDone) << "restored after a cancelled open";
    EXPECT_TRUE(Main().projectModified);

    // OK saves first, then the new project starts.
    AddMeter(); // a second device under the same port and master
    const std::string twoDevices = TreeText();
    AnswerNextChoice(1);
    Main().actProjectNew->trigger();
    EXPECT_EQ(TreeText(), "");
    Main().OpenProject(saved);
    EXPECT_EQ(TreeText(), twoDevices) << "the answer OK saved the change";

    // The third answer goes on without saving.
    Main().actProjectNew->trigger();
    Main().OpenProject(saved);
    // The tree is emptied and marked as changed by hand. Had answer 5 saved it, the reopened file
    // would show no devices.
    Main().frmMySystem->Clear(false);
    Main().OnProjectChanged(nullptr);
    AnswerNextChoice(5);
    EXPECT_TRUE(Main().OpenProject(saved));
    EXPECT_EQ(TreeText(), twoDevices) << "the change was dropped";
}

TEST_F(MainProject, FileThatCannotBeReadLeavesTheOpenProjectAndTheFileAlone) {
    AddMeter();
    const std::string good = SaveAsNew("Good.qvp");
    const std::string tree = TreeText();
    const std::string bytes = Folder.Read("Good.qvp");
    struct TCase {
        const char* Name;
        std::string Text;
    };
    // Half of a good file, plain text and nothing at all must fail alike. The good project stays
    // open throughout, so each pass also checks that the one before left nothing behind.
    for (const TCase& c : {TCase{"Cut.qvp", bytes.substr(0, bytes.size() / 2)},
                           {"NotXml.qvp", "this is no project"},
                           {"Empty.qvp", ""}}) {
        Folder.Write(c.Name, c.Text);
        std::shared_ptr<std::string> box = AnswerNextChoice(1);
        EXPECT_FALSE(Main().OpenProject(Folder.File(c.Name))) << c.Name;
        EXPECT_NE(box->find(c.Name), std::string::npos) << "the box names the file: " << *box;
        EXPECT_TRUE(Host->SawMessage(c.Name)) << Host->MessageText();
        EXPECT_EQ(Main().ProjectFileName(), good);
        EXPECT_EQ(TreeText(), tree);
        EXPECT_EQ(Title(), "Quorvista - [" + good + "]");
        EXPECT_TRUE(Main().actProjectOpen->isEnabled());
        EXPECT_TRUE(Main().btnProjectOpen->isEnabled());
        EXPECT_TRUE(Main().actConnect->isEnabled());
        EXPECT_TRUE(Main().initDone);
        EXPECT_EQ(Folder.Read(c.Name), c.Text) << "the bad file is not touched";
    }
    // A missing file is ignored without a message.
    EXPECT_FALSE(Main().OpenProject(Folder.File("Missing.qvp")));
    EXPECT_EQ(Main().ProjectFileName(), good);
}

TEST_F(MainProject, DropOfTwoFilesOpensTheFirst) {
    AddMeter();
    const std::string first = SaveAsNew("One.qvp");
    NextFile = Folder.File("Two.qvp");
    Main().actSaveasPrj->trigger();
    // New clears the file name, so the name checked at the end can only come from the drop.
    Main().actProjectNew->trigger();
    // Two files dropped on the window, as the desktop drops them.
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QString::fromStdString(first)),
                   QUrl::fromLocalFile(QString::fromStdString(Folder.File("Two.qvp")))});
    // Both events only point to the mime data, which has to outlive them. The enter event goes
    // first, as in a real drag.
    QDragEnterEvent enter(QPoint(400, 300), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&Main(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(400, 300), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&Main(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(Main().ProjectFileName(), first);
}

TEST_F(MainProject, CommandLineOpensTheProjectWithoutSplashAndCaseBlindExtension) {
    AddMeter();
    SaveAsNew("Plant.QVP");
    const std::string tree = TreeText();
    // The upper-case extension is kept as typed and no second one is added.
    ASSERT_TRUE(fs::is_regular_file(Folder.File("Plant.QVP")));
    Start({"-pquorvista", Folder.File("Plant.QVP")});
    EXPECT_EQ(Main().ProjectFileName(), Folder.File("Plant.QVP"));
    EXPECT_EQ(TreeText(), tree);
    EXPECT_EQ(Title(), "Quorvista - [" + Folder.File("Plant.QVP") + "]");
    // No recorded splash call may begin with "show".
    for (const std::string& call : TakeSplashCalls())
        EXPECT_NE(call.rfind("show", 0), 0u) << "no splash with a project: " << call;
}

TEST_F(MainProject, ToolScreenModeWithoutItsToolOpensTheProjectOfTheCommandLine) {
    AddMeter();
    const std::string path = SaveAsNew("Edition.qvp");
    const std::string tree = TreeText();
    Start({"-popkinara", path});
    EXPECT_TRUE(Main().ToolScreenMissing());
    EXPECT_EQ(Main().ProjectFileName(), path);
    EXPECT_EQ(TreeText(), tree);
    // The title carries neither path nor brackets here, although a project is open.
    EXPECT_EQ(Title(), "opKinara") << "this edition keeps its caption";
}

TEST_F(MainProject, UnreadableProjectOfTheCommandLineLeavesAWorkingWindow) {
    // The three elements are never closed, so this is not well-formed XML.
    Folder.Write("Broken.qvp", "<Quorvista><Project><System>");
    // The box appears during startup, inside Start, so its answer is queued before.
    std::shared_ptr<std::string> box = AnswerNextChoice(1);
    Start({"-pquorvista", Folder.File("Broken.qvp")});
    EXPECT_TRUE(Main().isEnabled());
    EXPECT_NE(box->find("Broken.qvp"), std::string::npos);
    EXPECT_EQ(Main().ProjectFileName(), "");
    EXPECT_TRUE(Main().actProjectOpen->isEnabled());
    EXPECT_EQ(TakeSplashCalls().back(), "hide");
}

TEST_F(MainProject, CloseOfAChangedNamedProjectSavesOnOkAndRecordsItsFolder) {
    AddMeter();
    const std::string path = SaveAsNew("Closing.qvp");
    // Makes the tree differ from the file, which still holds the meter. A close that saved nothing
    // would bring the meter back after the restart.
    Main().frmMySystem->Clear(false);
    Main().OnProjectChanged(nullptr);
    std::shared_ptr<std::string> question = AnswerNextChoice(1);
    EXPECT_TRUE(Host->Close());
    EXPECT_NE(question->find("Closing.qvp"), std::string::npos) << *question;
    // The window is released before config.ini is read, so settings written as late as its end are
    // included.
    Host.reset();
    const std::string config = Folder.Read("config.ini");
    EXPECT_NE(config.find("LastPath=" + Folder.Path()), std::string::npos) << config;
    Start({"-pquorvista", path});
    EXPECT_EQ(TreeText(), "") << "the emptied tree was saved at the close";
}

} // namespace
