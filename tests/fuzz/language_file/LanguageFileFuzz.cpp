// Fuzz target of the language files: the input is the one language file of a program folder of its
// own, scanned, loaded and dumped as the host does (only the language-file error may escape), then
// scanned and loaded by the analysis program, which passes over what it cannot read and never
// throws.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "../FuzzSupport.h"
#include "ClsLensLocals.h"
#include "ClsLocals.h"
#include "QVText.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::filesystem::create_directories(ScratchFolder() + "/lang");
    return 0;
}

namespace {

// A name the config file carries back unchanged (a config file that is not UTF-8 is read as the
// legacy code page).
bool PlainName(const std::string& name) {
    if (name.empty() || name.front() == ' ' || name.back() == ' ' || !IsValidUtf8(name))
        return false;
    for (const char c : name)
        if (static_cast<unsigned char>(c) < ' ' ||
            std::string_view(";#[]=\"'\\").find(c) != std::string_view::npos)
            return false;
    return true;
}

void LoadAsTheAnalysisProgram(size_t size) {
    const std::string folder = ScratchFolder() + "/";
    std::string name;
    {
        const lens::TClsLocals locals(folder);
        Require(locals.Files().count <= 1, "at most the one language file is listed");
        if (locals.Files().count == 0)
            return;
        name = locals.Files()[0].DisplayName;
    }
    if (!PlainName(name))
        return;
    ScratchFile("config.ini", "[Config]\nLanguage=" + name + "\n");
    const lens::TClsLocals locals(folder);
    Require(locals.Loaded(), "the file named by the config is loaded");
    Require(locals.Language() == name, "the loaded name is the file's");
    size_t texts = 0;
    for (int section = 0; section < lens::LensSectionCount; ++section)
        for (const std::string& text : locals.Section(lens::TLensSection(section)))
            texts += text.empty() ? 0 : 1;
    Require(texts <= size, "each text comes from the file");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ScratchFile("lang/fuzz.lang", {reinterpret_cast<const char*>(data), size});
    ScratchFile("config.ini", "[Config]\nLanguage=English\n");
    try {
        TClsLocals locals(0, ScratchFolder() + "/");
        Require(locals.Files().count == 1, "the one language file is listed");
        int changes = 0;
        locals.OnChange = [&](void*) { ++changes; };
        locals.LoadLanguage(0);
        Require(changes == 1, "a load is announced once");
        Require(locals.Language() == locals.Files()[0].DisplayName, "the loaded name is the file's");
        size_t texts = 0;
        for (int section = 0; section < LocalSectionCount; ++section)
            for (const std::string& text : locals.Texts(TLocalSection(section)))
                texts += text.empty() ? 0 : 1;
        Require(texts <= size, "each text comes from the file");
        Require(locals.SaveTextTable(ScratchFolder() + "/texts.csv"), "the text table is written");
    } catch (const ELanguageFile&) {
    }
    LoadAsTheAnalysisProgram(size);
    return 0;
}
