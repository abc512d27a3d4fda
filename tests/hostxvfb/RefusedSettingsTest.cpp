// A project whose file holds values outside the ranges of their property rows: the host opens it,
// each refused value is one message naming the node, the property and the value, the defaults
// stand in (and are what a save writes), and the project does not connect by itself although its
// run mode asks for it.
#include <gtest/gtest.h>

#include <QImage>
#include <QTimer>
#include <QTreeView>
#include <QWindow>
#include <QDockWidget>
#include <algorithm>
#include <cstdio>
#include <sstream>

#include "ClsProjectFile.h"
#include "FormMain.h"
#include "HostRig.h"

namespace {

void Replace(std::string& text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

std::vector<std::string> LinesWith(const std::string& text, const std::string& part) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.find(part) != std::string::npos)
            lines.push_back(line);
    return lines;
}

TEST(RefusedSettings, ValuesOutsideTheirRangesAreRefusedOneMessageEachAndTheProjectStaysUnconnected) {
    THostFolder folder;
    const std::string path = CopySampleProject(folder, 99999); // the TCP/IP port's "Port"
    std::string project = folder.Read("Sample/Sample.qvp");
    Replace(project, "<Unit Address=\"1\"", "<Unit Address=\"-5\"");
    Replace(project, "Interval=\"0\"", "Interval=\"-250\"");
    folder.Write("Sample/Sample.qvp", project);

    THost host({"-pquorvista", path});
    ASSERT_TRUE(host.Started());
    const std::string messages = host.Messages();
    const std::vector<std::string> refused = LinesWith(messages, "refused");
    ASSERT_EQ(refused.size(), 3u) << messages;
    for (const std::string& line : refused)
        std::printf("%s\n", line.c_str());
    const struct {
        const char* property;
        const char* value;
    } expected[] = {{"Port", "\"99999\""}, {"Unit Address", "\"-5\""}, {"Repeat Interval", "\"-250\""}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.property);
        EXPECT_EQ(std::count_if(refused.begin(), refused.end(),
                                [&](const std::string& line) {
                                    return line.find(std::string(e.property) + " " + e.value) !=
                                           std::string::npos;
                                }),
                  1)
            << messages;
    }
    EXPECT_NE(LinesWith(messages, "TCP/IP : Port \"99999\"").size(), 0u) << "the node is named";
    EXPECT_EQ(LinesWith(messages, "Sample Power Meter unit ").size(), 2u) << "the unit is named";
    EXPECT_EQ(LinesWith(messages, "not connected by itself").size(), 1u) << messages;
    // Run mode 2 would start the automatic connect and run; nothing of it started.
    EXPECT_EQ(host.Main().autoStep, TfrmMain::NoAutoStep);
    EXPECT_FALSE(host.Main().TimerFileOpenDoIt->isActive());
    EXPECT_EQ(host.Main().connectState, 0);

    // Nothing was read: the sample's grid view shows the no-sample mark on every row, no "0".
    QTreeView* grid = nullptr;
    for (QTreeView* view : host.Main().findChildren<QTreeView*>())
        if (view->model() && view->model()->headerData(4, Qt::Horizontal).toString() == "Value")
            grid = view;
    ASSERT_NE(grid, nullptr);
    ASSERT_GT(grid->model()->rowCount(), 0);
    for (int row = 0; row < grid->model()->rowCount(); ++row)
        EXPECT_EQ(grid->model()->index(row, 4).data().toString().toStdString(), "--") << row;
    host.Main().resize(1600, 1000);
    host.Main().move(0, 0);
    host.Main().Panel(TfrmMain::pMessage)->raise();
    ASSERT_TRUE(WaitFor([&] {
        return host.Main().isVisible() && host.Main().windowHandle() &&
               host.Main().windowHandle()->isExposed();
    }));
    EXPECT_FALSE(GrabScreen("host-refused-settings.png").isNull());

    // The defaults are in place: a save writes them.
    ASSERT_NO_THROW(host.Main().projectFile->SaveToFile(folder.File("Sample/Saved.qvp")));
    const std::string saved = folder.Read("Sample/Saved.qvp");
    EXPECT_NE(saved.find("<Port>502</Port>"), std::string::npos);
    EXPECT_NE(saved.find("<Unit Address=\"1\""), std::string::npos);
    EXPECT_NE(saved.find("Interval=\"1000\""), std::string::npos);
    // As values (a map's fresh GUID may hold the digits by chance).
    EXPECT_EQ(saved.find(">99999<"), std::string::npos);
    EXPECT_EQ(saved.find("\"-250\""), std::string::npos);
}

} // namespace
