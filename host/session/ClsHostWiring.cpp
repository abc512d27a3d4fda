/*
 * Connects the parts of the host by giving them pointers to each other and callbacks into each
 * other, so that they need not look one another up. The public steps take a THostParts record and
 * pass its members to narrower methods, which skip parts that are null. Device tree, tag list and
 * project window also become sections of the project file through small adapters that pick the XML
 * elements for each. The parts and sections hold plain pointers and references, so Unwire has to
 * run while the parts are still alive.
 */
#include "ClsHostWiring.h"

#include <memory>

#include "ClsProjectFile.h"
#include "ClsProjectSection.h"
#include "ClsProjectSession.h"
#include "ClsRunControl.h"

namespace {

// The device tree's System element.
class TSystemSection : public TProjectSection {
public:
    explicit TSystemSection(TDeviceTreePort& tree) : FTree(tree) {}
    void LoadSection(pugi::xml_node project, const TSectionFile& file) override {
        // An element missing from the file arrives as an empty node, since pugixml's child()
        // returns one instead of failing.
        FTree.LoadSystem(file.Path, project.child("System"));
    }
    void SaveSection(pugi::xml_node project, const TSectionFile& file) override {
        // The tree takes the new name as it saves; it goes back to the old one when the file
        // cannot be written.
        FFormerName = FTree.ProjectFile;
        FTree.SaveSystem(file.Path, project.child("System"));
    }
    // SaveSystem changes ProjectFile, so the name noted before the save is put back.
    void SaveFailed() override { FTree.ProjectFile = FFormerName; }

private:
    TDeviceTreePort& FTree;
    std::string FFormerName;
};

// The tag list's DAQList element and its add-ons' part of UserTag.
class TTagListSection : public TProjectSection {
public:
    explicit TTagListSection(TTagListPort& tags) : FTags(tags) {}
    void LoadSection(pugi::xml_node project, const TSectionFile&) override {
        // The tag list gets the project element as well as UserTag. The project window's section
        // is given the same UserTag element, so neither may treat it as its own alone.
        FTags.LoadTags(project, project.child("UserTag"));
    }
    void SaveSection(pugi::xml_node project, const TSectionFile&) override {
        FTags.SaveTags(project, project.child("UserTag"));
    }

private:
    TTagListPort& FTags;
};

// The project window's General, its tools' part of UserTag and the work spaces; a loading project
// starts from a new one.
class TProjectWindowSection : public TProjectSection {
public:
    explicit TProjectWindowSection(TProjectWindowPort& project) : FProject(project) {}
    void BeforeLoad() override { FProject.SetNew(false); }
    void LoadSection(pugi::xml_node project, const TSectionFile& file) override {
        FProject.LoadProjectPart(file.Name, project.child("General"), project.child("UserTag"),
                                 project.child("WorkSpace"), file.OnDeskLayout);
    }
    void SaveSection(pugi::xml_node project, const TSectionFile& file) override {
        FProject.SaveProjectPart(file.Name, project.child("General"), project.child("UserTag"),
                                 project.child("WorkSpace"));
    }

private:
    TProjectWindowPort& FProject;
};

// The views of the work spaces (UIList), which the project window places.
class TViewsSection : public TProjectSection {
public:
    // This shares the port with TProjectWindowSection but is a section of its own, so the views
    // are loaded in a separate step from the work spaces.
    explicit TViewsSection(TProjectWindowPort& project) : FProject(project) {}
    void LoadSection(pugi::xml_node project, const TSectionFile&) override {
        FProject.LoadViewsPart(project.child("UIList"));
    }
    void SaveSection(pugi::xml_node project, const TSectionFile&) override {
        FProject.SaveViewsPart(project.child("UIList"));
    }

private:
    TProjectWindowPort& FProject;
};

} // namespace

void THostWiring::Session(TRunControl* run, TProjectSession* session, const THostParts& parts) {
    // Run control and session get the same record, and either may be absent.
    if (run)
        run->SetParts(parts);
    if (session)
        session->SetParts(parts);
}

void THostWiring::SharePanel(const THostParts& parts) {
    // The grid, caption and status widgets belong to the panel and are lent to the other parts,
    // which then show their properties in one place.
    if (parts.Panel)
        SharePanel({parts.Panel->Grid(), parts.Panel->CaptionEdit(), parts.Panel->StatusPanel()}, parts.Tree,
                   parts.Tags, parts.Project);
}

void THostWiring::Library(const THostParts& parts) {
    // Tree and library are joined only when both exist, whereas the property panel copes with
    // either one missing.
    if (parts.Tree && parts.Library)
        TreeAndLibrary(*parts.Tree, *parts.Library, parts.Files);
    if (parts.Panel)
        PropertyPanel(*parts.Panel, parts.Tree, parts.Library, parts.IOList);
}

void THostWiring::Host(const THostParts& parts, const THostHandlers& host) {
    // The device lists are taken from the library at this point, so it has to be loaded before
    // this step.
    if (parts.Tree && parts.Library)
        LibraryLoaded(*parts.Tree, *parts.Library);
    Views(parts.ViewManager, parts.Tree, parts.Tags, parts.Project);
    if (parts.Tree && parts.Tags && parts.IOList)
        TreeAndLists(*parts.Tree, *parts.Tags, *parts.IOList);
    Handlers(host, parts.Tree, parts.Tags, parts.Project);
    if (parts.Project && parts.Tags)
        Project(*parts.Project, *parts.Tags, parts.Tree, parts.Spaces);
    // The file gets its sections last, after the parts they call have been connected.
    if (parts.File)
        Sections(*parts.File, parts.Tree, parts.Tags, parts.Project);
}

void THostWiring::Unwire(const THostParts& parts) {
    Unwire(parts.Tree, parts.Tags, parts.IOList, parts.Library, parts.Project, parts.File);
}

void THostWiring::TreeAndLibrary(TDeviceTreePort& tree, TLibraryPort& library, TPinzFileList* files) {
    tree.PinzFiles = files;
    tree.LibraryTree = library.TreeWidget();
    // The library keeps the address of the tree's own manager, so the tree must outlive the
    // library's use of it.
    library.PinzMgr = &tree.PinzMgr();
    library.PinzFiles = files;
    library.AddHook = tree.AddDeviceEntry();
}

void THostWiring::LibraryLoaded(TDeviceTreePort& tree, TLibraryPort& library) {
    // The lists are passed by address and stay in the library, which therefore has to live as long
    // as the tree reads them.
    tree.SetDeviceLists(&library.LibraryDevices(), &library.UserDevices());
    library.TreeEmpty = MakeClosure<TTreeEmptyEvent, &TDeviceTreePort::IsEmpty>(&tree);
}

void THostWiring::PropertyPanel(TPropertyPort& panel, TDeviceTreePort* tree, TLibraryPort* library,
                                TIOListPort* io) {
    if (library)
        library->DetailsCallback = panel.LibraryDetailsEntry();
    if (io)
        io->OnShowPropertyList = panel.ShowPropertyListEntry();
    if (tree) {
        TreeSelection(panel, *tree);
        tree->OnNodeAdded = panel.NodeAddedEntry();
        tree->OnRowsChanged = panel.RowsChangedEntry();
    }
}

// Selecting and freeing are wired as a pair: a panel told of a selected node must also hear when
// that node goes.
void THostWiring::TreeSelection(TPropertyPort& panel, TDeviceTreePort& tree) {
    tree.OnNodeSelect = panel.NodeSelectEntry();
    tree.OnNodeFree = panel.NodeFreeEntry();
}

void THostWiring::SharePanel(const TPropertyPanel& panel, TDeviceTreePort* tree, TTagListPort* tags,
                             TProjectWindowPort* project) {
    // The tag list takes all three widgets, the project window the grid and caption, and the
    // device tree the grid alone.
    if (tags)
        tags->SetPropertyGrid(panel.Grid, panel.Caption, panel.Status);
    if (tree)
        tree->PropertyGrid = panel.Grid;
    if (project)
        project->SetPropertyPanel(panel.Grid, panel.Caption);
}

void THostWiring::TreeAndLists(TDeviceTreePort& tree, TTagListPort& tags, TIOListPort& io) {
    tree.OnCheckRefresh = tags.RepaintEntry();
    tree.TagTree = tags.TreeWidget();
    tree.OnIOList = io.UpdateEntry();
    TreeRenames(tree, tags);
    io.OnAddTag = tags.AddTagEntry();
    io.OnRemoveTag = tags.RemoveTagEntry();
    // OnTagsChanged refreshes the I/O list's filter. The similarly named OnTagChanged is a
    // different callback, which Handlers connects to the host.
    tags.OnTagsChanged = MakeClosure<TTagChangedEvent, &TIOListPort::RefreshFilter>(&io);
}

void THostWiring::TreeRenames(TDeviceTreePort& tree, TTagListPort& tags) {
    tree.OnTagListChange = tags.PortRenamedEntry();
    tree.OnRename = tags.AddressChangedEntry();
}

void THostWiring::Views(TRunUI* views, TDeviceTreePort* tree, TTagListPort* tags,
                        TProjectWindowPort* project) {
    // A null run UI is passed on as it is, so the same call can also take the views away.
    if (tree)
        tree->RunUI = views;
    if (tags)
        tags->SetRunUI(views);
    if (project)
        project->SetRunUI(views);
}

void THostWiring::Project(TProjectWindowPort& project, TTagListPort& tags, TDeviceTreePort* tree,
                          TWorkSpaceManager* spaces) {
    project.SetDAQListTree(tags.TreeWidget());
    if (tree)
        project.DeviceTree = tree->TreeWidget();
    project.SetWorkSpaceManager(spaces);
    // The rule is shared by address, so both windows work on one copy, which lives in the tag
    // list. The project's property rows are shared the other way round.
    project.SetCsvRule(&tags.CSVRule);
    tags.SetProjectRows(&project.PropList());
    // The logger gets the project info pointer as it is at this moment and does not ask for it
    // again here.
    tags.Logger().ProjectInfo = project.GetProjectInfo();
}

void THostWiring::Handlers(const THostHandlers& host, TDeviceTreePort* tree, TTagListPort* tags,
                           TProjectWindowPort* project) {
    if (tree) {
        tree->OnTreeFilled = host.TreeFilled;
        // One host handler receives the changes of tree, tag list and project window; the tree
        // takes it through a setter, the others through a field.
        tree->SetOwnerCallback(host.ProjectChanged);
        tree->OnCreateDockWindow = host.CreatePanel;
        tree->OnRemoveDockWindow = host.RemoveDockWindow;
        tree->OnPlaceDockWindow = host.PlaceDockWindow;
    }
    if (tags) {
        tags->OnTagChanged = host.ProjectChanged;
        tags->OnDelDAQSource = host.DelDAQSource;
    }
    if (project) {
        project->OnProjectChanged = host.ProjectChanged;
        project->OnCreatePanel = host.CreatePanel;
        project->OnFreePanel = host.FreePanel;
        project->OnShowPanel = host.ShowPanel;
        project->OnViewMoved = host.ViewMoved;
        project->OnConnectSwitch = host.ConnectSwitch;
        project->OnRunSwitch = host.RunSwitch;
        project->OnLogSwitch = host.LogSwitch;
    }
}

void THostWiring::Sections(TProjectFile& file, TDeviceTreePort* tree, TTagListPort* tags,
                           TProjectWindowPort* project) {
    if (tree)
        file.AddSection(std::make_unique<TSystemSection>(*tree));
    if (tags)
        file.AddSection(std::make_unique<TTagListSection>(*tags));
    if (project) {
        // The window's section, which reads the WorkSpace element, is added before the views'
        // section, because the views are placed in those work spaces.
        file.AddSection(std::make_unique<TProjectWindowSection>(*project));
        file.AddSection(std::make_unique<TViewsSection>(*project));
    }
}

void THostWiring::Unwire(TDeviceTreePort* tree, TTagListPort* tags, TIOListPort* io, TLibraryPort* library,
                         TProjectWindowPort* project, TProjectFile* file) {
    // The parts point at each other: the pointers go before the parts do.
    if (tree) {
        // An empty closure replaces each callback, so a part that still reports something during
        // shutdown no longer reaches a deleted receiver.
        tree->OnNodeSelect = {};
        tree->OnNodeAdded = {};
        tree->OnNodeFree = {};
        tree->OnRowsChanged = {};
        tree->OnIOList = {};
        tree->OnTagListChange = {};
        tree->OnRename = {};
        tree->OnCheckRefresh = {};
        tree->OnModified = {};
        tree->OnTreeFilled = {};
        tree->OnCreateDockWindow = {};
        tree->OnPlaceDockWindow = {};
        tree->OnRemoveDockWindow = {};
        tree->PropertyGrid = nullptr;
    }
    if (tags) {
        tags->SetPropertyGrid(nullptr, nullptr, nullptr);
        tags->OnTagChanged = {};
        tags->OnTagsChanged = {};
        tags->OnDelDAQSource = {};
    }
    if (io) {
        io->OnAddTag = {};
        io->OnRemoveTag = {};
        io->OnShowPropertyList = {};
    }
    if (file) {
        // The sections hold references to the parts, so they are dropped while those parts still
        // exist.
        file->ClearSections();
        file->OnBeforeLoad = {};
    }
    if (project) {
        project->OnProjectChanged = {};
        project->OnCreatePanel = {};
        project->OnFreePanel = {};
        project->OnShowPanel = {};
        project->OnViewMoved = {};
        project->OnConnectSwitch = {};
        project->OnRunSwitch = {};
        project->OnLogSwitch = {};
    }
    if (library)
        library->DetailsCallback = {};
}
