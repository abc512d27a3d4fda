// The File group's commands on the real host of the motion edition: the save question and its
// answers, the file dialogs, the caption of the host's window and the close request, with a drive
// in the host's tree saved into the project and read back by the host's own project closures.
#include <QAbstractButton>
#include <QXmlStreamReader>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

#include "ClsDeviceLibraryModel.h"
#include "ClsMotionManager.h"
#include "ClsSystemTreeModel.h"
#include "ClsVXProjectFile.h"
#include "FormMain.h"
#include "FormMainTravicon.h"
#include "FormMsg.h"
#include "FormMySystem.h"
#include "FormRegister.h"
#include "MainHost.h"

namespace fs = std::filesystem;

namespace {

// Answers the next questions in turn (1 OK, 2 Cancel, 5 the third button); their texts land in the list.
std::shared_ptr<std::vector<std::string>> AnswerQuestions(std::vector<int> answers,
                                                          std::shared_ptr<std::vector<std::string>> seen = {}) {
    if (!seen)
        seen = std::make_shared<std::vector<std::string>>();
    if (answers.empty())
        return seen;
    OnNextModal([answers, seen](QWidget* modal) {
        auto* box = qobject_cast<TfrmMsg*>(modal);
        ASSERT_NE(box, nullptr);
        seen->push_back(box->lbMsg->text().toStdString());
        AnswerQuestions({answers.begin() + 1, answers.end()}, seen);
        const int answer = answers.front();
        (answer == TfrmMsg::mrOk ? box->btnOk : answer == TfrmMsg::mrIgnore ? box->btnIgnore : box->btnCancel)->click();
    });
    return seen;
}

// The names of the elements below the root of a file, read by a reader of the test's own.
std::vector<std::string> SectionsOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    QXmlStreamReader reader(QByteArray::fromStdString(bytes.str()));
    std::vector<std::string> names;
    int depth = 0;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && ++depth == 2)
            names.push_back(reader.name().toString().toStdString());
        else if (reader.isEndElement())
            --depth;
    }
    return names;
}

class MotionProjectCommands : public ::testing::Test {
protected:
    void SetUp() override {
        MainTestApp();
        Folder = std::make_unique<TMainFolder>();
        fs::create_symlink(fs::path(QV_BIN_DIR) / "tools" / "QV_Travicon.so", Folder->File("tools/QV_Travicon.so"));
        Host = std::make_unique<TMainHost>(std::vector<std::string>{"-popkinara"});
        ASSERT_TRUE(Host->Started());
        TfrmMySystem& system = *Host->Main().frmMySystem;
        ASSERT_TRUE(system.HMILink);
        Vx = static_cast<TfrmMainVX*>(system.HMILink.Object);
        Vx->FileDialog = [this](const std::string& title, const std::string& folder, const std::string&,
                                const std::string& proposed, bool save) {
            Dialogs.push_back((save ? "save|" : "open|") + title + "|" + folder + "|" + proposed);
            std::string answer;
            if (!DialogAnswers.empty()) {
                answer = DialogAnswers.front();
                DialogAnswers.erase(DialogAnswers.begin());
            }
            if (AfterDialog) {
                auto then = std::move(AfterDialog);
                AfterDialog = {};
                then();
            }
            return answer;
        };
    }
    void TearDown() override {
        if (Host && Vx && Vx->FModified)
            Vx->UpdateCaption(false);
        Host.reset();
        Folder.reset();
    }
    // A Nuv drive below a new TCP/IP port and Modbus master, unit 1.
    void AddDrive() {
        TLinkData* item = nullptr;
        for (const TLinkDevice* d : Host->Main().frmRegister->LibraryDevices())
            if (d->Header->ProductName == "Nuv Series")
                item = d->Link.get();
        ASSERT_TRUE(item);
        TTList<TDAQUseUnit> units;
        units.Add({"1", -1});
        ASSERT_TRUE(Host->Main().frmMySystem->AddDevice(item, 1, &units)) << Host->MessageText();
        ASSERT_EQ(Devices(), 1);
    }
    int Devices() const { return Vx->FManager->Count(); }
    int TreeRows() const { return int(Host->Main().frmMySystem->Model().Root()->Children.size()); }
    std::string Caption() const { return Host->Main().windowTitle().toStdString(); }
    std::string Path(const char* name) const { return Folder->File(name); }
    std::string T(int n) const { return Vx->Text(n); }

    std::unique_ptr<TMainFolder> Folder;
    std::unique_ptr<TMainHost> Host;
    TfrmMainVX* Vx = nullptr;
    std::vector<std::string> Dialogs, DialogAnswers;
    std::function<void()> AfterDialog;
};

TEST_F(MotionProjectCommands, NewAndOpenOnAModifiedProjectFollowTheAnswer) {
    struct TCase {
        const char* What;
        bool Open;
        std::vector<int> Answers;
        std::vector<std::string> DialogAnswers; // "" cancels the dialog
        bool Done;                              // the command was carried out
        int DevicesAfter;
        int DialogsShown;
    };
    const std::string saved = Path("saved.vxp");
    const TCase cases[] = {
        {"New, Cancel keeps everything", false, {2}, {}, false, 1, 0},
        {"New, the third button drops the changes", false, {5}, {}, true, 0, 0},
        {"New, OK saves first", false, {1}, {saved}, true, 0, 1},
        {"New, OK with the Save dialog cancelled ends the command", false, {1}, {""}, false, 1, 1},
        {"Open, Cancel asks for no file", true, {2}, {}, false, 1, 0},
        {"Open, the third button with the file dialog cancelled changes nothing", true, {5}, {""}, false, 1, 1},
        {"Open, the inner question cancelled ends the load", true, {5, 2}, {saved}, false, 1, 1},
    };
    // A file to open, holding no devices.
    ASSERT_TRUE(Vx->ProjectFile().Save(saved));
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        if (Devices() == 0)
            AddDrive();
        Vx->ProjectFile().Clear();
        Vx->MarkModified(nullptr);
        EXPECT_EQ(Caption(), "opKinara - [*]");
        Dialogs.clear();
        DialogAnswers = c.DialogAnswers;
        // The inner question of a load comes after the file dialog.
        std::shared_ptr<std::vector<std::string>> asked;
        if (c.Open && c.Answers.size() > 1) {
            asked = AnswerQuestions({c.Answers.front()});
            AfterDialog = [&] { AnswerQuestions({c.Answers.begin() + 1, c.Answers.end()}, asked); };
        } else {
            asked = AnswerQuestions(c.Answers);
        }
        const bool done = c.Open ? Vx->btnProjectOpenClick() : Vx->btnProjectNewClick();
        EXPECT_EQ(done, c.Done);
        EXPECT_EQ(asked->size(), c.Answers.size());
        if (!asked->empty())
            EXPECT_NE(asked->front().find(T(65)), std::string::npos) << asked->front();
        EXPECT_EQ(Devices(), c.DevicesAfter);
        EXPECT_EQ(TreeRows() > 0, c.DevicesAfter > 0) << "the host's tree goes with the tool's devices";
        EXPECT_EQ(int(Dialogs.size()), c.DialogsShown);
        EXPECT_EQ(Vx->FModified, !c.Done);
        EXPECT_EQ(Caption(), c.Done ? "opKinara - []" : "opKinara - [*]");
    }
}

TEST_F(MotionProjectCommands, SaveAndSaveAsChooseTheirDialogAndTheHostsSectionsComeBack) {
    AddDrive();
    // Save of a new project: the Save dialog, no name proposed.
    const std::string first = Path("first.vxp");
    DialogAnswers = {first};
    ASSERT_TRUE(Vx->btnProjectSaveClick());
    ASSERT_EQ(Dialogs.size(), 1u);
    EXPECT_EQ(Dialogs[0], "save|" + T(105) + "||");
    EXPECT_EQ(Caption(), "opKinara - [" + first + "]");
    EXPECT_TRUE(Vx->btnBrowse->isEnabled());
    // The frame, then the host's sections as the host writes them.
    EXPECT_EQ(SectionsOf(first), (std::vector<std::string>{"Project", "System", "UserTag", "UIList", "WorkSpace",
                                                           "General", "DAQList"}));
    EXPECT_EQ(TVXProjectFile::StoredPath(), first);
    // Saved again: no dialog.
    Vx->MarkModified(nullptr);
    EXPECT_EQ(Caption(), "opKinara - [" + first + "*]");
    ASSERT_TRUE(Vx->btnProjectSaveClick());
    EXPECT_EQ(Dialogs.size(), 1u);
    EXPECT_EQ(Caption(), "opKinara - [" + first + "]");
    // Save As offers the file's name in the last folder.
    const std::string second = Path("second.vxp");
    DialogAnswers = {second};
    ASSERT_TRUE(Vx->btnSaveasPrjClick());
    ASSERT_EQ(Dialogs.size(), 2u);
    EXPECT_EQ(Dialogs[1], "save|" + T(403) + "|" + Folder->Path() + "|first.vxp");
    // Its file deleted, Save shows the dialog with the old folder.
    fs::remove(second);
    DialogAnswers = {""};
    EXPECT_FALSE(Vx->btnProjectSaveClick());
    ASSERT_EQ(Dialogs.size(), 3u);
    EXPECT_EQ(Dialogs[2], "save|" + T(105) + "|" + Folder->Path() + "|" + Folder->Path());
    EXPECT_EQ(Vx->ProjectFile().FileName(), second) << "a cancelled dialog changes nothing";

    // New clears the tool's devices and the host's tree; the file brings the drive back.
    ASSERT_TRUE(Vx->btnProjectNewClick());
    EXPECT_EQ(Devices(), 0);
    EXPECT_EQ(TreeRows(), 0);
    EXPECT_FALSE(Vx->btnBrowse->isEnabled());
    EXPECT_EQ(Caption(), "opKinara - []");
    ASSERT_TRUE(Vx->LoadProject(first));
    EXPECT_EQ(Devices(), 1);
    EXPECT_GT(TreeRows(), 0);
    EXPECT_EQ(Caption(), "opKinara - [" + first + "]");
    EXPECT_TRUE(Vx->btnBrowse->isEnabled());
    // The folder command hands the file's path to the file manager.
    std::vector<std::string> shown;
    Vx->ShowInFolder = [&](const std::string& path) { shown.push_back(path); };
    Vx->btnBrowseClick();
    EXPECT_EQ(shown, std::vector<std::string>{first});
    fs::create_directories(QV_KEPT_DIR);
    fs::copy_file(first, fs::path(QV_KEPT_DIR) / "motion_project.vxp", fs::copy_options::overwrite_existing);
}

TEST_F(MotionProjectCommands, AFailedOpenTellsTheUserAndKeepsTheProject) {
    AddDrive();
    std::ofstream(Path("broken.vxp")) << "<opKinara><Project";
    for (const std::string& path : {Path("missing.vxp"), Path("broken.vxp")}) {
        SCOPED_TRACE(path);
        const auto told = AnswerQuestions({2});
        EXPECT_FALSE(Vx->LoadProject(path));
        ASSERT_EQ(told->size(), 1u);
        EXPECT_NE(told->front().find(path), std::string::npos) << told->front();
        EXPECT_EQ(Devices(), 1);
        EXPECT_GT(TreeRows(), 0);
    }
}

TEST_F(MotionProjectCommands, TheCloseRequestDisconnectsThenAsks) {
    struct TCase {
        const char* What;
        bool Modified;
        std::vector<int> Answers;
        std::vector<std::string> DialogAnswers;
        bool MayClose;
    };
    const TCase cases[] = {
        {"modified, Cancel", true, {2}, {}, false},
        {"modified, OK with the Save dialog cancelled", true, {1}, {""}, false},
        {"modified, OK saves", true, {1}, {Path("closing.vxp")}, true},
        {"modified, the third button", true, {5}, {}, true},
        {"unmodified", false, {}, {}, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        if (Devices() == 0)
            AddDrive();
        Vx->ProjectFile().Clear();
        Vx->UpdateCaption(c.Modified);
        DialogAnswers = c.DialogAnswers;
        const auto asked = AnswerQuestions(c.Answers);
        EXPECT_EQ(Vx->OnCloseRequest(), c.MayClose);
        EXPECT_EQ(asked->size(), c.Answers.size());
        EXPECT_EQ(Host->Main().connectState, 0) << "disconnected first";
        EXPECT_EQ(Devices(), c.MayClose ? 0 : 1);
        if (c.MayClose)
            EXPECT_EQ(Vx->ProjectFile().FileName(), "");
    }
    EXPECT_TRUE(fs::exists(Path("closing.vxp")));
}

} // namespace
