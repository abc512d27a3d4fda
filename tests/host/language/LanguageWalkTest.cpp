#include <QApplication>
#include <gtest/gtest.h>

#include "../mainwindow/MainHost.h"
#include "ClsRunUI.h"
#include "FormMain.h"
#include "LanguageWalk.h"

namespace {

TEST(LanguageWalk, Explore) {
    for (const char* language : {"English", "Korean"}) {
        TMainFolder folder;
        folder.Write("config.ini", std::string("[Config]\nLanguage=") + language + "\n");
        folder.Write("Projects.xml", "<?xml version=\"1.0\"?><Projects><List/></Projects>");
        const std::string project = std::string(QV_SOURCE_DIR) + "/data/Sample/Sample.qvp";
        TMainHost host({"-pquorvista", project});
        ASSERT_TRUE(host.Started());
        TfrmMain& main = host.Main();
        for (TRunPluginUI& entry : main.runUI->PluginUIList)
            if (entry.TypeText == "Graph" || entry.TypeText == "Line Graph")
                main.runUI->AddRui(&entry);
        TLanguageWalk walk;
        walk.Widget(&main);
        const QStringList names = {QString::fromStdString(project),
                                   "English",
                                   "Korean",
                                   TfrmMain::VersionText,
                                   "DAQ WorkSpace",
                                   "Sample Meter",
                                   "Logsteward"};
        const auto found = std::string(language) == "English" ? walk.Hangul() : walk.English(names);
        printf("==== %s %zu of %zu\n%s", language, found.size(), walk.Texts().size(),
               ShownList(found).toStdString().c_str());
        if (main.projectModified)
            AnswerNextChoice(5);
    }
}

} // namespace
