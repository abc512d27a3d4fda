// The project session with no window and no part at all: a section of the test's own keeps a note
// in the project's General element, and New, Open, Save, Save As and the close of a project go
// through the session to files on disk, which the test reads back with its own XML reader.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <pugixml.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "../common/TempFolder.h"
#include "ClsHostCommands.h"
#include "ClsProjectFile.h"
#include "ClsProjectSession.h"
#include "ClsPrjWatchdog.h"
#include "ClsRunControl.h"

namespace fs = std::filesystem;

namespace ProjectSessionFile {

// A part that keeps one note in General; what it was last told.
struct TNote {
    std::string Text;
    int Loads = 0;
    int Failed = 0;
};

class TNoteSection : public TProjectSection {
public:
    explicit TNoteSection(TNote& note) : FNote(note) {}
    void LoadSection(pugi::xml_node project, const TSectionFile&) override {
        FNote.Text = project.child("General").attribute("Note").as_string();
        ++FNote.Loads;
    }
    void SaveSection(pugi::xml_node project, const TSectionFile&) override {
        project.child("General").append_attribute("Note") = FNote.Text.c_str();
    }
    void SaveFailed() override { ++FNote.Failed; }

private:
    TNote& FNote;
};

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The note of a project file on disk, read by the test's own XML reader; "?" when it is no project.
std::string NoteOnDisk(const fs::path& path) {
    pugi::xml_document document;
    if (!document.load_file(path.c_str()))
        return "?";
    const pugi::xml_node root = document.child(TProjectFile::RootName);
    const pugi::xml_node general = root.child("Project").child("General");
    return root && general ? general.attribute("Note").as_string() : "?";
}

class SessionFile : public ::testing::Test {
protected:
    SessionFile() {
        Session.File().AddSection(std::make_unique<TNoteSection>(Note));
        Session.LastPath = &LastPath;
        Run.Watchdog = &Watchdog;
        Watchdog.State = 0;
        Session.ShowError = [this](const std::string& text) { Errors.push_back(text); };
        Session.OnCaption = [this](const std::string& path, bool marked) {
            Caption = path + (marked ? " *" : "");
        };
        Session.ChooseFile = [this](const std::string&, const std::string&, const std::string&,
                                    const std::string&, bool save) {
            ++Dialogs;
            return save ? SaveAnswer : std::string();
        };
        Session.AskSave = [this] {
            ++Questions;
            return SaveAnswerOnClose;
        };
    }
    ~SessionFile() override { TPrjWatchdog::Free(); }
    fs::path File(const std::string& name) const { return Folder.path / name; }
    // A project file written by the host itself, then left alone.
    fs::path Written(const std::string& name, const std::string& note) {
        TNote other;
        TProjectFile file;
        file.AddSection(std::make_unique<TNoteSection>(other));
        other.Text = note;
        file.SaveToFile(File(name).string());
        return File(name);
    }
    void Edit(const std::string& note) {
        Note.Text = note;
        Session.Changed();
    }

    TTempFolder Folder{"qv-session-file-"};
    THostCommands Commands;
    TRunControl Run{Commands};
    TProjectSession Session{Commands, Run};
    TPrjWatchdog& Watchdog = *TPrjWatchdog::Instance(); // the process's
    TNote Note;
    std::string LastPath;
    std::vector<std::string> Errors;
    std::string Caption = "-";
    std::string SaveAnswer; // the save dialog's answer; empty: cancelled
    int SaveAnswerOnClose = -1;
    int Dialogs = 0;
    int Questions = 0;
};

TEST_F(SessionFile, ANewProjectIsSavedThroughTheDialogThenToItsOwnFile) {
    Session.New();
    EXPECT_EQ(Session.FileName(), "");
    EXPECT_EQ(Watchdog.State, TPrjWatchdog::psNew);
    EXPECT_EQ(Caption, "");

    Edit("first");
    EXPECT_TRUE(Session.Modified);
    EXPECT_EQ(Caption, " *") << "never saved, marked";
    EXPECT_TRUE(Commands.Enabled(hcProjectSave));

    // A cancelled dialog saves nothing.
    EXPECT_FALSE(Session.Save());
    EXPECT_EQ(Dialogs, 1);
    EXPECT_TRUE(Session.Modified);
    EXPECT_TRUE(fs::is_empty(Folder.path));

    // A chosen name without an extension gets the project's.
    SaveAnswer = File("Plant").string();
    ASSERT_TRUE(Session.Save());
    const fs::path saved = File("Plant.qvp");
    EXPECT_EQ(Session.FileName(), saved.string());
    EXPECT_EQ(NoteOnDisk(saved), "first");
    EXPECT_FALSE(Session.Modified);
    EXPECT_FALSE(Commands.Enabled(hcProjectSave));
    EXPECT_TRUE(Commands.Enabled(hcProjectSaveAs));
    EXPECT_EQ(Caption, saved.string());
    EXPECT_EQ(LastPath, Folder.path.string());

    // The next save goes to the same file without a dialog.
    Edit("second");
    EXPECT_EQ(Caption, saved.string() + " *");
    ASSERT_TRUE(Session.Save());
    EXPECT_EQ(Dialogs, 2);
    EXPECT_EQ(NoteOnDisk(saved), "second");
    EXPECT_EQ(Errors, std::vector<std::string>{});
}

TEST_F(SessionFile, OpenReadsTheFileAndSaveAsLeavesTheOpenedFileAsItWas) {
    const fs::path north = Written("North.qvp", "north");
    const std::string northText = ReadAll(north);
    ASSERT_TRUE(Session.Open(north.string()));
    EXPECT_EQ(Note.Text, "north");
    EXPECT_EQ(Session.FileName(), north.string());
    EXPECT_FALSE(Session.Modified);
    EXPECT_FALSE(Commands.Enabled(hcProjectSave));
    EXPECT_TRUE(Commands.Enabled(hcProjectOpen));
    EXPECT_EQ(Caption, north.string());
    EXPECT_EQ(Watchdog.State, TPrjWatchdog::psOpened);
    EXPECT_EQ(Watchdog.ProjectPath, north.string());

    Edit("south");
    SaveAnswer = File("South.qvp").string();
    Session.SaveAsCommand();
    EXPECT_EQ(Session.FileName(), SaveAnswer);
    EXPECT_EQ(NoteOnDisk(SaveAnswer), "south");
    EXPECT_EQ(ReadAll(north), northText);
    EXPECT_FALSE(Session.Modified);

    // A cancelled Save As changes nothing.
    SaveAnswer.clear();
    Session.SaveAsCommand();
    EXPECT_EQ(Session.FileName(), File("South.qvp").string());

    // The file saved reads back as the project that was open.
    Note.Text.clear();
    ASSERT_TRUE(Session.Open(File("South.qvp").string()));
    EXPECT_EQ(Note.Text, "south");
    EXPECT_EQ(Errors, std::vector<std::string>{});
}

TEST_F(SessionFile, AFileThatCannotBeReadLeavesTheOpenProjectAlone) {
    const fs::path north = Written("North.qvp", "north");
    ASSERT_TRUE(Session.Open(north.string()));
    ASSERT_EQ(Note.Loads, 1);

    const struct {
        const char* Name;
        const char* Text;
    } broken[] = {
        {"Cut.qvp", "<Quorvista><Project><General Note=\"cut\""}, {"Empty.qvp", ""}, {"Text.qvp", "not xml"}};
    for (const auto& b : broken) {
        std::ofstream(File(b.Name), std::ios::binary) << b.Text;
        EXPECT_FALSE(Session.Open(File(b.Name).string())) << b.Name;
        EXPECT_EQ(Note.Loads, 1) << b.Name;
        EXPECT_EQ(Note.Text, "north") << b.Name;
        EXPECT_EQ(Session.FileName(), north.string()) << b.Name;
        EXPECT_TRUE(Commands.Enabled(hcProjectOpen)) << b.Name;
    }
    EXPECT_EQ(Errors.size(), std::size(broken));
    EXPECT_FALSE(Session.Open(File("Missing.qvp").string())) << "no such file";
    EXPECT_EQ(Session.FileName(), north.string());
}

TEST_F(SessionFile, ASaveThatFailsKeepsTheChangeAndTheFileOnDisk) {
    const fs::path north = Written("North.qvp", "north");
    ASSERT_TRUE(Session.Open(north.string()));
    Edit("changed");

    // Save As into a folder that is not there: reported, nothing written, still modified.
    SaveAnswer = (Folder.path / "missing" / "New.qvp").string();
    Session.SaveAsCommand();
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_NE(Errors[0].find(SaveAnswer), std::string::npos) << Errors[0];
    EXPECT_EQ(Note.Failed, 1);
    EXPECT_TRUE(Session.Modified);
    EXPECT_TRUE(Commands.Enabled(hcProjectSave));
    EXPECT_EQ(Session.FileName(), north.string());
    EXPECT_EQ(NoteOnDisk(north), "north");
    EXPECT_EQ(Caption, north.string() + " *");

    // The project's own file still takes the save.
    ASSERT_TRUE(Session.Save());
    EXPECT_EQ(NoteOnDisk(north), "changed");
}

TEST_F(SessionFile, TheSaveQuestionOfAModifiedProjectDecidesNewAndOpen) {
    const fs::path north = Written("North.qvp", "north");
    const fs::path south = Written("South.qvp", "south");
    ASSERT_TRUE(Session.Open(north.string()));

    // Stop: the project stays open and modified.
    Edit("edited");
    SaveAnswerOnClose = -1;
    Session.New();
    EXPECT_FALSE(Session.Open(south.string()));
    EXPECT_EQ(Questions, 2);
    EXPECT_EQ(Session.FileName(), north.string());
    EXPECT_TRUE(Session.Modified);
    EXPECT_EQ(Note.Text, "edited");

    // Save: the change goes to its file, then the other project opens.
    SaveAnswerOnClose = 1;
    ASSERT_TRUE(Session.Open(south.string()));
    EXPECT_EQ(NoteOnDisk(north), "edited");
    EXPECT_EQ(Note.Text, "south");

    // Go on without saving: a new project, the file untouched.
    Edit("dropped");
    SaveAnswerOnClose = 0;
    Session.New();
    EXPECT_EQ(Session.FileName(), "");
    EXPECT_FALSE(Session.Modified);
    EXPECT_EQ(NoteOnDisk(south), "south");
    EXPECT_EQ(Questions, 4);
}

TEST_F(SessionFile, TheCloseForgetsTheProjectAndAsksNothing) {
    ASSERT_TRUE(Session.Open(Written("North.qvp", "north").string()));
    Edit("edited");
    Session.Clear(true);
    EXPECT_EQ(Questions, 0) << "the window asks before it closes";
    EXPECT_EQ(Session.FileName(), "");
    EXPECT_FALSE(Session.Modified);
    EXPECT_EQ(Caption, "");
    EXPECT_EQ(Watchdog.State, TPrjWatchdog::psNew);
    EXPECT_EQ(NoteOnDisk(File("North.qvp")), "north");
}

} // namespace ProjectSessionFile
