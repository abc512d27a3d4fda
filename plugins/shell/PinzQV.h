// The generic plug-in shell: turns a library into a plug-in the host can load. It supplies the
// exports CreatePinzInstance and DeletePinzInstance, the object with its header fields, the
// placement test, the information form and the forwarding to the library's ClsInterface.
//
// A plug-in library links the shell (qv_add_plugin(... SHELL ...)) and defines exactly one function,
// PinzLibrary(), that returns its constants:
//
//   const TPinzLibrary& PinzLibrary() {
//       static const TPinzLibrary library{.KindID = 200, .Name = "DAQ Pin", ...,
//           .Placement = PinzParentOfCategory0, .CreateInterface = MakePinzInterface<ClsInterface>};
//       return library;
//   }
#pragma once
#include <initializer_list>
#include <memory>

#include "_HPinDevice.h"

class TPinzInterface;
class TfrmInfo;
struct TPinzLibrary;

// Design of the library's information form.
struct TInfoFormDesign {
    const char* Caption = "Information";
    const char* Header = "";       // the bold header of the "Info" page
    const char* Picture = nullptr; // Qt resource path of the "Info" page picture
    const char* Icon = nullptr;    // Qt resource path of the form's icon bitmap
    int Width = 510;
    int Height = 416;
    // Where the form's texts begin in the library's own language section: the caption, the two tabs,
    // the header and the four labels of the "About" page, in this order. -1: the form keeps these.
    int TextBase = -1;
};

// CreateInterface of a library whose ClsInterface is made by its default constructor.
template <typename TInterface> std::unique_ptr<TPinzInterface> MakePinzInterface() {
    return std::make_unique<TInterface>();
}

// The constants of one plug-in library.
struct TPinzLibrary {
    int32_t KindID = 0;
    const char* Name = "";
    const char* Version = "1.0.0.1";
    const char* Description = "";
    const char* TypeText = "";
    const char* Date = ""; // "yyyy.mm.dd"
    int32_t Category = 0;
    int32_t TreeRole = 0;
    int32_t ViewTag = 0;
    int32_t IdTimeStamp = 0; // starting value of the header's id time stamp
    int MaxChild = -1;       // GetMaxChild; -1 unlimited
    // The library's own placement rule; node type 5 is accepted before it is asked. Null refuses.
    bool (*Placement)(const TPinzQV* parent, TTreeNodeType type) = nullptr;
    // Creates the library's ClsInterface (with the information form).
    std::unique_ptr<TPinzInterface> (*CreateInterface)() = nullptr;
    // Qt resource path of the plug-in's picture for GetIcon, loaded once; null: GetIcon answers the
    // form's icon bitmap when IconFromForm is set, else null.
    const char* IconResource = nullptr;
    bool IconFromForm = false;
    TInfoFormDesign Form{};
    // A library with a form of its own (derived from TfrmInfo); null: the generic form.
    TfrmInfo* (*CreateForm)(const TPinzLibrary& library) = nullptr;
};

// Defined by each plug-in library.
const TPinzLibrary& PinzLibrary();

// The placement test of the shell: node type 5, then the library's rule.
bool PinzAccepts(const TPinzLibrary& library, const TPinzQV* parent, TTreeNodeType type);

// Pieces of placement rules. A rule that names the parent's kind or category refuses no parent.
bool PinzParentKindIn(const TPinzQV* parent, std::initializer_list<int32_t> kinds);
bool PinzParentCategoryIs(const TPinzQV* parent, int32_t category);
// Common rules: every placement; node type 2 or no parent with node type 4 (ports, motion card);
// node type 3 or no parent with node type 4 (graph view); a parent of category 0 (pass-through).
bool PinzEveryPlacement(const TPinzQV* parent, TTreeNodeType type);
bool PinzDeviceNodeOrNoParent(const TPinzQV* parent, TTreeNodeType type);
bool PinzViewOrNoParent(const TPinzQV* parent, TTreeNodeType type);
bool PinzParentOfCategory0(const TPinzQV* parent, TTreeNodeType type);

// The information form created last in this library.
extern TfrmInfo* frmInfo;
