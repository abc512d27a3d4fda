// The project list's model: the catalogue "Projects.xml" (folders and project entries in any depth
// under the root's List element) as a tree of rows, each project row with the general information
// read from its project file. Every change is written back at once. While the catalogue could not be
// read the model refuses every change, so a damaged catalogue is never overwritten. No widgets.
// The host's list and the motion module's ("MotionProjects.xml") share it; they differ in where a
// project file keeps its general information and in what a missing catalogue means.
#pragma once
#include <QPixmap>
#include <QStringList>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "ClsTreeModelBase.h"

// The general information of a project file.
struct TProjectSummary {
    bool Exists = false;
    bool Readable = false;
    std::string Problem; // why an existing file could not be read
    std::string Name, Company, Worker, Description;
};

struct TProjectListRow {
    enum TKind : int32_t { rkFolder = 0, rkProject = 1 };
    TProjectListRow();
    ~TProjectListRow();
    TProjectListRow(const TProjectListRow&) = delete;
    TProjectListRow& operator=(const TProjectListRow&) = delete;
    int Row() const { return NodeRow(this); }

    bool Exists = false;  // project: the file was there when the row was built
    bool Readable = true; // project: the file could be read
    int32_t Kind = rkFolder;
    std::string Name; // project: its Name; folder: the stored name
    std::string Company, Worker, Description, Path;
    pugi::xml_node Element;
    bool Shown = true; // the search's answer
    TProjectListRow* Parent = nullptr;
    std::vector<std::unique_ptr<TProjectListRow>> Children;
};

class TProjectListModel : public TTreeModelBase<TProjectListRow, 6> {
    Q_OBJECT
public:
    enum TColumn { colMark = 0, colName, colDescription, colCompany, colWorker, colPath, ColumnCount };
    static constexpr int FolderRole = Qt::UserRole + 1; // bool: paint the folder's gradient
    static constexpr int FolderHeight = 25;
    static constexpr int ProjectHeight = 20;

    explicit TProjectListModel(QObject* parent = nullptr);
    ~TProjectListModel() override;

    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Reads the catalogue and rebuilds every row; false when it cannot be read (Error() says why,
    // the list is empty and changes are refused until a load succeeds).
    bool Load(const std::string& path);
    bool CanChange() const { return FReadable; }
    const std::string& Error() const { return FError; }
    const std::string& FilePath() const { return FPath; }
    int WriteCount() const { return FWrites; }

    // Each writes the catalogue and answers null/false when it refuses or the write fails. A folder
    // name ends at a zero character, as the file holds it.
    TProjectListRow* AddFolder(const std::string& name);
    bool RenameFolder(TProjectListRow* folder, const std::string& name);
    // Adds the files after the target of the focused row (its folder, or the focused project's
    // folder, the top level for a top-level project); one write for all of them.
    std::vector<TProjectListRow*> AddFiles(TProjectListRow* focused, const std::vector<std::string>& paths);
    bool Delete(TProjectListRow* row);
    // Moves a row among its siblings in the tree only; the file keeps its order.
    bool Move(TProjectListRow* row, int step);

    // Shows the project rows whose name holds the text (without regard to case) and the folders
    // above them; an empty text shows every row.
    void Search(const QString& text);

    static TProjectListRow* RowOf(const QModelIndex& index) { return NodeOf(index); }
    std::vector<TProjectListRow*> AllRows() const { return AllNodes(); }

    // Texts: the header titles, and the company text of a missing project file; the mark of an
    // unreadable one; the images 0 folder, 2 project, 3 missing project file.
    void SetHeaderTexts(const QStringList& titles);
    void SetMissingText(const std::string& company, const std::string& unreadable);
    void SetImages(const std::vector<QPixmap>* images) { FImages = images; }

    // Where the project files keep "General": below their root's "Project" (the host's project
    // files, the default) or directly below the root (motion projects).
    void SetGeneralBelowRoot(bool belowRoot) { FGeneralBelowRoot = belowRoot; }
    // A missing catalogue: by default an error; with a root name an empty list, written as a new
    // file (that root, its List) with the first change.
    void SetMissingListRoot(const std::string& rootName) { FMissingRoot = rootName; }

    static std::string StoredFolderName(const std::string& name); // "_" before a leading digit
    static std::string ShownFolderName(const std::string& stored);
    static TProjectSummary ReadSummary(const std::string& path, bool generalBelowRoot = false);

private:
    void Build(pugi::xml_node element, TProjectListRow* parent);
    void FillProject(TProjectListRow& row) const;
    pugi::xml_node List();
    bool Write();
    void ClearRows();

    std::unique_ptr<pugi::xml_document> FDocument; // while the catalogue is readable
    std::string FPath;
    std::string FError;
    bool FReadable = false;
    bool FGeneralBelowRoot = false;
    std::string FMissingRoot;
    int FWrites = 0;
    std::string FMissingCompany = "-";
    std::string FUnreadable = "(unreadable)";
    const std::vector<QPixmap>* FImages = nullptr;
    QStringList FTitles;
};
