#include "ClsLensEntry.h"

#include "ClsHandOver.h"
#include "ClsTrace.h"

namespace lens {

std::string TrimControl(std::string_view text) {
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

std::string PathText(const std::vector<std::string>& arguments) {
    std::string text;
    for (const std::string& argument : arguments)
        text += argument + ' ';
    return TrimControl(text);
}

int RunSecondStart(const std::vector<std::string>& arguments) {
    if (arguments.empty())
        return SecondStartExit;
    const std::string path = HandOverSocketPath();
    if (path.empty() || !SendHandOver(path, PathText(arguments)))
        QV_TRACE(2, "WinMain", "second start: the path was not handed over");
    return SecondStartExit;
}

} // namespace lens
