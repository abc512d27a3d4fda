// Fuzz target of the analysis project file (.qlp): the input is a project file. Whatever it holds,
// the reader gives a document or an error; from a document it takes the layout, the work-space
// names, the windows to rebuild (IDs 0 to 6 only) and the sources with the attributes their type
// needs. What it took is written to a new project (the passwords protected with a key of the
// scratch folder) and read back: the second reading gives what the first gave.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "../FuzzSupport.h"
#include "ClsProjectFile.h"
#include "ClsProjectSources.h"

namespace {

bool SameSources(const std::vector<lens::TProjectSource>& a, const std::vector<lens::TProjectSource>& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const lens::TProjectSource& x = a[i];
        const lens::TProjectSource& y = b[i];
        if (x.Type != y.Type || x.File != y.File || x.Table != y.Table || x.Fields.size() != y.Fields.size())
            return false;
        const lens::TDBConnection& c = x.Connection;
        const lens::TDBConnection& d = y.Connection;
        if (c.Provider != d.Provider || c.Server != d.Server || c.Port != d.Port ||
            c.UserName != d.UserName || c.Password != d.Password || c.Database != d.Database)
            return false;
        for (size_t f = 0; f < x.Fields.size(); ++f)
            if (x.Fields[f].Field != y.Fields[f].Field || x.Fields[f].Alias != y.Fields[f].Alias ||
                x.Fields[f].Type != y.Fields[f].Type)
                return false;
    }
    return true;
}

struct TRead {
    bool HasLayout = false;
    QByteArray Layout;
    std::vector<std::string> Spaces;
    std::vector<int32_t> Ids, Tabs;
    std::vector<lens::TProjectSource> Sources;
};

TRead ReadAll(const lens::TProjectDocument& document) {
    using namespace lens;
    const TProjectElements e = document.Elements();
    TRead read;
    read.HasLayout = ReadLayoutData(e.General, read.Layout);
    read.Spaces = ReadWorkSpaces(e.WorkSpace);
    for (const TUIEntry& entry : ReadUIEntries(e.UIList)) {
        TWindowKind kind;
        Require(entry.Id >= 0 && entry.Id <= 6, "only the IDs of the known windows");
        Require(WindowKindOfId(entry.Id, kind) && kind == entry.Kind, "the kind of the ID");
        read.Ids.push_back(entry.Id);
        read.Tabs.push_back(entry.TabIndex);
    }
    read.Sources = ReadDataFiles(e.DataFiles);
    for (const TProjectSource& source : read.Sources) {
        Require(source.Type >= 0 && source.Type <= 5, "only the known source types");
        Require(source.Type == 5 || source.Fields.empty(), "fields only of a database source");
        Require(!source.PasswordUnreadable || source.Connection.Password.empty(),
                "no password from one that does not open");
    }
    return read;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace lens;
    static const bool keyFolder = [] {
        // The password key is made in the scratch folder, never in the user's configuration.
        return setenv("XDG_CONFIG_HOME", ScratchFolder().c_str(), 1) == 0;
    }();
    Require(keyFolder, "key folder set");
    TProjectDocument document;
    std::string error;
    const bool loaded = document.LoadBytes({reinterpret_cast<const char*>(data), size}, &error);
    Require(loaded == error.empty(), "a document or an error");
    if (!loaded)
        return 0;
    const TRead first = ReadAll(document);

    TProjectDocument written;
    written.Create();
    TProjectElements e = written.Elements();
    if (first.HasLayout)
        WriteLayoutData(e.General, first.Layout);
    WriteWorkSpaces(e.WorkSpace, first.Spaces);
    Require(WriteDataFiles(e.DataFiles, first.Sources, &error), "the sources are written");
    for (size_t i = 0; i < first.Ids.size(); ++i) {
        pugi::xml_node ui = e.UIList.append_child("UI");
        ui.append_child("ID").text().set(first.Ids[i]);
        ui.append_child("TabIndex").text().set(first.Tabs[i]);
    }
    const std::string bytes = written.Bytes();
    TProjectDocument again;
    Require(again.LoadBytes(bytes, &error), "a written project reads");
    for (pugi::xml_node source : again.Elements().DataFiles.children("DAQData")) {
        const std::string stored = source.attribute("Password").value();
        Require(stored.empty() || stored.rfind("qlpw1:", 0) == 0, "no password in the clear");
    }
    const TRead second = ReadAll(again);
    Require(second.HasLayout == first.HasLayout && second.Layout == first.Layout, "the layout comes back");
    Require(second.Spaces == first.Spaces, "the work spaces come back");
    Require(second.Ids == first.Ids && second.Tabs == first.Tabs, "the windows come back");
    Require(SameSources(second.Sources, first.Sources), "the sources come back");
    return 0;
}
