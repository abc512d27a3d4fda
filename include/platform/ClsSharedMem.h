// The creator of one data map: while it stays open the map exists for every reader.
#pragma once
#include <string>

#include "TfisSharedMemory.h"

struct TDAQMapHeader;

class TSharedMem : public TfisSharedMemory {
public:
    // Creates the map of 512 + header.RingSize bytes, named by the header's GUID text when
    // nameFromGuid is set (else by name), and copies the header in; newGuid first puts a fresh GUID
    // into the header. False when the name is in use, the ring size is not positive or the system
    // refuses; LastError() then holds the error code and nothing is left open.
    bool MakeMapFile(TDAQMapHeader& header, bool newGuid, const std::string& name, bool nameFromGuid);
    // The map of the header's GUID for a writer: made anew, or, when an earlier run's map is still
    // held by its readers and has no writer, that map again (same GUID, writer id and ring size),
    // whose records stay. Reused() tells which; a writer opens a reused map without reset, so that
    // it appends after the last record. False as MakeMapFile, also when another writer has the map.
    bool MakeOrReuseMapFile(TDAQMapHeader& header);
    bool Reused() const { return reused_; }
    // After a MakeOrReuseMapFile that failed because another writer has the map: the process id
    // its header names (-1 when it names none); 0 after any other outcome.
    int OtherWriter() const { return otherWriter_; }
    // A writer's map as MakeOrReuseMapFile makes it; when another writer has the map of the
    // header's GUID, a map of a fresh GUID instead (header.Guid holds it then, and OtherWriter
    // names the other writer), so that no writer ever writes into or takes over another's map.
    bool MakeOwnMapFile(TDAQMapHeader& header);
    void CloseMapFile();

    // What a message names a process by: "process 1234 (name)", or "another process" for -1.
    static std::string ProcessText(int pid);

private:
    bool ReuseMapFile(const TDAQMapHeader& header);
    void MarkWriterProcess();
    bool reused_ = false;
    int otherWriter_ = 0;
};
