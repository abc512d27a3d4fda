// The module's splash at creation and its about box through the splash library, the NC tab's stop
// request and the empty NC settings window.
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

#include "../hostkit/HostKit.h"
#include "ClsNCRun.h"
#include "ClsSplash.h"
#include "FormCNCConfig.h"
#include "FormMainTravicon.h"
#include "QVsplash.h"

namespace {

// Each call adds "mode|first|second;" to one string, so a single comparison checks the number,
// order and arguments of the calls.
struct TSplashRecord {
    std::string Calls;
    QImage Picture;
};
// The hook is a plain function pointer and can't carry an object, so the recorder finds its target
// here; null means nothing is recorded.
TSplashRecord* Record = nullptr;

void RecordSplash(QApplication* app, int32_t mode, const char* first, const char* second, QIODevice* picture,
                  int32_t colour, int32_t secondPicture) {
    if (Record) {
        Record->Calls += std::to_string(mode) + "|" + first + "|" + second + ";";
        Record->Picture.load(picture, nullptr);
        // Loading the image has moved the read position, so it is set back for the library, which
        // reads the same device next.
        picture->seek(0);
    }
    QV_ShowSplash(app, mode, first, second, picture, colour, secondPicture);
}

int OpenSplashes() {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "frmSplash" && w->isVisible())
            ++n;
    return n;
}

// Routes the module's splash calls through the recorder for its lifetime. The end waits until the
// splash is really gone, so that it can't count in the next test, and clears the pointer before
// Seen is destroyed.
struct TSplashScope {
    TSplashScope() {
        HostApp();
        Record = &Seen;
        SplashShowCall = &RecordSplash;
    }
    ~TSplashScope() {
        QV_HideSplash();
        WaitUntil([] { return OpenSplashes() == 0; }, 5000);
        SplashShowCall = &QV_ShowSplash;
        Record = nullptr;
    }
    TSplashRecord Seen;
};

TEST(MotionSplash, ShownOnceAtCreationAndNotOverAnOpenSplash) {
    {
        TSplashScope scope;
        ASSERT_EQ(OpenSplashes(), 0);
        auto window = std::make_unique<TfrmMainVX>();
        EXPECT_EQ(scope.Seen.Calls, "2|Version 1.5.1.8445|Build by 2024.05.16;");
        EXPECT_EQ(scope.Seen.Picture.size(), QSize(570, 320)) << "the module's picture";
        EXPECT_EQ(OpenSplashes(), 1) << "left open: the module never hides it";
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "frmSplash" && w->isVisible()) {
                QDir().mkpath(QV_SCREENSHOT_DIR);
                w->grab().save(QV_SCREENSHOT_DIR "/motion_splash.png");
            }
        // Created while the first splash is still open, so the count must stay at 1.
        auto second = std::make_unique<TfrmMainVX>();
        EXPECT_EQ(OpenSplashes(), 1);
    }
    // The host's splash still open: the library shows nothing more.
    TSplashScope scope;
    QImage host(570, 320, QImage::Format_RGB32);
    host.fill(Qt::white);
    QByteArray bytes;
    {
        QBuffer b(&bytes);
        b.open(QIODevice::WriteOnly);
        host.save(&b, "BMP");
    }
    QBuffer picture(&bytes);
    picture.open(QIODevice::ReadOnly);
    // Called directly, not through the hook, as the host's splash is not the module's and is not
    // recorded.
    QV_ShowSplash(qobject_cast<QApplication*>(QCoreApplication::instance()), 2, "host", "", &picture,
                  0xFFFFFF, 0);
    ASSERT_EQ(OpenSplashes(), 1);
    auto window = std::make_unique<TfrmMainVX>();
    EXPECT_EQ(OpenSplashes(), 1);
}

TEST(MotionSplash, AboutShowsTheModalBoxWithTheVersionAndBuild) {
    TSplashScope scope;
    TfrmMainVX window;
    // Creating the window has already shown a splash. It must be gone and its call forgotten, or
    // it would be mistaken for the about box.
    QV_HideSplash();
    ASSERT_TRUE(WaitUntil([] { return OpenSplashes() == 0; }, 5000));
    scope.Seen.Calls.clear();
    bool modal = false;
    // Set up before the click, which returns only once the modal box is closed.
    OnNextModal([&](QWidget* box) {
        modal = box->objectName() == "frmSplash" && box->isModal();
        box->close();
    });
    window.btnAbout->click();
    EXPECT_TRUE(modal);
    // The about box uses mode 0 where the creation splash uses 2, with the same two lines.
    EXPECT_EQ(scope.Seen.Calls, "0|Version 1.5.1.8445|Build by 2024.05.16;");
    EXPECT_EQ(OpenSplashes(), 0) << "closed before the call returned";
}

TEST(MotionSplash, TheNCStopRequestAndTheEmptyConfigWindow) {
    struct TTestRun : TNCRun {
        int Stops = 0;
        // Only marks the job as running, so RequestStop can be tested without any real work.
        void Start() { FRunning = true; }
        void Stop() override {
            ++Stops;
            TNCRun::Stop();
        }
    };
    TTestRun run;
    run.Start();
    // Both requests return 0, but a running job only gets the flag to end itself by, while an idle
    // one is stopped at once and keeps no flag.
    EXPECT_EQ(run.RequestStop(), 0);
    EXPECT_TRUE(run.StopRequested());
    EXPECT_EQ(run.Stops, 0) << "a running job ends itself";
    TTestRun idle;
    EXPECT_EQ(idle.RequestStop(), 0);
    EXPECT_FALSE(idle.StopRequested());
    EXPECT_EQ(idle.Stops, 1);
    HostApp();
    TfrmCNCConfig config;
    EXPECT_EQ(config.windowTitle().toStdString(), "NC Config");
    EXPECT_TRUE(config.findChildren<QWidget*>().isEmpty());
}

} // namespace
