// The program's start as a first or a second instance: the instance mark's name, the one path
// text of the command line and the run of a second start, which hands that text to the running
// instance and ends.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace lens {

// The mark that makes a start the first instance of the user's session.
inline constexpr const char* InstanceMarkName = "Brevatec_DAQAnalysis";
// Exit status of a second start, whatever became of its path.
inline constexpr int SecondStartExit = 1;

// The text without the blanks and control characters at either end.
std::string TrimControl(std::string_view text);
// The arguments as one path: each followed by one blank, the whole trimmed. Several arguments are
// never several files.
std::string PathText(const std::vector<std::string>& arguments);

// A second start: with at least one argument its path text goes to the running instance, which
// has taken it when this returns; without arguments nothing is sent. Always SecondStartExit.
int RunSecondStart(const std::vector<std::string>& arguments);

} // namespace lens
