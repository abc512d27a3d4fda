// The keeper of the shared blocks a process holds: the names of a block outlive a holder that dies,
// so each process that holds blocks has a small process of its own beside it, started at its first
// block, that learns the names of its blocks and, once the process has ended, removes those that
// nobody holds any more (the same test the last holder's close makes). A block left behind by a
// crash, or by a holder that closed while another one held it and died later, is so removed too.
#pragma once
#include <string>

class TBlockKeeper {
public:
    // Starts the process's keeper when none runs for it yet; called before a block is opened or
    // made, so that the keeper never starts with a block's descriptor among those it inherits.
    static bool Ensure();
    // Tells the process's keeper (started now when there is none yet) the system object name of a
    // block this process holds ("/{...}"); each name goes once. False when no keeper runs.
    static bool Note(const std::string& objectName);
    // The process id of this process's keeper; 0 when none runs.
    static int KeeperPid();
};
