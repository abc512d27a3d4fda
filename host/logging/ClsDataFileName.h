// The rule that names data files: an ordered list of rule items (a sequence number, dates, the
// project name, separators) or the instruction to ask the user. The name is built anew each time;
// the sequence number comes from the data files already in the folder.
#pragma once
#include <string>

#include "TTList.h"

class QDateTime;

enum TNameRuleItem : int {
    nrAskUser = 0,  // no name: the user names the file in a save dialog
    nrSequence = 1, // four digits, one more than the highest found in the folder
    nrDateTime = 2, // "MMDDHHNNSS"
    nrProjectName = 3,
    nrUnderscore = 4, // "_"
    nrSpace = 5,      // " "
    nrDate = 6,       // "YYYYMMDD"
    NameRuleItemCount = 7
};

// The file name without folder and extension: leadText, then the rule's part, with the sequence
// number inserted where item 1 stands. fileType 0 searches "*.qdf", any other "*.csv". An empty
// dataFolder searches no folder. Characters that cannot stand in a file name become "_"; an empty
// result, ".", or ".." becomes "noname".
std::string MakeDataFileName(int fileType, const TTList<int>& rule, const std::string& leadText,
                             const std::string& dataFolder, const std::string& projectName);
// The same at a given time.
std::string MakeDataFileName(int fileType, const TTList<int>& rule, const std::string& leadText,
                             const std::string& dataFolder, const std::string& projectName,
                             const QDateTime& now);

// The highest number among the plain files of folder that match pattern ("*.ext", any case): the
// run of digits that starts at position (1-based) of each file's name. -1 when there is none.
int FindMaxFileSequence(const std::string& folder, const std::string& pattern, int position);

// A text as it may stand inside a file name: "/", "\" and control characters become "_".
std::string FileNamePart(const std::string& text);
