// The motion tool's save dialogs: the name typed takes the dialog's suffix before anything is
// checked, and a name that exists is asked about once, with the tool's own question (the file's
// name followed by entry 240; the buttons entries 66 and 67), so that typing "prog" where
// "prog.vkp" exists asks before that file is replaced.
#pragma once
#include <string>

#include "TTList.h"

class QWidget;

// The chosen path (with the suffix), empty when the dialog or the question was cancelled.
std::string RunSaveDialog(QWidget* owner, const std::string& title, const std::string& folder,
                          const std::string& filter, const std::string& suffix, const std::string& proposed,
                          const TTList<std::string>* texts);
// True when no file has the name, or when the user lets it be replaced.
bool MayReplaceFile(const std::string& path, const TTList<std::string>* texts);
