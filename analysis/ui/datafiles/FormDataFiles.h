// The file list: the one owner of the loaded sources. It opens a file by its extension with the
// matching reader, refuses a file already listed ("Same File"), adds database sources (one per
// database file and provider), shows one node per source with its information lines under it,
// writes the sources into a project and reopens them from one, and releases every source together. Main
// thread only; a long read runs on a worker behind a progress dialog, and the source joins the list only when
// complete.
#pragma once
#include <QWidget>
#include <functional>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "ClsDataSources.h"
#include "ClsFileInfo.h"
#include "ClsNodeTreeModel.h"

class QFrame;
class QMenu;
class QPushButton;

namespace lens {

class TLensTreeView;

// The file list's node record: its caption and, on a source's node, what the source is (a file's
// whole path, a database table with its connection).
struct TNodeFile {
    std::string Caption;
    std::string Identity;
};

class TFileListModel : public TNodeTreeModel {
public:
    explicit TFileListModel(QObject* parent = nullptr);
    ~TFileListModel() override;

protected:
    void FreeNodeData(void* data) override;
    QVariant NodeData(const TTreeNode* node, int column, int role) const override;
};

enum class TOpenResult { Listed, SameFile, Ignored, Failed, Cancelled };

class TfrmDataFiles : public QWidget {
    Q_OBJECT
public:
    explicit TfrmDataFiles(QWidget* owner = nullptr);
    ~TfrmDataFiles() override;

    // Opens one file: "Same File" when that file is listed, else by its extension (.csv, .qdf, .lrd, .h4d;
    // any other is ignored). A reader's failure is reported and leaves the list as it was.
    TOpenResult OpenDataFile(const std::string& path);
    // True when a listed source is this one: the same file (its whole path, links resolved) or the
    // same table of the same database.
    bool IsLoaded(const std::string& identity) const;
    // What a file source is: its whole path with links resolved (as given when it does not exist).
    static std::string FileIdentity(const std::string& path);
    // What a database source is: provider, server, port, database (a file's whole path) and table.
    static std::string DBIdentity(const TDBConnection& connection, const std::string& table);
    bool OpenCsvFile(const std::string& path);
    bool OpenQDFFile(const std::string& path);
    bool OpenLpxFile(const std::string& path);
    bool OpenH4LSFile(const std::string& path);
    // Adds a database source copied from a connected module (the fields of its statement, or the
    // listed ones). False when the same table of the same database is listed (silently) or the
    // source cannot be made (reported).
    bool OpenDBSource(const TDBModule& module, const std::vector<TListedField>* fields);
    // The source of a module joined to the source list; EDatabase when it cannot be made.
    TDBData_List* ReadDBSource(const TDBModule& module, const std::vector<TListedField>* fields);
    // One DAQData element per source; false with the reason when a password cannot be protected.
    bool SaveDataFiles(pugi::xml_node dataFiles, std::string* error);
    // Reopens the sources of a project when includeSources is set; a source that cannot be
    // opened or reached is reported and the others still open.
    void LoadDataFiles(pugi::xml_node dataFiles, bool includeSources, pugi::xml_node uiList = {});
    // Releases every source and empties the tree (a new project).
    void ClearAll();
    void SetLocals(const TTList<std::string>& section);
    void ExpandAll(TTreeNode* node, bool expand);
    void CopyToClipboard();
    // The text of all nodes, collapsed ones included, tab-separated.
    std::string ClipboardText() const;
    // A read is under way (its progress dialog may show).
    bool Busy() const { return FBusy; }

    TDataSources Sources;
    // Shows a reader's error or damage text; the common message box unless replaced.
    std::function<void(const std::string&)> ShowMessage;
    // Called on the reading thread at each step of a read that converts records.
    std::function<void()> OnReadStep;

    QFrame* Panel1 = nullptr;
    QWidget* pnlTop = nullptr;
    QPushButton* btnDelete = nullptr;
    TLensTreeView* vst = nullptr;
    TFileListModel* Model = nullptr;
    QMenu* PopupMenu = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildPopupMenu();
    TTreeNode* AddSourceNode(const std::string& caption, const std::string& identity,
                             const std::vector<TInfoLine>& lines);
    void AddLines(TTreeNode* parent, const std::vector<TInfoLine>& lines);
    void Report(const std::string& text);

    TTList<std::string> FLocals;
    bool FBusy = false;
    bool FLastCancelled = false;
};

} // namespace lens
