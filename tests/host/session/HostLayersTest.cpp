// The host's layers as its sources include each other: the session (host/session/) reaches no
// widget header, even through the headers it includes; the project file includes no window; the
// host's areas (its sub-folders) include each other without a circle, as the architecture draws
// them; the main window's buttons are not read back as run state.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace HostLayers {

// Quoted decides how a walk treats an entry: a quoted name is looked up among the project's own
// headers, a name in angle brackets is not followed.
struct TInclude {
    bool Quoted = false;
    std::string Name; // as written
};

// Reads the text line by line without preprocessing, so an include inside an inactive #if branch
// counts too, while one behind // does not match. A file that cannot be opened gives an empty
// list.
std::vector<TInclude> IncludesOf(const fs::path& file) {
    static const std::regex include(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    std::vector<TInclude> found;
    std::ifstream in(file);
    std::string line;
    std::smatch m;
    while (std::getline(in, line))
        if (std::regex_search(line, m, include))
            found.push_back({m[1] == "\"", m[2]});
    return found;
}

bool IsSource(const fs::path& file) {
    return file.extension() == ".h" || file.extension() == ".cpp";
}

// Every header of host/ and include/ by its file name (a quoted include names a header by its
// file name: the folders are on the include path).
const std::map<std::string, fs::path>& Headers() {
    // Built once, on the first call. emplace keeps the first path found for a file name, so a
    // header in host/ wins over one of the same name in include/.
    static const std::map<std::string, fs::path> headers = [] {
        std::map<std::string, fs::path> found;
        for (const char* root : {QV_HOST_SOURCE_DIR, QV_INCLUDE_SOURCE_DIR})
            for (const fs::directory_entry& e : fs::recursive_directory_iterator(root))
                if (e.is_regular_file() && e.path().extension() == ".h")
                    found.emplace(e.path().filename().string(), e.path());
        return found;
    }();
    return headers;
}

// The host's area of a file: its first folder below host/ ("" for host/ itself).
std::string AreaOf(const fs::path& file) {
    // For host/session/A.cpp the relative path is session/A.cpp, two parts, which gives "session";
    // host/A.cpp has one part and gives "". A file outside host/ would give "..", so AreaUses
    // sorts those out before it asks.
    const fs::path relative = fs::relative(file, QV_HOST_SOURCE_DIR);
    return std::distance(relative.begin(), relative.end()) > 1 ? relative.begin()->string() : std::string();
}

std::vector<fs::path> SourcesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file() && IsSource(e.path()))
            files.push_back(e.path());
    return files;
}

TEST(HostLayers, TheSessionReachesNoHeaderOfQtButQtCore) {
    const fs::path core = QV_QT_CORE_DIR;
    // Without this folder the exists check below would fail for QtCore classes too, and each of
    // them would be reported.
    ASSERT_TRUE(fs::is_directory(core)) << core;
    std::set<fs::path> seen;
    std::vector<std::string> found;
    const std::function<void(const fs::path&, const std::string&)> walk = [&](const fs::path& file,
                                                                              const std::string& chain) {
        // Marking the file before its includes are followed ends the recursion when headers
        // include each other. It also means a file's findings are reported with the first chain
        // that reached it.
        if (!seen.insert(file).second)
            return;
        for (const TInclude& i : IncludesOf(file)) {
            const std::string name = fs::path(i.Name).filename().string();
            if (!i.Quoted) {
                // A Qt class header is told by Q and a second capital: QWidget is looked up in the
                // QtCore folder, while QtGlobal or vector is passed over. The folder part of the
                // name is already gone, so QtWidgets/QWidget is checked as QWidget.
                if (name.size() > 1 && name[0] == 'Q' && std::isupper(static_cast<unsigned char>(name[1])) &&
                    !fs::exists(core / name))
                    found.push_back(chain + file.filename().string() + " -> <" + i.Name + ">");
                continue;
            }
            const auto header = Headers().find(name);
            if (header != Headers().end())
                walk(header->second, chain + file.filename().string() + " -> ");
        }
    };
    for (const fs::path& file : SourcesIn(fs::path(QV_HOST_SOURCE_DIR) / "session"))
        walk(file, "");
    // Guards against an empty pass: a walk that found hardly any files would have nothing to
    // report either.
    EXPECT_GT(seen.size(), 10u);
    std::string list;
    for (const std::string& f : found)
        list += f + "\n";
    EXPECT_TRUE(found.empty()) << list;
}

TEST(HostLayers, TheProjectFileIncludesNoWindow) {
    std::set<fs::path> seen;
    std::vector<std::string> windows;
    const std::function<void(const fs::path&)> walk = [&](const fs::path& file) {
        if (!seen.insert(file).second)
            return;
        for (const TInclude& i : IncludesOf(file)) {
            if (!i.Quoted)
                continue;
            const std::string name = fs::path(i.Name).filename().string();
            // rfind with position 0 tests the start of the name alone: FormProp.h counts as a
            // window, ClsFormat.h does not.
            if (name.rfind("Form", 0) == 0)
                windows.push_back(file.filename().string() + " -> " + name);
            // A window header is followed as well, so the windows it includes in turn are listed
            // with it.
            const auto header = Headers().find(name);
            if (header != Headers().end())
                walk(header->second);
        }
    };
    walk(fs::path(QV_HOST_SOURCE_DIR) / "project" / "ClsProjectFile.cpp");
    std::string list;
    for (const std::string& w : windows)
        list += w + "\n";
    EXPECT_TRUE(windows.empty()) << list;
}

// Area -> the areas whose headers it includes, with one include that shows it.
std::map<std::string, std::map<std::string, std::string>> AreaUses() {
    std::map<std::string, std::map<std::string, std::string>> uses;
    for (const fs::path& file : SourcesIn(QV_HOST_SOURCE_DIR)) {
        const std::string area = AreaOf(file);
        // Files directly in host/ belong to no area, so what they include is not counted as a use.
        if (area.empty())
            continue;
        for (const TInclude& i : IncludesOf(file)) {
            if (!i.Quoted)
                continue;
            // A header of include/ has a relative path such as ../include/A.h, so a leading dot
            // tells it from one below host/.
            const auto header = Headers().find(fs::path(i.Name).filename().string());
            if (header == Headers().end() ||
                fs::relative(header->second, QV_HOST_SOURCE_DIR).native()[0] == '.')
                continue; // include/
            const std::string other = AreaOf(header->second);
            // emplace keeps the first example for a pair of areas; later includes between the same
            // two change nothing.
            if (!other.empty() && other != area)
                uses[area].emplace(other, file.filename().string() + " -> " + header->first);
        }
    }
    return uses;
}

TEST(HostLayers, TheAreasIncludeEachOtherWithoutACircle) {
    // A copy that can be changed: visit looks areas up with [], which adds an empty entry for an
    // area that includes no other. Adding to a std::map leaves the iterators of the running loops
    // valid.
    auto uses = AreaUses();
    EXPECT_GE(uses.size(), 5u);
    // A depth-first walk: an area met again while it is on the walk closes a circle.
    std::map<std::string, int> state; // 1 on the walk, 2 done
    std::vector<std::string> path;
    std::string circle;
    const std::function<void(const std::string&)> visit = [&](const std::string& area) {
        state[area] = 1;
        path.push_back(area);
        for (const auto& [other, example] : uses[area]) {
            if (!circle.empty())
                break;
            if (state[other] == 1) {
                // The circle starts where the area was first met, not at the start of the walk:
                // with path a, b, c and c including b, the text is "b -> c -> b" and the example
                // include.
                for (auto it = std::find(path.begin(), path.end(), other); it != path.end(); ++it)
                    circle += *it + " -> ";
                circle += other + " (" + example + ")";
            } else if (state[other] == 0) {
                visit(other);
            }
        }
        path.pop_back();
        // Everything reachable from this area has been looked at, so meeting it again from another
        // area closes no circle.
        state[area] = 2;
    };
    for (const auto& [area, _] : uses)
        if (state[area] == 0 && circle.empty())
            visit(area);
    EXPECT_EQ(circle, "");
}

// The architecture's drawing of the areas ("area ──► other, other") is the areas as they include.
TEST(HostLayers, TheArchitectureDrawsTheAreasAsTheyInclude) {
    std::ifstream in(QV_SOURCE_DIR "/docs/ARCHITECTURE.md");
    ASSERT_TRUE(in) << "docs/ARCHITECTURE.md";
    // The left side is one or more lower-case names at the line's start; the right side ends at an
    // opening parenthesis, which keeps a remark there from being read as areas.
    static const std::regex arrow(R"(^([a-z]+(?:, [a-z]+)*)\s+──►\s+([^(]*))");
    static const std::regex word(R"([a-z]+)");
    std::map<std::string, std::set<std::string>> drawn;
    std::string line;
    std::smatch m;
    while (std::getline(in, line)) {
        if (!std::regex_search(line, m, arrow))
            continue;
        const std::string left = m[1], right = m[2];
        std::set<std::string> others;
        // A right side that begins with include/ names no area, so the set stays empty.
        if (right.rfind("include/", 0) != 0)
            for (auto w = std::sregex_iterator(right.begin(), right.end(), word); w != std::sregex_iterator();
                 ++w)
                others.insert(w->str());
        // Areas sharing a line get the same set: "a, b ──► c" draws c for both a and b.
        for (auto w = std::sregex_iterator(left.begin(), left.end(), word); w != std::sregex_iterator(); ++w)
            drawn[w->str()] = others;
    }
    ASSERT_FALSE(drawn.empty()) << "no drawing of the areas";
    const auto uses = AreaUses();
    for (const auto& [area, others] : uses) {
        std::set<std::string> used;
        for (const auto& [other, example] : others)
            used.insert(other);
        // An area missing from the drawing gets an empty set from [], which differs from its real
        // uses and fails here.
        EXPECT_EQ(drawn[area], used) << area;
    }
    // The other direction: an area absent from uses includes no other area, so it may be drawn
    // only with an empty right side.
    for (const auto& [area, others] : drawn)
        if (uses.count(area) == 0) {
            EXPECT_TRUE(others.empty()) << area << " is drawn with includes it has not";
        }
}

TEST(HostLayers, NoButtonOfTheMainWindowIsReadAsRunState) {
    // Matches btnRun->isEnabled() and btnRun->isEnabledTo(...), also with spaces around the arrow;
    // setEnabled stays allowed, since writing a button's state is not reading it.
    static const std::regex read(R"(\bbtn\w*\s*->\s*isEnabled(To)?\s*\()");
    std::string found;
    for (const char* area : {"mainwindow", "session"})
        for (const fs::path& file : SourcesIn(fs::path(QV_HOST_SOURCE_DIR) / area)) {
            std::ifstream in(file);
            std::string line;
            for (int n = 1; std::getline(in, line); ++n)
                if (std::regex_search(line, read))
                    found += file.filename().string() + ":" + std::to_string(n) + ": " + line + "\n";
        }
    EXPECT_EQ(found, "");
}

} // namespace HostLayers
