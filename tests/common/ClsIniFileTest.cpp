/*
 * Runs TIniFile against real files and compares both the values it returns and the exact bytes it
 * leaves behind. The fixture gives each test its own folder: WriteFile sets the starting bytes,
 * TIniFile collects changes in memory, and UpdateFile or the destructor puts them on disk for
 * ReadFile to check. Tests that look at the file after a write therefore close the object in an
 * inner scope or call UpdateFile first.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "ClsIniFile.h"

namespace {

class ClsIniFile : public ::testing::Test {
protected:
    // Must stay ahead of path, whose initializer uses it. The folder is deleted with the fixture,
    // and config.ini does not exist until a test or TIniFile writes it.
    QTemporaryDir dir;
    std::string path = dir.filePath("config.ini").toStdString();

    // Binary mode keeps the line ends exactly as given. The temporary stream closes at the end of
    // the statement, so the bytes are on disk before a TIniFile opens the path.
    void WriteFile(const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
    std::string ReadFile() {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

} // namespace

TEST_F(ClsIniFile, LooksUpWithoutRegardToCase) {
    // One file with a byte order mark, a key before any section, blanks around names, quotes, a
    // repeated key and a repeated section.
    WriteFile("\xEF\xBB\xBF"
              "orphan=before any section\r\n"
              "[Config]\r\n"
              "  Language = English  \r\n"
              "; Language=Comment\r\n"
              "Quoted=\"  padded  \"\r\n"
              "Single='x'\r\n"
              "Expr=a=b\r\n"
              "language=second of the same key\r\n"
              "[ GraphColor ]\r\n"
              "0=clRed\r\n"
              "[config]\r\n"
              "Extra=duplicate section\r\n");
    const TIniFile ini(path);
    // The first of two equal keys wins.
    EXPECT_EQ(ini.ReadString("CONFIG", "language", "x"), "English");
    // One pair of quotes is removed and protects the blanks inside it; unquoted values are
    // trimmed.
    EXPECT_EQ(ini.ReadString("Config", "Quoted", ""), "  padded  ");
    EXPECT_EQ(ini.ReadString("Config", "Single", ""), "x");
    // Only the first "=" separates key from value.
    EXPECT_EQ(ini.ReadString("Config", "Expr", ""), "a=b");
    EXPECT_EQ(ini.ReadString("graphcolor", "0", ""), "clRed");
    // A second section of the same name is not merged into the first, so its keys stay out of
    // reach.
    EXPECT_EQ(ini.ReadString("Config", "Extra", "first section only"), "first section only");
    EXPECT_EQ(ini.ReadString("Config", "orphan", "none"), "none");
    EXPECT_EQ(ini.ReadString("Config", "; Language", "none"), "none");
    EXPECT_TRUE(ini.SectionExists("GRAPHCOLOR"));
    EXPECT_FALSE(ini.SectionExists("Missing"));
    EXPECT_TRUE(ini.ValueExists("config", "EXPR"));
    EXPECT_FALSE(ini.ValueExists("config", "Nothing"));
    // Names come back in file order and spelling, without comments or repeats.
    EXPECT_EQ(ini.ReadSection("Config"), (std::vector<std::string>{"Language", "Quoted", "Single", "Expr"}));
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Config", "GraphColor"}));
}

TEST_F(ClsIniFile, MissingFileReadsEmptyAndWritesOnUpdate) {
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("Config", "Language", "English"), "English");
    EXPECT_EQ(ini.ReadInteger("Config", "WorkMonitor", 3), 3);
    EXPECT_TRUE(ini.ReadBool("Config", "TrayIcon", true));
    EXPECT_TRUE(ini.ReadSections().empty());
    ini.WriteString("Config", "Language", "Korean");
    ini.WriteInteger("Config", "WorkMonitor", -2);
    ini.WriteBool("QLens", "ShowPoint", true);
    // Writing creates the file, puts a blank line between sections and clears the modified state.
    ASSERT_TRUE(ini.UpdateFile());
    EXPECT_FALSE(ini.Modified());
    EXPECT_EQ(ReadFile(), "[Config]\nLanguage=Korean\nWorkMonitor=-2\n\n[QLens]\nShowPoint=1\n");
}

TEST_F(ClsIniFile, RewriteKeepsUnknownLinesAndOrder) {
    WriteFile("; settings\n"
              "[Config]\n"
              "LastPath=/old\n"
              "Unknown line without equals\n"
              "ShowMode=1\n"
              "\n"
              "[TempleteNameRule]\n"
              "b=2\n"
              "a=1\n");
    {
        TIniFile ini(path);
        ini.WriteString("config", "lastpath", "/new"); // in place, key keeps its spelling
        ini.WriteString("Config", "CheckUpdate", "0"); // after the section's last line, before the blank
        ini.WriteString("TempleteNameRule", "c", "3");
        ini.WriteString("Config", "ShowMode", "1"); // unchanged value
        // The key is found without regard to case, and only its own line goes.
        ini.DeleteKey("TEMPLETENAMERULE", "B");
    } // the destructor writes pending changes
    EXPECT_EQ(ReadFile(), "; settings\n"
                          "[Config]\n"
                          "LastPath=/new\n"
                          "Unknown line without equals\n"
                          "ShowMode=1\n"
                          "CheckUpdate=0\n"
                          "\n"
                          "[TempleteNameRule]\n"
                          "a=1\n"
                          "c=3\n");
    TIniFile again(path);
    EXPECT_EQ(again.ReadSection("TempleteNameRule"), (std::vector<std::string>{"a", "c"}));
    // Erasing takes effect in memory at once, before anything is written, and leaves the other
    // sections readable.
    again.EraseSection("templetenamerule");
    EXPECT_FALSE(again.SectionExists("TempleteNameRule"));
    EXPECT_EQ(again.ReadString("Config", "LastPath", ""), "/new");
}

TEST_F(ClsIniFile, FileWithWindowsLineEndsKeepsThem) {
    WriteFile("[Config]\r\n  Language = English\r\nShowMode=0\r\n");
    {
        TIniFile ini(path);
        ini.WriteString("CONFIG", "LANGUAGE", "Korean");
        ini.WriteString("Config", "TrayIcon", "1");
    }
    // A changed line keeps all up to the "=", blanks included, and loses the blank after it. The
    // added line takes the line end the file already uses.
    EXPECT_EQ(ReadFile(), "[Config]\r\n  Language =Korean\r\nShowMode=0\r\nTrayIcon=1\r\n");
}

TEST_F(ClsIniFile, AwkwardValuesReadBackUnchanged) {
    // Values that trimming, quote removal or splitting at "=" and ";" would alter if they were
    // written as they are.
    const std::string values[] = {"",      " padded ",      "\"quoted\"", "'single'",
                                  "a=b;c", "한국어 텍스트", "\"",         "tab\t"};
    {
        TIniFile ini(path);
        for (size_t i = 0; i < std::size(values); ++i)
            ini.WriteString("Values", "k" + std::to_string(i), values[i]);
        ASSERT_TRUE(ini.UpdateFile());
    }
    // A second object, so that the values come from the disk and not from the memory of the one
    // that wrote them.
    const TIniFile ini(path);
    for (size_t i = 0; i < std::size(values); ++i)
        EXPECT_EQ(ini.ReadString("values", "K" + std::to_string(i), "default"), values[i]) << i;
}

TEST_F(ClsIniFile, IntegersAndBooleans) {
    WriteFile("[N]\n"
              "dec=12\nneg=-7\nplus=+5\nhex=$1F\nhex0x=0x10\nallbits=$FFFFFFFF\nmin=-2147483648\n"
              "text=abc\nempty=\ntail=12abc\nbig=2147483648\nspace=1 2\nbool0=0\nbool5=5\nword=true\n");
    const TIniFile ini(path);
    // 99 marks the default. The whole text must be a number that fits 32 bits: "12abc" and
    // 2147483648 fall back, while $FFFFFFFF is taken as a bit pattern and gives -1. The minimum is
    // spelled as a difference because 2147483648 alone does not fit an int.
    const std::pair<const char*, int> cases[] = {
        {"dec", 12},
        {"neg", -7},
        {"plus", 5},
        {"hex", 31},
        {"hex0x", 16},
        {"allbits", -1},
        {"min", -2147483647 - 1},
        {"text", 99},
        {"empty", 99},
        {"tail", 99},
        {"big", 99},
        {"space", 99},
        {"missing", 99},
    };
    for (const auto& [key, expected] : cases)
        EXPECT_EQ(ini.ReadInteger("N", key, 99), expected) << key;
    EXPECT_FALSE(ini.ReadBool("N", "bool0", true));
    EXPECT_TRUE(ini.ReadBool("N", "bool5", false));
    EXPECT_TRUE(ini.ReadBool("N", "word", true)); // not a number: the default
    EXPECT_FALSE(ini.ReadBool("N", "word", false));
}

TEST_F(ClsIniFile, LegacyCodePageLinesAreDecoded) {
    // These bytes are not valid UTF-8. Section names are decoded like values: C7 D1 is found as
    // "한".
    WriteFile("[Config]\nName=\xC7\xD1\xB1\xDB\n[\xC7\xD1]\nk=v\n");
    const TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("Config", "Name", ""), "한글");
    EXPECT_EQ(ini.ReadString("한", "k", ""), "v");
}

TEST_F(ClsIniFile, NamesThatCannotBeStoredAreRefused) {
    TIniFile ini(path);
    // Each of these would read back as something else: "]" ends a section name early, "=" splits a
    // key, ";" starts a comment, "[" a section, and a line break cuts the entry in two.
    EXPECT_THROW(ini.WriteString("", "k", "v"), std::invalid_argument);
    EXPECT_THROW(ini.WriteString("a]b", "k", "v"), std::invalid_argument);
    EXPECT_THROW(ini.WriteString("s\nt", "k", "v"), std::invalid_argument);
    EXPECT_THROW(ini.WriteString("S", "", "v"), std::invalid_argument);
    EXPECT_THROW(ini.WriteString("S", "a=b", "v"), std::invalid_argument);
    EXPECT_THROW(ini.WriteString("S", ";k", "v"), std::invalid_argument);
    EXPECT_THROW(ini.WriteString("S", "[k", "v"), std::invalid_argument);
    EXPECT_THROW(ini.WriteString("S", "k", "two\nlines"), std::invalid_argument);
    // A refused write must not mark the file as changed.
    EXPECT_FALSE(ini.Modified());
}

TEST_F(ClsIniFile, UnwritableFileKeepsChangesPending) {
    TIniFile ini(dir.filePath("no/such/folder/config.ini").toStdString());
    ini.WriteString("Config", "Language", "Korean");
    // Failure is reported by the result, not by an exception, and the values stay readable, so
    // UpdateFile can be called again.
    EXPECT_FALSE(ini.UpdateFile());
    EXPECT_TRUE(ini.Modified());
    EXPECT_EQ(ini.ReadString("Config", "Language", ""), "Korean");
}
