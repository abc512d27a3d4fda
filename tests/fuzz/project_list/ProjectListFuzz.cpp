// Fuzz target of the project list with its commands: the input is a catalogue "Projects.xml", and
// its own bytes name what the commands take (folder names, the search text, the rows they act on).
// A readable list takes a folder, renames it, lists the input as a project file (its summary read
// from it), is searched, moves a row and deletes rows; after every write the file reads back to
// the same rows. An unreadable list refuses every command and is never written.
#include <QApplication>
#include <QString>
#include <functional>
#include <string>

#include "../FuzzSupport.h"
#include "ClsProjectListModel.h"

namespace {
TProjectListModel* list = nullptr;

std::string ReadAll(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    std::string text;
    char buffer[4096];
    for (size_t n; f && (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
        text.append(buffer, n);
    if (f)
        std::fclose(f);
    return text;
}

// The rows as one text: kind, shown name and path, nested.
std::string Shape(const TProjectListModel& model) {
    std::string text;
    for (TProjectListRow* row : model.AllRows()) {
        int depth = 0;
        for (TProjectListRow* p = row->Parent; p && p->Parent; p = p->Parent)
            ++depth;
        text += std::to_string(depth) +
                (row->Kind == TProjectListRow::rkProject ? " P " + row->Path : " F " + row->Name);
        text += '\n';
    }
    return text;
}

// The written file holds what the rows show.
void RequireReadsBack(const std::string& path) {
    TProjectListModel again;
    Require(again.Load(path), "a written list reads");
    Require(Shape(again) == Shape(*list), "and has the rows the list shows");
}

// As the list shows a folder name: a stored "_" before a leading digit is not shown (so neither is a
// leading "_" of a name).
std::string Shown(const std::string& name) {
    return TProjectListModel::ShownFolderName(
        TProjectListModel::StoredFolderName(name.substr(0, name.find('\0'))));
}

std::string Name(TFuzzInput& in) {
    const std::string name(in.Bytes(in.Byte() % 16));
    return name.empty() || name.front() == '\0' ? "7 Days" : name;
}

TProjectListRow* RowAt(TFuzzInput& in) {
    const std::vector<TProjectListRow*> rows = list->AllRows();
    return rows.empty() ? nullptr : rows[in.Byte() % rows.size()];
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    new QApplication(*argc, *argv);
    list = new TProjectListModel;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string path = ScratchFile("Projects.xml", bytes);
    const std::string project = ScratchFile("listed.qvp", bytes);
    TFuzzInput in(data, size);
    if (!list->Load(path)) {
        Require(!list->Error().empty(), "an unreadable list says why");
        Require(list->AllRows().empty(), "and shows no rows");
        Require(list->AddFolder("Folder") == nullptr, "it takes no folder");
        Require(!list->Delete(nullptr), "and deletes nothing");
        Require(ReadAll(path) == bytes, "an unreadable list is not written");
        return 0;
    }
    // Add a folder, rename it.
    const size_t before = list->AllRows().size();
    const std::string name = Name(in);
    TProjectListRow* folder = list->AddFolder(name);
    Require(folder != nullptr && list->AllRows().size() == before + 1, "a readable list takes a folder");
    Require(TProjectListModel::ShownFolderName(folder->Name) == Shown(name), "and shows its name");
    RequireReadsBack(path);
    const std::string renamed = Name(in);
    Require(list->RenameFolder(folder, renamed), "a folder is renamed");
    Require(TProjectListModel::ShownFolderName(folder->Name) == Shown(renamed), "and shows the new name");
    RequireReadsBack(path);

    // List the input as a project file after a row; its summary is read from it.
    if (TProjectListRow* focused = RowAt(in)) {
        const std::vector<TProjectListRow*> added = list->AddFiles(focused, {project});
        Require(added.size() == 1 && added[0]->Exists, "a project file is listed");
        const TProjectSummary summary = TProjectListModel::ReadSummary(project);
        Require(added[0]->Readable == summary.Readable, "with what its summary says");
        RequireReadsBack(path);
    }

    // Search: a project row is shown when its name holds the text, a folder when a row below is.
    const QString text = QString::fromUtf8(Name(in));
    list->Search(text);
    const std::function<bool(const TProjectListRow*)> shown = [&](const TProjectListRow* row) {
        bool any = false;
        for (const auto& child : row->Children)
            any = shown(child.get()) || any;
        const bool expected = row->Kind == TProjectListRow::rkProject
                                  ? QString::fromStdString(row->Name).toUpper().contains(text.toUpper())
                                  : any;
        Require(row->Shown == expected, "the search shows the rows that hold the text and their folders");
        return row->Shown;
    };
    for (TProjectListRow* row : list->AllRows())
        if (!row->Parent || !row->Parent->Parent)
            shown(row);
    list->Search({});

    // Move one row: the tree changes, the file does not.
    const std::string file = ReadAll(path);
    if (TProjectListRow* row = RowAt(in)) {
        const size_t rows = list->AllRows().size();
        list->Move(row, (in.Byte() & 1) ? 1 : -1);
        Require(list->AllRows().size() == rows, "a move keeps every row");
        Require(ReadAll(path) == file, "a move is not written");
    }

    // Delete two rows (with what lies below them).
    for (int i = 0; i < 2; ++i) {
        TProjectListRow* row = RowAt(in);
        if (!row)
            break;
        size_t below = 0;
        const std::function<void(const TProjectListRow*)> count = [&](const TProjectListRow* r) {
            ++below;
            for (const auto& child : r->Children)
                count(child.get());
        };
        count(row);
        const size_t rows = list->AllRows().size();
        Require(list->Delete(row), "a row is deleted");
        Require(list->AllRows().size() == rows - below, "with the rows below it");
    }
    return 0;
}
