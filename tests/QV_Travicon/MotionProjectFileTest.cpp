// The motion project file: its frame read back from disk by a reader of the test's own, the
// listeners' order, opening any root, and failures that change neither the name nor the stored path.
#include <QSettings>
#include <QXmlStreamReader>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "../common/TempFolder.h"
#include "ClsVXProjectFile.h"

namespace fs = std::filesystem;

namespace {

// What the reader saw: the root with its namespace, the root's children in order, Project@Version.
struct TVxpShape {
    std::string Root, RootNamespace, Version, Error;
    std::vector<std::string> Children;
};

// Walks the tokens with a depth counter: the root raises it to 1, its children to 2, and deeper
// elements pass unrecorded. A self-closing element still gives a start and an end token, so the
// depth comes back to where it was.
TVxpShape ReadVxp(const fs::path& path) {
    TVxpShape shape;
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    QXmlStreamReader reader(QByteArray::fromStdString(bytes.str()));
    int depth = 0;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            ++depth;
            if (depth == 1) {
                shape.Root = reader.name().toString().toStdString();
                shape.RootNamespace = reader.namespaceUri().toString().toStdString();
            } else if (depth == 2) {
                shape.Children.push_back(reader.name().toString().toStdString());
                if (reader.name() == QLatin1String("Project"))
                    shape.Version = reader.attributes().value("Version").toString().toStdString();
            }
        } else if (reader.isEndElement()) {
            --depth;
        }
    }
    // An XML error also ends the loop, since atEnd() turns true on one, so whatever was collected
    // before it is kept beside the message. A file that cannot be opened gives no bytes, which the
    // reader reports as an error too.
    if (reader.hasError())
        shape.Error = reader.errorString().toStdString();
    return shape;
}

// The user's settings in a folder of the test's own.
struct TSettingsHome {
    TSettingsHome() {
        // The path applies to the whole process and only to QSettings objects made after the call,
        // so an instance has to stand before the first TVXProjectFile of a test. Folder is a
        // member and is initialised before this body runs, so its path is ready here.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, Folder.path.c_str());
    }
    TTempFolder Folder{"qv-vxp-settings-"};
};

TEST(MotionProjectFile, TheFrameHoldsTheListenersSectionsInTheirOrderOnce) {
    TSettingsHome settings;
    TTempFolder folder("qv-vxp-");
    const fs::path path = folder.path / "frame.vxp";
    struct TCase {
        const char* What;
        std::vector<std::vector<const char*>> Listeners; // the elements each listener adds
        int Saves;
        std::vector<std::string> Children;
    };
    const TCase cases[] = {
        {"no listener", {}, 1, {"Project"}},
        {"listeners that add nothing", {{}, {}}, 1, {"Project"}},
        {"saved twice", {{"System"}}, 2, {"Project", "System"}},
        {"two listeners",
         {{"System", "UserTag"}, {"General"}},
         1,
         {"Project", "System", "UserTag", "General"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TVXProjectFile file;
        for (const auto& elements : c.Listeners)
            file.AddSaveListener([elements](pugi::xml_node root) {
                for (const char* e : elements)
                    root.append_child(e).text() = "x";
            });
        // The second save of the same object must build the document afresh: with one listener
        // adding System the file holds Project and System, not System twice.
        for (int i = 0; i < c.Saves; ++i)
            ASSERT_TRUE(file.Save(path.string()));
        const TVxpShape shape = ReadVxp(path);
        EXPECT_EQ(shape.Error, "");
        EXPECT_EQ(shape.Root, "opKinara");
        EXPECT_EQ(shape.RootNamespace, "http://www.w3.org/2001/XMLSchema-instance");
        EXPECT_EQ(shape.Version, "Version 1.5.1");
        EXPECT_EQ(shape.Children, c.Children);
        EXPECT_EQ(file.FileName(), path.string());
        EXPECT_EQ(TVXProjectFile::StoredPath(), path.string());
    }
    // The listeners see the path being written, though the name changes only afterwards.
    TVXProjectFile file;
    std::string seen;
    file.AddSaveListener([&](pugi::xml_node) { seen = file.ListenerPath() + "|" + file.FileName(); });
    ASSERT_TRUE(file.Save(path.string()));
    // This is the object's first save, so FileName() is still empty inside the listener and
    // nothing follows the bar.
    EXPECT_EQ(seen, path.string() + "|");
    // Clear empties the name and the stored path and leaves the file.
    file.Clear();
    EXPECT_EQ(file.FileName(), "");
    EXPECT_EQ(TVXProjectFile::StoredPath(), "");
    EXPECT_TRUE(fs::exists(path));
}

TEST(MotionProjectFile, OpeningRunsTheListenersWithAnyRootAndAFailureChangesNothing) {
    TSettingsHome settings;
    TTempFolder folder("qv-vxp-");
    const auto write = [&](const char* name, const char* text) {
        std::ofstream(folder.path / name) << text;
        return (folder.path / name).string();
    };
    const std::string good =
        write("good.vxp", "<opKinara><Project Version=\"Version 1.5.1\"/><System/></opKinara>");
    const std::string other = write("other.xml", "<Other><Thing/></Other>");
    const std::string broken = write("broken.vxp", "<opKinara><Project>");
    TVXProjectFile file;
    std::vector<std::string> roots;
    file.AddLoadListener([&](pugi::xml_node root) { roots.push_back(std::string("1:") + root.name()); });
    file.AddLoadListener([&](pugi::xml_node root) { roots.push_back(std::string("2:") + root.name()); });
    ASSERT_TRUE(file.Open(good));
    ASSERT_TRUE(file.Open(other));
    // Each file runs both listeners in the order they were added before the next file is opened:
    // two files by two listeners make four entries. The Other root shows that the root's name is
    // not checked.
    EXPECT_EQ(roots, (std::vector<std::string>{"1:opKinara", "2:opKinara", "1:Other", "2:Other"}));
    EXPECT_EQ(file.FileName(), other);
    roots.clear();
    struct TCase {
        const char* What;
        std::string Path;
        bool Proceed;
    };
    for (const TCase& c :
         {TCase{"not well-formed", broken, true}, TCase{"missing", folder.path / "none.vxp", true},
          TCase{"a folder", folder.path.string(), true}, TCase{"refused before reading on", good, false}}) {
        SCOPED_TRACE(c.What);
        std::string error;
        EXPECT_FALSE(file.Open(c.Path, &error, [&] { return c.Proceed; }));
        // A refusal by the callback returns false without a message, while the other three
        // failures fill one in: with Proceed false, both sides of the comparison are true.
        EXPECT_EQ(error.empty(), !c.Proceed) << error;
        EXPECT_EQ(file.FileName(), other);
        EXPECT_EQ(TVXProjectFile::StoredPath(), other);
        EXPECT_TRUE(roots.empty());
    }
    // A save that cannot write leaves the earlier file whole and the name where it was.
    ASSERT_TRUE(file.Save(good));
    // good.vxp now holds the frame just saved. This object has no save listener, so
    // before.Children is Project alone and the System section written above is gone.
    const TVxpShape before = ReadVxp(good);
    std::string error;
    EXPECT_FALSE(file.Save((folder.path / "no-such-folder" / "x.vxp").string(), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(file.FileName(), good);
    EXPECT_EQ(TVXProjectFile::StoredPath(), good);
    ::chmod(folder.path.c_str(), 0500);
    // Mode 0500 takes away the right to create entries in the folder, while good.vxp itself stays
    // writable, so the save fails only because it needs a new file there. Root passes such
    // permission checks, hence the condition. EXPECT rather than ASSERT lets the test go on to the
    // chmod that restores the folder.
    if (::geteuid() != 0) {
        EXPECT_FALSE(file.Save(good, &error)) << "a folder that takes no new file";
        EXPECT_EQ(ReadVxp(good).Children, before.Children);
    }
    ::chmod(folder.path.c_str(), 0700);
}

} // namespace
