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
    void CloseMapFile();

private:
    bool ReuseMapFile(const TDAQMapHeader& header);
    bool reused_ = false;
};
