/*
 * Shows a project list file as a tree of folders and projects and writes edits back to it. Load
 * parses the file and Build turns each element into a row, reading every project's own file for
 * its texts. Each row keeps a handle to its element in FDocument, so adding, renaming and deleting
 * change the row and the element together and then write the whole file. These edits need
 * FReadable, which Load sets once a document exists.
 */
#include "ClsProjectListModel.h"

#include <QColor>
#include <QFont>
#include <QSize>
#include <filesystem>
#include <functional>

#include "ClsXmlFile.h"
#include "QVColors.h"

namespace {
constexpr const char* ListFileKind = "project list";
const QColor Band(231, 231, 231);

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
} // namespace

TProjectListRow::TProjectListRow() = default;
TProjectListRow::~TProjectListRow() = default;

TProjectListModel::TProjectListModel(QObject* parent)
    : TTreeModelBase(parent), FTitles{"", "프로젝트 이름", "설명", "회사명", "담당자", "경로"} {}

TProjectListModel::~TProjectListModel() = default;

std::string TProjectListModel::StoredFolderName(const std::string& name) {
    // A folder name that begins with a digit gets an underscore in the file: "2024" is stored as
    // "_2024", and ShownFolderName takes it off again for display.
    return !name.empty() && IsDigit(name.front()) ? "_" + name : name;
}

std::string TProjectListModel::ShownFolderName(const std::string& stored) {
    return !stored.empty() && stored.front() == '_' ? stored.substr(1) : stored;
}

TProjectSummary TProjectListModel::ReadSummary(const std::string& path, bool generalBelowRoot) {
    TProjectSummary summary;
    std::error_code ec;
    summary.Exists = !path.empty() && std::filesystem::is_regular_file(path, ec);
    if (!summary.Exists)
        return summary;
    try {
        const std::unique_ptr<pugi::xml_document> document = ReadXmlFile(path, "project file");
        const pugi::xml_node root = document->document_element();
        // General is looked for directly below the root or below its Project element. A missing
        // node gives empty handles all the way down, so its texts read as empty and nothing
        // throws.
        const pugi::xml_node general = (generalBelowRoot ? root : root.child("Project")).child("General");
        summary.Name = general.child("Name").text().get();
        summary.Company = general.child("Company").text().get();
        summary.Worker = general.child("Worker").text().get();
        summary.Description = general.child("Description").text().get();
        summary.Readable = true;
    } catch (const EXmlFile& e) {
        // The file exists but cannot be parsed: Readable stays false and only the reason is passed
        // on.
        summary.Problem = e.Reason;
    }
    return summary;
}

// ---- the model interface

void TProjectListModel::SetHeaderTexts(const QStringList& titles) {
    FTitles = titles;
    emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
}

// Only stored: rows already built keep their old texts until they are filled again, so call this
// before Load.
void TProjectListModel::SetMissingText(const std::string& company, const std::string& unreadable) {
    FMissingCompany = company;
    FUnreadable = unreadable;
}

QVariant TProjectListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < FTitles.size())
        return FTitles[section];
    return {};
}

QVariant TProjectListModel::data(const QModelIndex& index, int role) const {
    const TProjectListRow* r = RowOf(index);
    if (!r)
        return {};
    const bool folder = r->Kind != TProjectListRow::rkProject;
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole: {
        if (folder)
            return column == colName ? QString::fromStdString(ShownFolderName(r->Name)) : QString();
        // Indexed by column, so the order must match the column numbers; column 0 has no text.
        const std::string* texts[] = {nullptr, &r->Name, &r->Description, &r->Company, &r->Worker, &r->Path};
        return texts[column] ? QString::fromStdString(*texts[column]) : QString();
    }
    case Qt::ForegroundRole:
        return !folder && (!r->Exists || !r->Readable) ? Grey : QColor(Qt::black);
    case Qt::FontRole:
        if (folder) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return {};
    case Qt::DecorationRole: {
        if (column != colName || !FImages)
            return {};
        // Picture 0 is a folder, 2 a project that could be read, 3 one that is missing or
        // unreadable. A shorter image list gives no picture.
        const size_t picture = folder ? 0 : r->Exists && r->Readable ? 2 : 3;
        return picture < FImages->size() ? QVariant((*FImages)[picture]) : QVariant();
    }
    case Qt::BackgroundRole:
        // Rows count from 0 within their parent, so the second, fourth and so on are banded, and
        // each folder starts afresh.
        if (!folder && column != colMark && r->Row() % 2 == 1)
            return Band;
        return {};
    case Qt::SizeHintRole:
        return QSize(-1, folder ? FolderHeight : ProjectHeight);
    case Qt::ToolTipRole:
        // For an unreadable project the description holds the error message, which may be too long
        // for its column.
        return !folder && !r->Readable ? QString::fromStdString(r->Description) : QVariant();
    case FolderRole:
        return folder;
    default:
        return {};
    }
}

// ---- building

void TProjectListModel::ClearRows() {
    TakeAll();
}

void TProjectListModel::FillProject(TProjectListRow& row) const {
    const TProjectSummary summary = ReadSummary(row.Path, FGeneralBelowRoot);
    row.Exists = summary.Exists;
    // A missing file counts as readable, so Readable is false only for a file that is there but
    // cannot be parsed. The tooltip depends on this.
    row.Readable = summary.Readable || !summary.Exists;
    if (!summary.Exists) {
        row.Name = row.Worker = row.Description = "-";
        row.Company = FMissingCompany;
    } else if (!summary.Readable) {
        row.Name = row.Company = row.Worker = "-";
        row.Description = FUnreadable + " " + summary.Problem;
    } else {
        row.Name = summary.Name;
        row.Company = summary.Company;
        row.Worker = summary.Worker;
        row.Description = summary.Description;
    }
}

void TProjectListModel::Build(pugi::xml_node element, TProjectListRow* parent) {
    auto row = std::make_unique<TProjectListRow>();
    row->Element = element;
    // Only type "1" is a project; any other value, or none, makes a folder.
    if (std::string_view(element.attribute("type").value()) == "1") {
        row->Kind = TProjectListRow::rkProject;
        row->Path = element.attribute("Path").value();
        FillProject(*row);
        InsertNode(parent, std::move(row));
        return;
    }
    row->Kind = TProjectListRow::rkFolder;
    row->Name = element.attribute("Name").value();
    // The folder goes into the tree before its children, because each child needs its parent row
    // for its own insertion.
    TProjectListRow* folder = InsertNode(parent, std::move(row));
    for (pugi::xml_node child : element.children())
        if (child.type() == pugi::node_element)
            Build(child, folder);
}

bool TProjectListModel::Load(const std::string& path) {
    // The rows go before the document, since their Element handles point into it.
    ClearRows();
    FPath = path;
    FError.clear();
    FDocument.reset();
    // Stays false when the parse fails, which blocks adding, renaming and deleting, so an
    // unreadable list file is not overwritten.
    FReadable = false;
    std::error_code ec;
    // With a root name set, an absent file means an empty list. It exists only in memory until the
    // first edit writes it.
    if (!FMissingRoot.empty() && !std::filesystem::exists(path, ec)) {
        FDocument = std::make_unique<pugi::xml_document>();
        FDocument->append_child(FMissingRoot.c_str()).append_child("List");
        FReadable = true;
        return true;
    }
    try {
        FDocument = ReadXmlFile(path, ListFileKind);
    } catch (const EXmlFile& e) {
        FError = e.what();
        return false;
    }
    FReadable = true;
    for (pugi::xml_node child : List().children())
        if (child.type() == pugi::node_element)
            Build(child, nullptr);
    return true;
}

// Adds the List element when the root has none. FDocument must be set, so callers check FReadable
// first or have just loaded it.
pugi::xml_node TProjectListModel::List() {
    pugi::xml_node root = FDocument->document_element();
    pugi::xml_node list = root.child("List");
    return list ? list : root.append_child("List");
}

bool TProjectListModel::Write() {
    try {
        WriteXmlFile(*FDocument, FPath, ListFileKind);
        // Counts successful writes only.
        ++FWrites;
        FError.clear();
        return true;
    } catch (const EXmlFile& e) {
        FError = e.what();
        return false;
    }
}

// ---- changes

namespace {
// A name as the file holds it: an attribute ends at a zero character.
std::string AttributeText(const std::string& name) {
    return name.substr(0, name.find('\0'));
}
} // namespace

TProjectListRow* TProjectListModel::AddFolder(const std::string& name) {
    // The name is cut at a zero character before the test, so one that begins with a zero counts
    // as empty.
    if (!FReadable || AttributeText(name).empty())
        return nullptr;
    const std::string stored = StoredFolderName(AttributeText(name));
    pugi::xml_node element = List().append_child("Folder");
    element.append_attribute("type") = "0";
    element.append_attribute("Name") = stored.c_str();
    auto row = std::make_unique<TProjectListRow>();
    row->Kind = TProjectListRow::rkFolder;
    row->Name = stored;
    row->Element = element;
    TProjectListRow* added = InsertNode(nullptr, std::move(row));
    // The new row is returned whether or not the write succeeds; a failure shows in FError.
    Write();
    return added;
}

bool TProjectListModel::RenameFolder(TProjectListRow* folder, const std::string& name) {
    if (!FReadable || !folder || folder->Kind != TProjectListRow::rkFolder || AttributeText(name).empty())
        return false;
    folder->Name = StoredFolderName(AttributeText(name));
    pugi::xml_attribute attribute = folder->Element.attribute("Name");
    // A folder element read without a Name attribute gets one here, as assigning to an empty
    // handle would do nothing.
    if (!attribute)
        attribute = folder->Element.append_attribute("Name");
    attribute = folder->Name.c_str();
    emit dataChanged(IndexOf(folder, 0), IndexOf(folder, ColumnCount - 1));
    return Write();
}

std::vector<TProjectListRow*> TProjectListModel::AddFiles(TProjectListRow* focused,
                                                          const std::vector<std::string>& paths) {
    std::vector<TProjectListRow*> added;
    if (!FReadable || !focused || paths.empty())
        return added;
    // With a project focused the new files join it in its folder; with a folder focused they go
    // inside that folder.
    TProjectListRow* target = focused->Kind == TProjectListRow::rkProject ? focused->Parent : focused;
    pugi::xml_node element =
        focused->Kind == TProjectListRow::rkProject ? focused->Element.parent() : focused->Element;
    // The invisible root row stands for the List element, so top-level files go there.
    if (target == FRoot.get() || !target)
        element = List();
    for (const std::string& path : paths) {
        auto row = std::make_unique<TProjectListRow>();
        row->Kind = TProjectListRow::rkProject;
        row->Path = path;
        FillProject(*row);
        pugi::xml_node file = element.append_child("File");
        file.append_attribute("Path") = path.c_str();
        file.append_attribute("type") = "1";
        row->Element = file;
        // InsertNode is given null for the top level, as in Build and AddFolder.
        added.push_back(InsertNode(target == FRoot.get() ? nullptr : target, std::move(row)));
    }
    // One write covers all the added files.
    Write();
    return added;
}

bool TProjectListModel::Delete(TProjectListRow* row) {
    if (!FReadable || !row || row == FRoot.get() || !row->Parent)
        return false;
    // The element is reached through the row, so it is removed before the row is taken out.
    if (pugi::xml_node parent = row->Element.parent())
        parent.remove_child(row->Element);
    TakeNode(row);
    return Write();
}

bool TProjectListModel::Move(TProjectListRow* row, int step) {
    if (!row || !row->Parent)
        return false;
    TProjectListRow* parent = row->Parent;
    const int from = row->Row();
    const int to = from + step;
    if (to < 0 || to >= static_cast<int>(parent->Children.size()))
        return false;
    const QModelIndex p = IndexOf(parent);
    // Qt wants the row to insert before, counted as if nothing had moved yet. Moving row 1 down
    // gives from 1, to 2 and destination 3; moving it up gives destination 0.
    if (!beginMoveRows(p, from, from, p, step > 0 ? to + 1 : to))
        return false;
    // A swap matches the announced move only for neighbours, so step must be 1 or -1.
    std::swap(parent->Children[static_cast<size_t>(from)], parent->Children[static_cast<size_t>(to)]);
    endMoveRows();
    return true;
}

// Sets Shown on the rows by project name, ignoring case; an empty text shows everything. Folder
// names are not searched.
void TProjectListModel::Search(const QString& text) {
    const QString wanted = text.toUpper();
    std::function<bool(TProjectListRow*)> walk = [&](TProjectListRow* row) {
        bool any = false;
        for (const auto& child : row->Children)
            any = walk(child.get()) || any;
        if (row == FRoot.get())
            return any;
        if (row->Kind == TProjectListRow::rkProject)
            row->Shown = wanted.isEmpty() || QString::fromStdString(row->Name).toUpper().contains(wanted);
        else
            row->Shown = wanted.isEmpty() || any;
        return row->Shown;
    };
    walk(FRoot.get());
}
