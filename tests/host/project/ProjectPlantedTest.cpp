// Nothing a project file or the project list names is loaded from where it lies: libraries with the
// names of the project tools, the wizard and a view, planted in the project's folder, the working
// folder and a folder on LD_LIBRARY_PATH, stay unloaded while a child process opens the project,
// starts a new one and runs the wizard. The loader reads LD_LIBRARY_PATH when a process starts, so
// the check runs in a child started with it.
#include <QCoreApplication>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "../mainwindow/ProgramPeer.h"
#include "ClsPrjWizard.h"
#include "ProjectFixture.h"

namespace fs = std::filesystem;

namespace {
const char* const PlantedNames[] = {"QVdbEditor.so", "QV_Report.so", "QVprjWizard.so", "PrjTrend.rpu"};
} // namespace

TEST_F(ProjectTest, PlantedLibrariesAreNeverLoaded) {
    TTempFolder project{"qv-planted-"};
    TTempFolder onPath{"qv-ldpath-"};
    for (const fs::path& folder :
         {project.path, onPath.path, project.path / "tools", project.path / "Plugin"}) {
        fs::create_directories(folder);
        for (const char* name : PlantedNames)
            fs::copy_file(QV_PLANTED_LIB, folder / name, fs::copy_options::overwrite_existing);
    }
    const fs::path file = project.path / "Planted.qvp";
    std::ofstream(file) << "<Quorvista><Project><General><Name>P</Name></General><System/>"
                           "<UserTag><QVdbEditor Setting=\"x\" Status=\"1\"/></UserTag><WorkSpace/>"
                           "<UIList><UI><ID>2001</ID></UI><UI ID=\"2001\"/></UIList></Project></Quorvista>";
    const fs::path marker = project.path / "loaded.marker";
    TProgramPeer child(
        QCoreApplication::applicationFilePath(),
        {"--gtest_filter=ProjectTest.DISABLED_PlantedChild", "--gtest_also_run_disabled_tests"},
        {"QV_BIN_DIR=" + QString::fromStdString(Folder->Path()),
         "LD_LIBRARY_PATH=" + QString::fromStdString(onPath.path.string()),
         "QV_PLANTED_MARKER=" + QString::fromStdString(marker.string()),
         "QV_PLANTED_PROJECT=" + QString::fromStdString(file.string())});
    EXPECT_FALSE(child.WaitForLine("checked").empty()) << child.Output() << child.Errors();
    ASSERT_TRUE(child.Ended());
    EXPECT_NE(child.Output().find("checked 0"), std::string::npos) << child.Output();
    EXPECT_NE(child.Output().find("probe 1"), std::string::npos) << "the planted library marks a load";
    EXPECT_EQ(child.ExitCode(), 0) << child.Output();
}

// The child side: a project in the planted folder, opened in the project window.
TEST_F(ProjectTest, DISABLED_PlantedChild) {
    const char* project = std::getenv("QV_PLANTED_PROJECT");
    const char* marker = std::getenv("QV_PLANTED_MARKER");
    ASSERT_TRUE(project && marker);
    ASSERT_EQ(chdir(fs::path(project).parent_path().c_str()), 0);
    Host = std::make_unique<TProjectHost>(*Folder);
    Host->File->LoadFromFile(project);
    Host->Project->SetNew(false);
    TPrjWizard wizard;
    EXPECT_EQ(wizard.Execute(), 0) << "no wizard in the program folder";
    Host.reset();
    std::printf("checked %d\n", fs::exists(marker) ? 1 : 0);
    void* planted = dlopen("QVdbEditor.so", RTLD_NOW); // found on LD_LIBRARY_PATH
    std::printf("probe %d\n", fs::exists(marker) ? 1 : 0);
    std::fflush(stdout);
    if (planted)
        dlclose(planted);
}
