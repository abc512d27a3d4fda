/*
 * Implements the plug-in object and the two exported functions that create and delete it. Creation
 * first asks the placement rule, then fills the header fields and, unless told otherwise, makes
 * the information form together with the library's interface. From then on most calls are passed
 * to that interface; before it exists they do nothing or return a neutral result. The form may be
 * destroyed from outside with the control it is docked in, while the interface stays until the
 * shell is destroyed, so the two lifetimes must be kept apart.
 */
#include "PinzQV.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>
#include <string>
#include <vector>

#include "ClsPinzInterface.h"
#include "FormInfo.h"
#include "PinzCodes.h"
#include "QVExport.h"

TfrmInfo* frmInfo = nullptr;

namespace {

// The plug-in object of every library: identity, tree place, information form, icon and lock; the
// library's own work is forwarded to its ClsInterface, which exists together with the form.
class TPinzShell final : public TPinzQV {
public:
    TPinzShell(const TPinzLibrary& library, QCoreApplication* application, TPinzQV* parent, bool noForm);
    ~TPinzShell() override;

    const char* GetName() override { return Interface ? Interface->GetName() : Name; }
    QPixmap* GetIcon() override;
    void SetDynamicID(int id) override;
    void SetParent(TPinzQV* parent) override;
    void InitInformForm(QWidget* dock) override;
    void ShowInformForm(bool show) override;
    void SetPropChangeResult(TPropChangeEvent event) override {
        if (Interface)
            Interface->OnPropChangeResult = event;
    }
    void SetActive(TActiveEvent event) override {
        if (Interface)
            Interface->OnActive = event;
    }
    int SetAddChildPinz(TPinzQV* child) override { return Children.Add(child); }
    bool SetDelChildPinz(TPinzQV* child) override { return Children.Delete(Children.IndexOf(child)); }
    void SetCopyPinz(TPinzQV* target) override {
        if (Interface)
            Interface->SetCopyPinz(target);
    }
    void ReadConfig(pugi::xml_node node, TPinReadType type) override {
        if (Interface)
            Interface->ReadConfig(node, type);
    }
    void WriteConfig(pugi::xml_node node) override {
        if (Interface)
            Interface->WriteConfig(node);
    }
    void LocalLanguage(pugi::xml_node) override {}
    TPropChangeResult PropertyChange(TPropValue* item, int index, TPropChangeType type, void* buff) override;
    bool CheckSupportPinz(TPinzQV* parent, TTreeNodeType type) override;
    int GetMaxChild(TPinzQV*) override { return Library.MaxChild; }
    int Connect(void* argument) override {
        // The result is kept in the header field as well as returned; without an interface both
        // are 0.
        Connected = Interface ? Interface->Connect(argument) : 0;
        return Connected;
    }
    void Disconnect() override {
        if (Interface)
            Interface->Disconnect();
        Connected = 0;
    }
    void SendParam(const TPinzSendParam* param) override {
        // The two XML node commands are also read here for the form's captions, and are then
        // forwarded like the others.
        if (const TPinDevice* command = PinzCommandOf(param);
            command && (command->Code == pcmFirstXmlNode || command->Code == pcmSecondXmlNode))
            TakeFormTexts(pugi::xml_node(PinzParam3<pcmFirstXmlNode>(*command)));
        if (Interface)
            Interface->SendParam(param);
    }
    int ReadParam(TPinzReadParam* param) override { return Interface ? Interface->ReadParam(param) : 0; }
    int SendData(const void* data, int length) override {
        return Interface ? Interface->SendData(data, length) : 0;
    }
    int ReadData(void* buffer, int length) override {
        return Interface ? Interface->ReadData(buffer, length) : 0;
    }
    int SetAddReadEvent(TPinzQV* sender, DoNotifyUpdate handler) override {
        return Interface ? Interface->SetAddReadEvent(sender, handler) : -1;
    }
    int SetDelReadEvent(TPinzQV* sender, DoNotifyUpdate handler) override {
        return Interface ? Interface->SetDelReadEvent(sender, handler) : -1;
    }
    bool DAQRun(TDaqRunType type) override { return Interface && Interface->DAQRun(type); }
    int DAQStop(TDaqRunType type) override { return Interface ? Interface->DAQStop(type) : 0; }

private:
    void CreateInformForm();

    // The information form's texts from the library's language section (TInfoFormDesign::TextBase).
    void TakeFormTexts(pugi::xml_node language);

    // Held by reference, so the constants must outlive the shell.
    const TPinzLibrary& Library;
    std::unique_ptr<TPinzInterface> Interface;
    // Turns null by itself when Qt destroys the form, which is how InitInformForm notices that it
    // needs a new one.
    QPointer<TfrmInfo> Form;
    QMetaObject::Connection FormGone;
    // Kept after use, so that texts arriving before the form exists, or before it is made again,
    // still reach it.
    std::vector<std::string> FormTexts;
};

TPinzShell::TPinzShell(const TPinzLibrary& library, QCoreApplication* application, TPinzQV* parent,
                       bool noForm)
    : Library(library) {
    Parent = parent;
    SavedApplication = QCoreApplication::instance() ? QCoreApplication::instance() : application;
    KindID = library.KindID;
    Reserved = 0;
    AssignCharBuf(Name, sizeof Name, library.Name);
    AssignCharBuf(Version, sizeof Version, library.Version);
    AssignCharBuf(Description, sizeof Description, library.Description);
    AssignCharBuf(TypeText, sizeof TypeText, library.TypeText);
    AssignCharBuf(Date, sizeof Date, library.Date);
    Category = library.Category;
    TreeRole = library.TreeRole;
    ViewTag = library.ViewTag;
    Reserved2 = library.IdTimeStamp;
    Connected = 0;
    UsePin = 1;
    InfoForm = NoInfoForm();
    // With noForm set there is no interface either, and the forwarding methods give their defaults
    // until InitInformForm is called.
    if (!noForm)
        InitInformForm(nullptr);
}

TPinzShell::~TPinzShell() {
    if (Form) {
        // The connected lambda writes to this shell, so it is detached before the form's
        // destruction can trigger it.
        QObject::disconnect(FormGone);
        // Another shell of this library may have made a later form; the global is cleared only
        // while it still points to this one.
        if (frmInfo == Form.data())
            frmInfo = nullptr;
        delete Form.data();
    }
    InfoForm = NoInfoForm();
    // Released after the form, which holds a plain pointer to the interface.
    Interface.reset();
    delete static_cast<QPixmap*>(Reserved3);
    Reserved3 = nullptr;
    Children.Clear();
}

QPixmap* TPinzShell::GetIcon() {
    // This bitmap belongs to the form, so the returned pointer is valid only as long as the form
    // is.
    if (Library.IconFromForm)
        return Form ? Form->IconBitmap() : nullptr;
    // Reserved3 owns the loaded picture, and the destructor deletes it. A picture that fails to
    // load is not stored, so the next call tries again.
    if (!Reserved3 && Library.IconResource) {
        auto icon = std::make_unique<QPixmap>(QString::fromUtf8(Library.IconResource));
        if (!icon->isNull())
            Reserved3 = icon.release();
    }
    return static_cast<QPixmap*>(Reserved3);
}

void TPinzShell::SetDynamicID(int id) {
    DynamicID = id;
    if (Interface)
        Interface->SetDynamicID(id);
}

void TPinzShell::SetParent(TPinzQV* parent) {
    Parent = parent;
    if (Interface)
        Interface->SetParent(parent);
}

void TPinzShell::TakeFormTexts(pugi::xml_node language) {
    if (Library.Form.TextBase < 0 || !language)
        return;
    // The section is named after the kind: KindID 200 looks for the child "_200".
    const pugi::xml_node section = language.child(("_" + std::to_string(Library.KindID)).c_str());
    if (!section)
        return;
    FormTexts.clear();
    int n = 0;
    // The counter advances only on elements, so comments and plain text between them do not shift
    // the positions. With TextBase 5, elements 0 to 4 are skipped and 5 to 12 are taken.
    for (pugi::xml_node text : section.children())
        if (text.type() == pugi::node_element && n++ >= Library.Form.TextBase &&
            int(FormTexts.size()) < TfrmInfo::TextCount)
            FormTexts.emplace_back(text.child_value());
    if (Form)
        Form->SetTexts(FormTexts);
}

void TPinzShell::CreateInformForm() {
    TfrmInfo* form = Library.CreateForm ? Library.CreateForm(Library) : new TfrmInfo(Library);
    frmInfo = form;
    form->SetInfo(*this);
    // Runs only for the first form. A form made later is given the existing interface, so the
    // interface's state survives the loss of a form.
    if (!Interface && Library.CreateInterface) {
        Interface = Library.CreateInterface();
        Interface->BuildPropPage();
        // Points into the interface object, so it must not be used after the interface is gone.
        PropList = &Interface->PropList;
        Interface->Bind(this);
    }
    form->Interface = Interface.get();
    form->SetTexts(FormTexts);
    Form = form;
    InfoForm = form;
    // A form freed with the host's control it was docked into is made again on the next call.
    FormGone = QObject::connect(form, &QObject::destroyed, [this] { InfoForm = NoInfoForm(); });
}

void TPinzShell::InitInformForm(QWidget* dock) {
    if (!Form)
        CreateInformForm();
    TfrmInfo* form = Form.data();
    if (dock) {
        // The Qt::Widget flag makes the form an embedded child instead of a window. Reparenting
        // also hides it, so ShowInformForm has to follow.
        form->setParent(dock, Qt::Widget);
        QLayout* layout = dock->layout();
        if (!layout) {
            layout = new QVBoxLayout(dock);
            layout->setContentsMargins(0, 0, 0, 0);
        }
        layout->addWidget(form);
        FormParent = dock;
        return;
    }
    form->setParent(nullptr, Qt::Dialog);
    // Centres the form: a 510 x 416 form in an available area of 1920 x 1040 at the origin moves
    // to 959 - 254 = 705 and 519 - 207 = 312.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        form->move(screen->availableGeometry().center() - form->rect().center());
}

void TPinzShell::ShowInformForm(bool show) {
    TfrmInfo* form = Form.data();
    if (!form)
        return;
    if (!show) {
        form->hide();
        return;
    }
    // A parent means the form is docked and is simply shown. Without one it runs modally, and the
    // call returns only after the form is closed.
    if (form->parentWidget()) {
        form->show();
        return;
    }
    form->setWindowFlags(Qt::Window); // sizeable
    form->exec();
}

TPropChangeResult TPinzShell::PropertyChange(TPropValue* item, int index, TPropChangeType type, void* buff) {
    if (!Interface)
        return crSuccess;
    const TPropChangeResult result = Interface->PropertyChange(item, index, type, buff);
    // A request for the "About" form is answered here and not passed on: the form leaves its dock,
    // runs modally, and the caller then gets crSuccess.
    if (result != crShowAbout)
        return result;
    InitInformForm(nullptr);
    ShowInformForm(true);
    return crSuccess;
}

bool TPinzShell::CheckSupportPinz(TPinzQV* parent, TTreeNodeType type) {
    const bool accepted = PinzAccepts(Library, parent, type);
    // The test has a side effect: it stores the accepted parent, and a refusal clears the stored
    // one.
    Parent = accepted ? parent : nullptr;
    return accepted;
}

} // namespace

QV_EXTERN_C TPinzQV* CreatePinzInstance(QCoreApplication* application, TPinzQV* parent, int nodeType,
                                        bool noForm, void* /*hostParam*/) {
    const TPinzLibrary& library = PinzLibrary();
    // Checked before anything is allocated; a refused placement returns null.
    if (!PinzAccepts(library, parent, static_cast<TTreeNodeType>(nodeType)))
        return nullptr;
    return new TPinzShell(library, application, parent, noForm);
}

// Frees the object in the library that allocated it; null is accepted.
QV_EXTERN_C void DeletePinzInstance(TPinzQV* object) {
    delete object;
}
