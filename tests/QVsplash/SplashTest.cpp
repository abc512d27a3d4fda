// The splash library through its exports, as its users call them: the windows of the three modes,
// the loading line, the picture choice, the transition's window outline, the fade and every call
// that does not fit the state. Pictures are compared with the library's own artwork.
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QEventLoop>
#include <QMainWindow>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>

#include "../common/QVTestApp.h"
#include "../common/WaitEvents.h"
#include "QVsplash.h"

namespace {

// A QRect built from two corner points includes both, so this area is 296 pixels wide (250 to 545)
// and 19 high (17 to 35).
const QRect VersionRect(QPoint(250, 17), QPoint(545, 35));
const QRect LoadingRect(QPoint(24, 236), QPoint(545, 254));
const QRect HintRect(QPoint(190, 240), QPoint(377, 259));
constexpr int WaitMs = 5000;

// Qt picks its platform plug-in when the application object is constructed, so the variable must
// be set before TestApp() is called. A platform already set in the environment is kept, which lets
// the same tests run on a real display.
QApplication* App() {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return TestApp();
}

// Art and Grab both convert to RGB32, so Differ compares pixels of one format. A wrong resource
// name gives a null image, and Differ then answers -1 for the size.
QImage Art(const char* name) {
    return QImage(QString(":/QVsplash/") + name).convertToFormat(QImage::Format_RGB32);
}

// Every open splash window.
QList<QWidget*> SplashWindows() {
    QList<QWidget*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "frmSplash" && w->isVisible())
            found.append(w);
    return found;
}

// Null for no window and also for more than one, so the tests' null checks prove at the same time
// that exactly one splash is open.
QWidget* TheSplash() {
    const QList<QWidget*> windows = SplashWindows();
    return windows.size() == 1 ? windows.front() : nullptr;
}

QImage Grab(QWidget* w) {
    return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Pixels that differ between two pictures of one size, inside or outside a rectangle.
int Differ(const QImage& a, const QImage& b, const QRect& area, bool inside) {
    // -1 fails the checks for 0 as well as those for more than some count, so pictures of
    // different sizes pass neither as alike nor as changed.
    if (a.size() != b.size())
        return -1;
    int count = 0;
    // An empty area contains no point, so QRect() with inside false compares the whole picture.
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (area.contains(x, y) == inside && a.pixel(x, y) != b.pixel(x, y))
                ++count;
    return count;
}

bool WaitUntil(const std::function<bool()>& condition, int ms = WaitMs) {
    return WaitWithEvents(condition, ms);
}

void Save(const QImage& image, const char* name) {
    QDir().mkpath(QV_SCREENSHOT_DIR);
    image.save(QString(QV_SCREENSHOT_DIR "/") + name);
}

// Runs action once the next modal window is up (mode 0 blocks the caller); a modal window still
// up after the bound is closed, so a failing test ends.
QTimer* WhenModal(std::function<void(QWidget*)> action) {
    auto* poll = new QTimer(App());
    auto started = std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now());
    QObject::connect(poll, &QTimer::timeout, [poll, action, started] {
        QWidget* modal = QApplication::activeModalWidget();
        const bool late = std::chrono::steady_clock::now() - *started > std::chrono::milliseconds(WaitMs);
        if (!modal && !late)
            return;
        // Stopped before the action, since an action that runs an event loop would otherwise let
        // the timer fire again and act twice.
        poll->stop();
        poll->deleteLater();
        if (modal && !late)
            action(modal);
        else if (modal)
            modal->close();
    });
    poll->start(5);
    return poll;
}

class Splash : public ::testing::Test {
protected:
    void SetUp() override { App(); }
    // Hiding starts a fade, so the wait runs events until no splash is visible. Without it the
    // next test could find this one's window still open, and its own Show would change nothing.
    void TearDown() override {
        QV_HideSplash();
        WaitUntil([] { return SplashWindows().isEmpty(); });
    }
    void Show(int mode, QIODevice* picture = nullptr, int32_t second = 0) {
        QV_ShowSplash(App(), mode, "Version 3.4.1.8254", "Build by 2022.10.05", picture, 0xFFFFFF, second);
    }
};

TEST_F(Splash, ModeTwoIsOneCentredBorderlessWindowWithTheFirstTextTopRight) {
    Show(2);
    QWidget* splash = TheSplash();
    ASSERT_NE(splash, nullptr);
    EXPECT_EQ(splash->size(), QSize(570, 320));
    EXPECT_TRUE(splash->windowFlags() & Qt::FramelessWindowHint);
    // The screen's own offset is added because the primary screen need not start at 0, 0. On an
    // 800 x 800 screen at the origin the window would sit at 115, 240.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(splash->pos(),
              QPoint(screen.x() + (screen.width() - 570) / 2, screen.y() + (screen.height() - 320) / 2));

    const QImage shown = Grab(splash);
    const QImage art = Art("Splash.png");
    EXPECT_EQ(Differ(shown, art, VersionRect, false), 0) << "only the version line is drawn on the picture";
    EXPECT_GT(Differ(shown, art, VersionRect, true), 20);
    // The text sits at the right end of its rectangle.
    EXPECT_EQ(Differ(shown, art, QRect(VersionRect.topLeft(), QSize(140, VersionRect.height())), true), 0);

    // A second call while open, even for the modal box, changes nothing and returns at once.
    std::unique_ptr<QTimer> guard(WhenModal([](QWidget* w) { w->close(); }));
    // Mode 0 would block here if it opened a box, so the guard above closes a box that comes up.
    // The unique_ptr deletes the timer at the end of the test, so it cannot act on a later test's
    // window.
    QV_ShowSplash(App(), 0, "Other", "Other", nullptr, 0, 1);
    EXPECT_EQ(SplashWindows().size(), 1);
    EXPECT_EQ(TheSplash(), splash);
    EXPECT_EQ(Differ(Grab(splash), shown, QRect(), false), 0);
}

TEST_F(Splash, LoadingLinesRedrawOnlyTheirRectangleAndEachReplacesTheLast) {
    Show(2);
    QWidget* splash = TheSplash();
    ASSERT_NE(splash, nullptr);
    const QImage before = Grab(splash);
    QV_LoadingMsg("Loading QVpollDeck.so ...");
    const QImage first = Grab(splash);
    EXPECT_EQ(Differ(first, before, LoadingRect, false), 0);
    EXPECT_GT(Differ(first, before, LoadingRect, true), 20);
    QV_LoadingMsg("Loading ...");
    const QImage second = Grab(splash);
    EXPECT_EQ(Differ(second, before, LoadingRect, false), 0);
    EXPECT_GT(Differ(second, first, LoadingRect, true), 0);
    // The first text again after a shorter one: equality with the first picture shows that each
    // line is drawn on the restored background, not over the line before.
    QV_LoadingMsg("Loading QVpollDeck.so ...");
    EXPECT_EQ(Differ(Grab(splash), first, QRect(), false), 0) << "no trace of the second line is left";
    QV_LoadingMsg("");
    EXPECT_EQ(Differ(Grab(splash), before, QRect(), false), 0);
    QV_LoadingMsg("Plug-in 모듈 로딩 ...");
    Save(Grab(splash), "splash-mode2.png");
}

TEST_F(Splash, CallsThatDoNotFitTheStateDoNothing) {
    QV_LoadingMsg("before any window");
    QV_HideSplash();
    for (const int mode : {-1, 3, 100}) {
        Show(mode);
        EXPECT_TRUE(SplashWindows().isEmpty()) << "mode " << mode;
    }
    Show(2);
    ASSERT_NE(TheSplash(), nullptr);
    QV_HideSplash();
    // The window may still be fading here. Neither the line nor the second hide may keep it from
    // going, which the wait below checks.
    QV_LoadingMsg("after the window");
    QV_HideSplash();
    EXPECT_TRUE(WaitUntil([] { return SplashWindows().isEmpty(); }));
    Show(2);
    EXPECT_NE(TheSplash(), nullptr) << "a new window opens once the last one is hidden";
}

TEST_F(Splash, ModeTwoIgnoresEscapeAndDoubleClickAndIsDraggedByTheMouse) {
    Show(2);
    QWidget* splash = TheSplash();
    ASSERT_NE(splash, nullptr);
    QWidget* picture = splash->findChild<QWidget*>("WaterImage");
    ASSERT_NE(picture, nullptr);
    QTest::keyClick(splash, Qt::Key_Escape);
    QTest::mouseDClick(picture, Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_EQ(TheSplash(), splash);

    const QPoint start = splash->pos();
    QTest::mousePress(picture, Qt::LeftButton, {}, QPoint(100, 100));
    // Built by hand so that the left button counts as held during the move. From the press at 100,
    // 100 the pointer goes to 130, 90, so the window must move by 30, -10.
    QMouseEvent move(QEvent::MouseMove, QPointF(130, 90), picture->mapToGlobal(QPointF(130, 90)),
                     Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(picture, &move);
    QTest::mouseRelease(picture, Qt::LeftButton, {}, QPoint(130, 90));
    EXPECT_EQ(splash->pos(), start + QPoint(30, -10));
}

class AboutBox : public Splash, public ::testing::WithParamInterface<const char*> {};

TEST_P(AboutBox, IsModalWithItsHintAndCloses) {
    const std::string how = GetParam();
    bool seen = false;
    // Armed before Show, which returns only once the box is closed; the lambda can therefore use
    // this test's locals by reference.
    WhenModal([&](QWidget* box) {
        seen = box->objectName() == "frmSplash";
        const QImage shown = Grab(box);
        EXPECT_GT(Differ(shown, Art("Splash.png"), HintRect, true), 20) << "the hint is drawn";
        // united() gives the bounding rectangle, from 190, 17 to 545, 259, so changes between the
        // hint and the version line are not looked at either; the rest must equal the artwork.
        EXPECT_EQ(Differ(shown, Art("Splash.png"), HintRect.united(VersionRect), false), 0);
        if (how == "Escape") {
            Save(shown, "splash-mode0.png");
            QTest::keyClick(box, Qt::Key_Escape);
        } else if (how == "Enter") {
            QTest::keyClick(box, Qt::Key_Return);
        } else {
            QTest::mouseDClick(box->findChild<QWidget*>("WaterImage"), Qt::LeftButton, {}, QPoint(10, 10));
        }
    });
    Show(0);
    // Without this check a Show that opened no box would pass, as the checks in the lambda would
    // not have run.
    EXPECT_TRUE(seen);
    EXPECT_TRUE(SplashWindows().isEmpty()) << "the box is freed when it closes";
    QV_HideSplash();
    Show(2);
    EXPECT_NE(TheSplash(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Ways, AboutBox, ::testing::Values("Escape", "Enter", "DoubleClick"));

TEST_F(Splash, ModeOneRunsATransitionWhoseFramesShapeTheWindow) {
    Show(1);
    QWidget* splash = TheSplash();
    ASSERT_NE(splash, nullptr);
    const QRegion full(0, 0, 570, 320);
    std::vector<qint64> areas;
    // The rectangles of a QRegion do not overlap, so the sum of their areas is the number of
    // pixels covered.
    auto area = [](const QRegion& r) {
        qint64 a = 0;
        for (const QRect& rect : r)
            a += qint64(rect.width()) * rect.height();
        return a;
    };
    // The window's mask where the platform shapes windows, its outline property everywhere.
    auto outline = [&] { return splash->property("outline").value<QRegion>(); };
    // The condition is also the sampler: each poll stores the outline's area before it tests for
    // the end, so the full area, 182400, becomes the last entry.
    ASSERT_TRUE(WaitUntil([&] {
        areas.push_back(area(outline()));
        if (areas.size() == 8)
            Save(Grab(splash),
                 "splash-mode1-frame.png"); // the background still shows: offscreen has no masks
        return (outline() ^ full).isEmpty();
    })) << "the last frame shows the whole picture";
    if (!splash->mask().isEmpty()) {
        EXPECT_TRUE((splash->mask() ^ outline()).isEmpty());
    }
    ASSERT_GE(areas.size(), 2u);
    EXPECT_GT(areas.front(), 0);
    EXPECT_LT(areas.front(), 570 * 320) << "the first frames cut the background out of the window";
    // Equal neighbours are allowed, as two polls can fall within one frame.
    EXPECT_TRUE(std::is_sorted(areas.begin(), areas.end())) << "the outline follows the picture as it comes";
    // The loading rectangle lies in the part compared below, so a line drawn by this call would
    // show up as a difference.
    QV_LoadingMsg("not in mode 1");
    const QImage shown = Grab(splash);
    Save(shown, "splash-mode1.png");
    EXPECT_EQ(Differ(shown, Art("Splash.png"), VersionRect, false), 0);
}

TEST_F(Splash, HideFadesTheWindowOutAndFreesIt) {
    Show(2);
    // QPointer turns null when the window is destroyed, so the loop below can read the property
    // and notice the end without touching freed memory.
    QPointer<QWidget> splash = TheSplash();
    ASSERT_NE(splash, nullptr);
    QV_HideSplash();
    std::vector<double> opacity;
    ASSERT_TRUE(WaitUntil([&] {
        if (splash)
            opacity.push_back(splash->property("fadeLevel").toDouble());
        return splash.isNull();
    })) << "the window is freed after its fade";
    EXPECT_TRUE(std::any_of(opacity.begin(), opacity.end(), [](double o) { return o > 0.0 && o < 1.0; }));
    // Sorted from back to front means that the level never rises from one sample to the next;
    // equal samples pass.
    EXPECT_TRUE(std::is_sorted(opacity.rbegin(), opacity.rend()));
}

struct TPictureCase {
    const char* Name;
    bool Stream;     // a BMP stream of the test's own
    bool Garbage;    // the stream holds no picture
    // The low byte decides: 1 selects the second picture, while 0x100 has the low byte 0 and
    // leaves the stream's picture in place.
    int32_t Second;  // the second-picture argument
    const char* Art; // the expected built-in picture, or null for the stream's
};

class PictureChoice : public Splash, public ::testing::WithParamInterface<TPictureCase> {};

TEST_P(PictureChoice, StreamBuiltInAndSecondPicture) {
    const TPictureCase& c = GetParam();
    // As large as the artwork, since Differ refuses pictures of another size. The stripes, one
    // column in ten, reveal a shift of a few pixels that a flat colour would hide.
    QImage own(570, 320, QImage::Format_RGB32);
    own.fill(QColor(20, 140, 60));
    for (int x = 0; x < 570; x += 10)
        for (int y = 0; y < 320; ++y)
            own.setPixel(x, y, qRgb(250, 250, 0));
    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    if (c.Garbage)
        stream.write("not a picture at all");
    else
        own.save(&stream, "BMP");
    stream.seek(stream.size()); // read from position 0 whatever the position
    Show(2, c.Stream ? &stream : nullptr, c.Second);
    QWidget* splash = TheSplash();
    ASSERT_NE(splash, nullptr);
    const QImage expected = c.Art ? Art(c.Art) : own;
    EXPECT_EQ(Differ(Grab(splash), expected, VersionRect, false), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PictureChoice,
    ::testing::Values(TPictureCase{"BuiltIn", false, false, 0, "Splash.png"},
                      TPictureCase{"Stream", true, false, 0, nullptr},
                      TPictureCase{"SecondWinsOverStream", true, false, 1, "SplashAlt2.png"},
                      TPictureCase{"SecondWithoutStream", false, false, 1, "SplashAlt2.png"},
                      TPictureCase{"OnlyTheLowByteCounts", true, false, 0x100, nullptr},
                      TPictureCase{"NoPictureInTheStream", true, true, 0, "Splash.png"}),
    [](const ::testing::TestParamInfo<TPictureCase>& info) { return std::string(info.param.Name); });

TEST_F(Splash, TakesTheMainWindowAsOwnerAndGoesWithIt) {
    auto* main = new QMainWindow;
    main->show();
    Show(2);
    QPointer<QWidget> splash = TheSplash();
    ASSERT_NE(splash, nullptr);
    EXPECT_EQ(splash->parentWidget(), main);
    // Deleting the owner deletes its child windows at once, with no fade. The message, the hide
    // and the new Show that follow check that the library has noticed and does not use the freed
    // window.
    delete main;
    EXPECT_TRUE(splash.isNull());
    QV_LoadingMsg("owner gone");
    QV_HideSplash();
    Show(2);
    EXPECT_NE(TheSplash(), nullptr);
}

} // namespace
