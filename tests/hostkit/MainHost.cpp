/*
 * Runs the real main window inside a test, with its program folder and home redirected and its
 * splash calls recorded on the way to the library. A test makes the folder first and then the
 * host, whose command-line object calls back to build the window. From there the tests work by
 * waiting on the start-up signal, the message texts and the accepted close. Modal questions block
 * the call that raises them, so their answers are armed beforehand.
 */
#include "MainHost.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "../common/ProgramFolderCopy.h"
#include "ClsCommandParam.h"
#include "FormMessages.h"
#include "FormMsg.h"
#include "QVsplash.h"

namespace fs = std::filesystem;

void MainTestApp() {
    HostApp();
}

// ---- program folder

TMainFolder::TMainFolder(bool plugins) {
    MakeProgramFolderCopy(QV_BIN_DIR, Folder.path, plugins);
    // The home lies inside the copied folder and is passed in as a given one, so it goes with
    // Folder and not with the scope.
    Home = std::make_unique<THomeScope>(Folder.path / "home");
    BinDir = std::make_unique<TBinDirScope>(Folder.path.string());
}

// Members go in reverse order of declaration: Home and BinDir end their redirection before Folder
// is destroyed.
TMainFolder::~TMainFolder() = default;

void TMainFolder::Write(const std::string& name, const std::string& text) const {
    fs::create_directories(fs::path(File(name)).parent_path());
    std::ofstream(File(name), std::ios::binary) << text;
}

// A file that cannot be opened reads as an empty text; Exists tells the two apart.
std::string TMainFolder::Read(const std::string& name) const {
    std::ifstream in(File(name), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool TMainFolder::Exists(const std::string& name) const {
    return fs::exists(File(name));
}

// ---- splash calls

namespace {
// Guards SplashCalls, whichever thread a splash call comes from.
std::mutex SplashLock;
std::vector<std::string> SplashCalls;

void Record(const std::string& call) {
    const std::lock_guard<std::mutex> hold(SplashLock);
    SplashCalls.push_back(call);
}

void ShowSplash(QApplication* application, int32_t mode, const char* first, const char* second,
                QIODevice* picture, int32_t colour, int32_t secondPicture) {
    // Null texts are recorded as empty, since a null pointer cannot be appended to a string; the
    // library still gets the null. Mode 0 with "A", no second text and no picture gives "show
    // 0|A||none".
    Record("show " + std::to_string(mode) + "|" + (first ? first : "") + "|" + (second ? second : "") + "|" +
           (picture ? "picture" : "none"));
    QV_ShowSplash(application, mode, first, second, picture, colour, secondPicture);
}

void HideSplash() {
    Record("hide");
    QV_HideSplash();
}

void LoadingSplash(const char* text) {
    Record(std::string("loading ") + (text ? text : ""));
    QV_LoadingMsg(text);
}
} // namespace

std::vector<std::string> TakeSplashCalls() {
    const std::lock_guard<std::mutex> hold(SplashLock);
    // Taken and emptied under one lock, so no call is lost or returned twice.
    return std::exchange(SplashCalls, {});
}

TSplashCalls RecordingSplash() {
    return {ShowSplash, HideSplash, LoadingSplash};
}

// ---- host

TMainHost::TMainHost(const std::vector<std::string>& arguments, bool waitForStart) {
    MainTestApp();
    // Drops the calls left by an earlier host, so the record starts with this one.
    TakeSplashCalls();
    FParam = std::make_unique<TCommandParam>(arguments, [this] {
        auto window = std::make_unique<TfrmMain>(nullptr, RecordingSplash());
        // Only a plain pointer is kept, as ownership leaves with the return value. The signal is
        // connected before the window is handed over, so a start-up that ends early is still
        // noticed.
        FWindow = window.get();
        QObject::connect(window.get(), &TfrmMain::StartupFinished, [this] { FStarted = true; });
        return std::unique_ptr<TRunModeWindow>(std::move(window));
    });
    if (waitForStart)
        WaitStarted();
}

TMainHost::~TMainHost() {
    FParam.reset();
}

std::string TMainHost::MessageText() const {
    if (!FWindow || !FWindow->frmMessages)
        return {};
    // Takes in lines still waiting to be shown, which the export could otherwise lack.
    FWindow->frmMessages->ProcessPending();
    return FWindow->frmMessages->ExportText().toStdString();
}

bool TMainHost::SawMessage(const std::string& text) const {
    return MessageText().find(text) != std::string::npos;
}

bool TMainHost::WaitStarted() {
    // A missing window or an accepted close ends the wait early, and the last condition turns that
    // into false.
    return WaitUntil([this] { return FStarted || !FWindow || FWindow->closeAccepted; }, 30000) && FStarted;
}

// With no window there is nothing to close, which counts as closed. A refused close returns false
// and leaves the window usable.
bool TMainHost::Close() {
    if (!FWindow)
        return true;
    FWindow->close();
    return FWindow->closeAccepted;
}

void KeepLayoutFile(const std::string& name, const std::string& text) {
    const fs::path folder = fs::path(QV_KEPT_DIR) / "layouts";
    fs::create_directories(folder);
    std::ofstream(folder / name, std::ios::binary) << text;
}

std::string SaveMainShot(QWidget& widget, const std::string& name) {
    QDir().mkpath(QStringLiteral(QV_SCREENSHOT_DIR));
    const std::string path = std::string(QV_SCREENSHOT_DIR) + "/" + name;
    // Layouts settle over a few rounds of events after a resize.
    for (int round = 0; round < 5; ++round)
        QCoreApplication::processEvents();
    // A failed save fails the test without stopping it, and the path is returned either way.
    EXPECT_TRUE(widget.grab().save(QString::fromStdString(path))) << path;
    return path;
}

std::shared_ptr<std::string> AnswerNextChoice(int answer) {
    // Shared by the caller and the pending answer, so it lasts whichever finishes first; it stays
    // empty until a box is answered.
    auto text = std::make_shared<std::string>();
    OnNextModal([answer, text](QWidget* modal) {
        auto* box = qobject_cast<TfrmMsg*>(modal);
        ASSERT_NE(box, nullptr) << "a message box";
        *text = box->lbMsg->text().toStdString();
        // The text was read before this point because the click may end the box. An answer without
        // a button of its own, such as 0, rejects it.
        switch (answer) {
        case TfrmMsg::mrOk:
            box->btnOk->click();
            break;
        case TfrmMsg::mrCancel:
            box->btnCancel->click();
            break;
        case TfrmMsg::mrIgnore:
            box->btnIgnore->click();
            break;
        default:
            box->reject();
            break;
        }
    });
    return text;
}
