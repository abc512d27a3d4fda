/*
 * Maps a language name to a charset number and to a font face for the trees. Names must match
 * exactly, including case; an unknown name gets charset 1 and an empty face.
 */
#include "ClsLanguageFonts.h"

#include <QFontDatabase>

#include "ClsLocals.h"

int LanguageCharset(const std::string& language) {
    struct TCharset {
        const char* Language;
        int Charset;
    };
    static constexpr TCharset Table[] = {{"Korean", 129}, {"Japanese", 128}, {"Simplified Chinese", 134},
                                         {"German", 1},   {"Russian", 204},  {"Spanish", 1}};
    // No match falls through to 1, the value the German and Spanish rows hold as well.
    for (const TCharset& c : Table)
        if (language == c.Language)
            return c.Charset;
    return 1;
}

QString TreeFontFamily(const std::string& language, const TClsLocals* locals) {
    const char* noto = nullptr;
    std::string configured;
    if (language == "Korean") {
        noto = "Noto Sans CJK KR";
    } else if (language == "Japanese") {
        noto = "Noto Sans CJK JP";
        configured = locals ? locals->JapaneseFontName() : std::string();
    } else if (language == "Simplified Chinese") {
        noto = "Noto Sans CJK SC";
        configured = locals ? locals->ChineseFontName() : std::string();
    } else {
        return {};
    }
    // The configured face counts only if it is installed; otherwise the Noto face is returned.
    // Korean sets no configured face and null locals give none, so both end at Noto too.
    if (!configured.empty() && QFontDatabase::hasFamily(QString::fromStdString(configured)))
        return QString::fromStdString(configured);
    return QString::fromLatin1(noto);
}
