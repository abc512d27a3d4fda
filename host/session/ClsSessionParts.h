// The parts of the host the run control and the project session drive, through their ports.
#pragma once

class TDeviceTreePort;
class TIOListPort;
class TLibraryPort;
class TProjectWindowPort;
class TPropertyPort;
class TTagListPort;
class TViewsPort;

// The parts the run control drives; the views may be missing.
struct TRunParts {
    TDeviceTreePort* Tree = nullptr;
    TLibraryPort* Library = nullptr;
    TIOListPort* IOList = nullptr;
    TTagListPort* Tags = nullptr;
    TProjectWindowPort* Project = nullptr;
    TViewsPort* Views = nullptr;
};

// The parts a project is made of: the same and the property panel, which may be missing too.
struct TProjectParts : TRunParts {
    TPropertyPort* Panel = nullptr;
};
