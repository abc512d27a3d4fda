// The Markdown files of the source tree: every relative link names a file or folder that is there,
// and every link into a section names a heading of its file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {
namespace fs = std::filesystem;

// The anchor a heading gets: lower case, letters, digits, '-' and '_' kept, blanks as '-', the
// rest dropped; a heading met again gets "-1", "-2" and so on.
std::string Slug(const std::string& heading) {
    std::string slug;
    for (unsigned char c : heading) {
        if (c >= 0x80 || std::isalnum(c) || c == '-' || c == '_')
            slug += char(c >= 0x80 ? c : std::tolower(c));
        else if (c == ' ')
            slug += '-';
    }
    return slug;
}

struct TMarkdown {
    std::set<std::string> Anchors;
    std::vector<std::pair<int, std::string>> Links; // line, target
};

// Links and headings outside code: fenced blocks, indented lines and `code spans` are left out.
TMarkdown ReadMarkdown(const fs::path& file) {
    static const std::regex link(R"(\]\(([^)\s]+)\))");
    static const std::regex span("`[^`]*`");
    TMarkdown md;
    std::map<std::string, int> seen;
    std::ifstream in(file);
    std::string line;
    bool fenced = false;
    for (int n = 1; std::getline(in, line); ++n) {
        if (line.rfind("```", 0) == 0) {
            fenced = !fenced;
            continue;
        }
        if (fenced || line.rfind("    ", 0) == 0 || line.rfind("\t", 0) == 0)
            continue;
        if (line.rfind("#", 0) == 0) {
            const size_t text = line.find_first_not_of('#');
            if (text != std::string::npos && line[text] == ' ') {
                const std::string slug = Slug(line.substr(text + 1));
                const int count = seen[slug]++;
                md.Anchors.insert(count == 0 ? slug : slug + "-" + std::to_string(count));
            }
        }
        const std::string plain = std::regex_replace(line, span, "");
        for (auto m = std::sregex_iterator(plain.begin(), plain.end(), link); m != std::sregex_iterator(); ++m)
            md.Links.emplace_back(n, (*m)[1].str());
    }
    return md;
}

std::vector<fs::path> MarkdownFiles(const fs::path& root) {
    std::vector<fs::path> files;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = it->path().filename().string();
        if (it->is_directory() && (name.front() == '.' || (it.depth() == 0 && name.rfind("build", 0) == 0))) {
            it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file() && it->path().extension() == ".md")
            files.push_back(it->path());
    }
    return files;
}

TEST(Docs, EveryLinkOfTheMarkdownFilesResolves) {
    const fs::path root(QV_SOURCE_DIR);
    const std::vector<fs::path> files = MarkdownFiles(root);
    ASSERT_TRUE(std::count(files.begin(), files.end(), root / "README.md")) << "README.md";
    std::map<fs::path, TMarkdown> read;
    for (const fs::path& file : files)
        read[fs::weakly_canonical(file)] = ReadMarkdown(file);
    std::string broken;
    int links = 0;
    for (const auto& [file, md] : read)
        for (const auto& [line, target] : md.Links) {
            if (target.find("://") != std::string::npos || target.rfind("mailto:", 0) == 0)
                continue;
            ++links;
            const size_t hash = target.find('#');
            const std::string path = target.substr(0, hash);
            const fs::path named = path.empty() ? file : fs::weakly_canonical(file.parent_path() / path);
            const std::string where = fs::relative(file, root).string() + ":" + std::to_string(line) + ": " + target;
            if (!fs::exists(named)) {
                broken += where + " (no such file)\n";
                continue;
            }
            if (hash == std::string::npos)
                continue;
            const auto other = read.find(named);
            if (other == read.end() || other->second.Anchors.count(target.substr(hash + 1)) == 0)
                broken += where + " (no such section)\n";
        }
    EXPECT_GT(links, 0);
    EXPECT_EQ(broken, "");
}

// The map at the head of the architecture names every folder at the top of the tree, and no other.
TEST(Docs, TheArchitecturesMapNamesEveryTopLevelFolder) {
    const fs::path root(QV_SOURCE_DIR);
    std::ifstream in(root / "docs" / "ARCHITECTURE.md");
    ASSERT_TRUE(in) << "docs/ARCHITECTURE.md";
    static const std::regex row(R"(^\| `([^`/]+)/` \|)");
    std::set<std::string> mapped;
    std::string line;
    bool inMap = false;
    std::smatch m;
    while (std::getline(in, line)) {
        if (line.rfind("## ", 0) == 0) {
            if (inMap)
                break;
            inMap = line == "## Map";
        } else if (inMap && std::regex_search(line, m, row)) {
            mapped.insert(m[1]);
        }
    }
    std::set<std::string> folders;
    for (const fs::directory_entry& e : fs::directory_iterator(root)) {
        const std::string name = e.path().filename().string();
        // build folders and hidden ones of tools (.git, an editor's cache) are no part of the tree
        if (e.is_directory() && name.rfind("build", 0) != 0 && (name.front() != '.' || name == ".ci"))
            folders.insert(name);
    }
    EXPECT_EQ(mapped, folders);
}

// The anchors as the links take them, and links left out where they are code.
TEST(Docs, HeadingsGiveTheirAnchorsAndCodeHoldsNoLinks) {
    EXPECT_EQ(Slug("The common headers (`include/`)"), "the-common-headers-include");
    EXPECT_EQ(Slug("7. Move a drive (motion edition)"), "7-move-a-drive-motion-edition");
    EXPECT_EQ(Slug("Under load: the stress recipe"), "under-load-the-stress-recipe");

    const fs::path file = fs::path(testing::TempDir()) / "docs_links_fixture.md";
    {
        std::ofstream out(file);
        out << "# Title\n\n## Part\n\n## Part\n\nSee [a](#part-1) and [b](other.md#x).\n"
               "`[not](a-link)` and\n\n    [indented](code)\n\n```\n[fenced](code)\n```\n";
    }
    const TMarkdown md = ReadMarkdown(file);
    EXPECT_EQ(md.Anchors, (std::set<std::string>{"title", "part", "part-1"}));
    ASSERT_EQ(md.Links.size(), 2u);
    EXPECT_EQ(md.Links[0].second, "#part-1");
    EXPECT_EQ(md.Links[1].second, "other.md#x");
    EXPECT_EQ(md.Links[1].first, 7);
    fs::remove(file);
}

} // namespace
