// What the analysis program's tests share: a program folder of their own (the build's copied, so
// config.ini can be written), the main window started as the program starts it with the About
// box's call recorded, and a plain analysis window that records what the main window hands it.
#pragma once
#include <QImage>
#include <cstdint>
#include <QScrollArea>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "FormMain.h"
#include "FormRUI.h"
#include "common/BinDirScope.h"
#include "common/ImageShare.h"
#include "common/TempFolder.h"

// The build's program folder copied (lang linked, config.ini and Device copied).
class TProgramCopy {
public:
    TProgramCopy();
    std::string Path() const { return FFolder.path.string(); }
    std::string ConfigPath() const { return Path() + "/config.ini"; }
    void WriteConfig(const std::string& text) const;
    std::string ReadConfig() const;

private:
    TTempFolder FFolder{"qv-lens-bin-"};
};

// The last call of the About box.
struct TSplashRecord {
    int Calls = 0;
    int Mode = -1;
    std::string First;
    std::string Second;
    QByteArray Picture;
    int Colour = -1;
    int Choice = -1;
};
TSplashRecord& SplashRecord();
lens::TSplashCalls RecordingSplash();

// A plain analysis window: it writes its kind in its layout and notes each hand-over with what the
// main window's lists held at that moment.
class TTestWindow : public lens::TFormRUI {
public:
    explicit TTestWindow(QScrollArea* owner, const std::string& id = "0");
    void setLocals(const TTList<std::string>& texts) override;
    void setSecondLocals(const TTList<std::string>& texts) override;
    void TakeServices(const lens::TWindowServices& services) override;
    void SaveLayout(pugi::xml_node ui) override;
    // Notes the layout it is given: its Caption element becomes the caption.
    void LoadLayout(pugi::xml_node ui, lens::TLensTreeView* sourceTree, bool includeSources) override;

    struct TCall {
        std::string What;
        bool Listed;   // in the main window's window list at that moment
        bool Closures; // the close and moved closures were set
    };
    std::vector<TCall> Calls;
    std::vector<std::string> Texts;
    std::vector<std::string> SecondTexts;
    lens::TWindowServices Services;
    std::string Id;
    lens::TfrmMain* Main = nullptr;
    // What LoadLayout was given.
    struct TLoaded {
        bool Called = false;
        std::string Caption;
        lens::TLensTreeView* Tree = nullptr;
        bool IncludeSources = false;
        bool ModifiedClosureSet = false;
    } Loaded;
};

// A window class that makes test windows.
lens::TWindowClass TestWindowClass(lens::TfrmMain* main, const std::string& id = "0", int windowType = 0);

// The main window on a program folder of its own, shown and past its start-up timer.
class LensShellFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Creates and shows the main window (the config.ini of the copy may be written before); its
    // start-up timer, checked to run with its interval, is given its tick at once (the main
    // window's own case waits for it).
    void StartMain();
    // A new test window through the main window's creation path.
    TTestWindow* NewTestWindow(lens::TWindowKind kind = lens::TWindowKind::Spread);
    // The box of work space index.
    QScrollArea* Box(int index) const;
    // Adds a work space by its command, the name dialog answered with name.
    QScrollArea* AddWorkSpace(const std::string& name);
    // Shows the work space's panel in front.
    void ShowWorkSpace(int index);

    std::unique_ptr<TProgramCopy> Folder;
    std::unique_ptr<TBinDirScope> BinDir;
    std::unique_ptr<lens::TfrmMain> Main;
};

// The main window's own cases.
class LensShellMainWindow : public LensShellFixture {};

// The memory the process holds now: its resident pages in bytes.
int64_t ResidentBytes();
// Gives a running timer its tick now, as the event loop does once its interval is over.
void TickNow(QTimer& timer);
// Runs the events until done holds (bounded, seconds).
bool WaitUntil(const std::function<bool()>& done, int ms = 10000);
// Runs action on the modal window named name once it shows (inside the caller's modal call).
void WhenModal(const QString& name, std::function<void(QWidget*)> action);
// Saves a screenshot to the build's screenshot folder and compares it with the reference of the
// same name beside the tests (QV_UPDATE_REFERENCES=1 writes the reference).
void CheckScreenshot(const QImage& shot, const QString& name, double share = 0.03);
