// The main window's state apart from its widgets: config.ini's colours and monitor, the project's
// caption states, and the data-file paths waiting for the drop-file timer.
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "ClsIniFile.h"
#include "ClsLensEntry.h"
#include "ClsLensSession.h"
#include "LensFixture.h"

namespace lens {

namespace {

// Copying the colours into a vector lets them be compared with a table row in one step, length
// included.
std::vector<TColor> Colors(const TProgramConfig& config) {
    return std::vector<TColor>(config.GraphColors.begin(), config.GraphColors.end());
}

// Red is the low byte and blue the high one: the cases below expect 0x0000FF for clRed and
// 0xFF0000 for clBlue.
const std::vector<TColor> Defaults = {0x00FFFF, 0x00FF00, 0xFFFF00, 0xFF00FF, 0x0000FF,
                                      0x4080FF, 0xFF8080, 0xC0C0C0, 0xFF0000};

} // namespace

TEST(LensShellConfig, GraphColorsAndTheMonitorComeFromConfigIni) {
    // The number of keys in the section sets the number of colours, and the values are then read
    // under the names 0, 1 and so on. Keys A and B therefore give two colours, both 0 because no
    // key 0 or 1 exists. An unknown colour name also gives 0.
    const struct {
        const char* What;
        const char* Ini;
        std::vector<TColor> Colors;
        int Monitor;
    } cases[] = {
        {"no section: the nine defaults", "[Config]\nLanguage=English\n", Defaults, 0},
        {"clRed, no colour, a hexadecimal value",
         "[GraphColor]\n0=clRed\n1=Rainbow\n2=$00FF8000\n[Config]\nWorkMonitorAnal=2\n",
         {0x0000FF, 0, 0xFF8000},
         2},
        {"keys named by letters read the missing 0 and 1", "[GraphColor]\nA=clRed\nB=clLime\n", {0, 0}, 0},
        {"keys read by number, not by their order",
         "[GraphColor]\n1=clLime\n0=clBlue\n",
         {0xFF0000, 0x00FF00},
         0},
        {"an empty section keeps the defaults", "[GraphColor]\n", Defaults, 0},
        {"a monitor that is no number", "[Config]\nWorkMonitorAnal=left\n", Defaults, 0},
        {"a missing file", nullptr, Defaults, 0},
    };
    for (const auto& c : cases) {
        TProgramCopy folder;
        if (c.Ini)
            folder.WriteConfig(c.Ini);
        else
            std::remove(folder.ConfigPath().c_str());
        TProgramConfig config;
        // Seven appears in no case, so the expected 0 shows that ReadConfig really sets the
        // monitor when the key, its number or the whole file is missing.
        config.MonitorIndex = 7;
        config.ReadConfig(folder.ConfigPath());
        EXPECT_EQ(Colors(config), c.Colors) << c.What;
        EXPECT_EQ(config.MonitorIndex, c.Monitor) << c.What;
    }
}

TEST(LensShellConfig, TheMonitorIsWrittenIntoTheFileAsItIsNow) {
    TProgramCopy folder;
    // The comment line and the Card section don't concern the monitor. They are there to show that
    // writing it leaves the rest of the file as it was.
    folder.WriteConfig("; the host's file\n[Config]\nLanguage=English\n[Card]\nBackend=model\n");
    TProgramConfig config;
    config.ReadConfig(folder.ConfigPath());
    // The host writes meanwhile.
    {
        TIniFile host(folder.ConfigPath());
        // This key is added after config was read. WriteMonitor must start from the file as it is
        // on disk now; writing back what was read earlier would lose LastProject.
        host.WriteString("Config", "LastProject", "/plants/line a.qvp");
        ASSERT_TRUE(host.UpdateFile());
    }
    config.MonitorIndex = 1;
    ASSERT_TRUE(config.WriteMonitor(folder.ConfigPath()));
    // The file is read afresh, with defaults that differ from the expected values, so a missing
    // key can't pass for a written one.
    const TIniFile after(folder.ConfigPath());
    EXPECT_EQ(after.ReadInteger("Config", "WorkMonitorAnal", -1), 1);
    EXPECT_EQ(after.ReadString("Config", "LastProject", ""), "/plants/line a.qvp");
    EXPECT_EQ(after.ReadString("Card", "Backend", ""), "model");
    // Key lookups can't show a comment line, so the raw text is searched for it.
    EXPECT_NE(folder.ReadConfig().find("; the host's file"), std::string::npos);
}

// The steps build on one another. A star marks unsaved changes, inside the brackets once there is
// a path, and SetNew drops both the path and the star.
TEST(LensShellSession, TheCaptionFollowsTheProjectState) {
    TLensSession session;
    session.TitleText = "Data Analysis";
    QSignalSpy changed(&session, &TLensSession::ProjectStateChanged);
    EXPECT_EQ(session.Caption(), "Data Analysis");
    EXPECT_TRUE(session.SetModified());
    EXPECT_EQ(session.Caption(), "Data Analysis - *");
    EXPECT_FALSE(session.SetModified()) << "a second call changes nothing";
    // The signal came once for two calls, so listeners hear only of a real change of state.
    EXPECT_EQ(changed.count(), 1);
    session.SetSaved("/data/line a.qlp");
    EXPECT_EQ(session.Caption(), "Data Analysis - [/data/line a.qlp]");
    EXPECT_TRUE(session.SetModified());
    EXPECT_EQ(session.Caption(), "Data Analysis - [/data/line a.qlp*]");
    session.SetNew();
    EXPECT_EQ(session.Caption(), "Data Analysis");
    EXPECT_FALSE(session.Modified());
}

TEST(LensShellSession, PathTextsJoinTheArgumentsAsOnePath) {
    // The arguments are joined with one space each and the result is trimmed at its ends only.
    // {"a", "", "b"} therefore keeps two spaces in the middle, and control characters at the ends
    // are trimmed like blanks.
    const struct {
        std::vector<std::string> Arguments;
        const char* Path;
    } cases[] = {
        {{"/data/Line A.qdf"}, "/data/Line A.qdf"},
        {{"first.qdf", "second.qdf"}, "first.qdf second.qdf"},
        {{"  padded.qdf\t"}, "padded.qdf"},
        {{"a", "", "b"}, "a  b"},
        {{}, ""},
        {{"\x01\x1f", " "}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PathText(c.Arguments), c.Path);
}

TEST(LensShellSession, APathReplacesTheOneWaitingAndOpensOneTickLater) {
    TLensSession session;
    QSignalSpy due(&session, &TLensSession::DropFilesDue);
    session.OpenCommandLine({});
    EXPECT_FALSE(session.TimerDropFile.isActive()) << "no argument, nothing to open";
    EXPECT_EQ(session.PendingFiles.count, 0);

    // Two hand-overs before the timer fires: only the later path is opened, once.
    session.HandOver("  /data/first.qdf ");
    session.HandOver("/data/second file.qdf\n");
    EXPECT_EQ(due.count(), 0) << "never inside the handler";
    // The timer can fire only while the event loop runs, so the test has to wait here instead of
    // checking straight away.
    ASSERT_TRUE(WaitUntil([&] { return due.count() > 0; }));
    ASSERT_EQ(session.PendingFiles.count, 1);
    EXPECT_EQ(session.PendingFiles[0], "/data/second file.qdf");
    // The timer stops after firing, so the same path isn't announced again until another one
    // arrives.
    EXPECT_FALSE(session.TimerDropFile.isActive());
    EXPECT_EQ(due.count(), 1);

    // Two arguments form one path with a space in it, as when an unquoted file name reaches the
    // command line in pieces.
    session.OpenCommandLine({"/data/Line", "B.qdf"});
    ASSERT_TRUE(WaitUntil([&] { return due.count() == 2; }));
    EXPECT_EQ(session.PendingFiles[0], "/data/Line B.qdf");
}

} // namespace lens
