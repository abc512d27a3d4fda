/*
 * Gives a test a main window that runs on a private copy of the program folder. SetUp makes the
 * copy and opens the bin folder scope on it, StartMain builds and shows the window, and TearDown
 * undoes this in reverse order. The splash closure and the test windows record what they are
 * handed, so a case acts on the main window and then reads SplashRecord or a window's Calls. The
 * splash record is one static object for the whole process, which SetUp resets.
 */
#include "LensFixture.h"

#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QDir>
#include <QDockWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTimerEvent>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "ClsWorkSpaceManager.h"
#include "FormSetName.h"
#include "common/EventWait.h"
#include "common/ModalDriver.h"
#include "common/ProgramFolderCopy.h"

TProgramCopy::TProgramCopy() {
    MakeProgramFolderCopy(QV_BIN_DIR, FFolder.path, false);
}

void TProgramCopy::WriteConfig(const std::string& text) const {
    std::ofstream(ConfigPath(), std::ios::binary | std::ios::trunc) << text;
}

std::string TProgramCopy::ReadConfig() const {
    std::ifstream in(ConfigPath(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TSplashRecord& SplashRecord() {
    static TSplashRecord record;
    return record;
}

lens::TSplashCalls RecordingSplash() {
    return {[](QApplication*, int32_t mode, const char* first, const char* second, QIODevice* picture,
               int32_t colour, int32_t choice) {
        TSplashRecord& record = SplashRecord();
        ++record.Calls;
        record.Mode = mode;
        // A null text is kept as an empty one, because a std::string must not be built from a null
        // pointer.
        record.First = first ? first : "";
        record.Second = second ? second : "";
        record.Picture.clear();
        // Rewound first, since the caller may hand the device over at its end after writing; with
        // no device, or one that refuses the seek, the picture stays empty.
        if (picture && picture->seek(0))
            record.Picture = picture->readAll();
        record.Colour = colour;
        record.Choice = choice;
    }};
}

TTestWindow::TTestWindow(QScrollArea* owner, const std::string& id) : lens::TFormRUI(owner), Id(id) {}

void TTestWindow::setLocals(const TTList<std::string>& texts) {
    // Appended, not replaced: a second call leaves the texts of both in Texts.
    for (const std::string& text : texts)
        Texts.push_back(text);
    // Both flags are taken at the moment of the call, so a case can check the order of listing,
    // closures and hand-overs afterwards. Without Main, Listed is false.
    Calls.push_back({"texts", Main && Main->Session.Windows.IndexOf(this) >= 0, bool(OnWindowClose)});
}

void TTestWindow::setSecondLocals(const TTList<std::string>& texts) {
    for (const std::string& text : texts)
        SecondTexts.push_back(text);
    Calls.push_back({"second texts", Main && Main->Session.Windows.IndexOf(this) >= 0, bool(OnWindowClose)});
}

void TTestWindow::TakeServices(const lens::TWindowServices& services) {
    Services = services;
    Calls.push_back({"services", Main && Main->Session.Windows.IndexOf(this) >= 0, bool(OnWindowClose)});
}

void TTestWindow::SaveLayout(pugi::xml_node ui) {
    ui.append_child("ID").text().set(Id.c_str());
    ui.append_child("Caption").text().set(windowTitle().toUtf8().constData());
}

void TTestWindow::LoadLayout(pugi::xml_node ui, lens::TLensTreeView* sourceTree, bool includeSources) {
    Loaded.Called = true;
    // A layout without a Caption element gives an empty text here, and the window title becomes
    // empty with it.
    Loaded.Caption = ui.child("Caption").text().get();
    Loaded.Tree = sourceTree;
    Loaded.IncludeSources = includeSources;
    Loaded.ModifiedClosureSet = bool(OnModified);
    setWindowTitle(QString::fromStdString(Loaded.Caption));
    Calls.push_back({"layout", Main && Main->Session.Windows.IndexOf(this) >= 0, bool(OnWindowClose)});
}

lens::TWindowClass TestWindowClass(lens::TfrmMain* main, const std::string& id, int windowType) {
    lens::TWindowClass windowClass;
    // The closure keeps the plain main pointer, so that window must outlive each use of the class.
    // Main is set before the window is returned, which lets the later hand-overs look into the
    // window list.
    windowClass.Create = [main, id, windowType](QScrollArea* owner) {
        auto* window = new TTestWindow(owner, id);
        window->Main = main;
        window->WindowType = windowType;
        window->setWindowTitle(QString::fromStdString("Test " + id));
        return window;
    };
    return windowClass;
}

void LensShellFixture::SetUp() {
    Folder = std::make_unique<TProgramCopy>();
    BinDir = std::make_unique<TBinDirScope>(Folder->Path());
    SplashRecord() = {};
}

void LensShellFixture::StartMain() {
    Main = std::make_unique<lens::TfrmMain>(RecordingSplash());
    bool started = false;
    // Connected before the window shows: the wait for exposure runs events, so the start-up timer
    // may fire inside it. In that case started is already true and no tick is sent.
    QObject::connect(Main.get(), &lens::TfrmMain::StartupFinished, [&started] { started = true; });
    Main->resize(1000, 700);
    Main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Main.get()));
    if (!started) {
        // TickNow needs a running timer, whose id the event must carry.
        ASSERT_TRUE(Main->TimerInit.isActive());
        EXPECT_EQ(Main->TimerInit.interval(), lens::TfrmMain::StartupDelayMs);
        TickNow(Main->TimerInit);
    }
    ASSERT_TRUE(WaitUntil([&] { return started; }));
}

void LensShellFixture::TearDown() {
    if (Main) {
        Main->Session.SetNew(); // no question at the end
        Main.reset();
    }
    // Objects left to deleteLater are deleted now, while the program folder is still there.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    BinDir.reset();
    Folder.reset();
}

TTestWindow* LensShellFixture::NewTestWindow(lens::TWindowKind kind) {
    // The cast is unchecked: the window class behind kind must be one that creates a TTestWindow.
    return static_cast<TTestWindow*>(Main->NewWindow(kind));
}

QScrollArea* LensShellFixture::Box(int index) const {
    return Main->WorkSpaces->GetBox(index);
}

QScrollArea* LensShellFixture::AddWorkSpace(const std::string& name) {
    const int before = Main->WorkSpaces->GetCount();
    // Armed before the click, because the click does not return until the dialog is closed.
    WhenModal(QStringLiteral("frmSetName"), [name](QWidget* modal) {
        auto* dialog = static_cast<TfrmSetName*>(modal);
        dialog->edtName->setText(QString::fromStdString(name));
        dialog->accept();
    });
    Main->btnAddScreenClick();
    // With two work spaces before, the count must now be three and the new box is Box(2);
    // otherwise the caller gets null.
    return Main->WorkSpaces->GetCount() == before + 1 ? Box(before) : nullptr;
}

void LensShellFixture::ShowWorkSpace(int index) {
    Main->WorkSpaces->SetActiveIndex(index);
    WaitUntil([&] { return Main->WorkSpaces->FindShowingWorkSpace() == Box(index); });
}

int64_t ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    int64_t size = 0, resident = 0;
    statm >> size >> resident;
    // The second field of statm counts pages: 2500 pages of 4096 bytes give 10240000. An
    // unreadable file gives 0.
    return resident * int64_t(::sysconf(_SC_PAGESIZE));
}

void TickNow(QTimer& timer) {
    QTimerEvent tick(timer.timerId());
    QCoreApplication::sendEvent(&timer, &tick);
}

bool WaitUntil(const std::function<bool()>& done, int ms) {
    return WaitForEvents(done, ms);
}

void WhenModal(const QString& name, std::function<void(QWidget*)> action) {
    WhenModalNamed(name, std::move(action));
}

void CheckScreenshot(const QImage& shot, const QString& name, double share) {
    const QImage image = shot.convertToFormat(QImage::Format_RGB32);
    QDir().mkpath(QStringLiteral(QV_SCREENSHOT_DIR));
    ASSERT_TRUE(image.save(QStringLiteral(QV_SCREENSHOT_DIR "/") + name));
    const QString reference = QStringLiteral(QV_TEST_DATA_DIR "/") + name;
    // Updating does not skip the comparison, which then runs against the picture just written.
    if (qEnvironmentVariableIsSet("QV_UPDATE_REFERENCES")) {
        QDir().mkpath(QStringLiteral(QV_TEST_DATA_DIR));
        ASSERT_TRUE(image.save(reference));
    }
    const QImage expected(reference);
    ASSERT_FALSE(expected.isNull()) << "reference picture missing: " << reference.toStdString();
    // Text rendering may differ a little between font builds; the layout may not.
    EXPECT_LT(DifferentShare(image, expected.convertToFormat(QImage::Format_RGB32), 40), share)
        << name.toStdString();
}
