/*
 * Asks for the kind of project in a dialog and, when the wizard is chosen, loads its library,
 * creates one object in it, sends it the start command and then connects it. Two local guards undo
 * the creation and the load on every way out.
 */
#include "ClsPrjWizard.h"

#include <QCoreApplication>
#include <filesystem>

#include "ClsTrace.h"
#include "FormProjectNew.h"
#include "PinzLoader.h"
#include "QVErrors.h"
#include "QVPaths.h"
#include "_HPinDevice.h"

std::string TPrjWizard::LibraryPath() {
    const std::string path = FindNoCase(ProgramFolder(), LibraryName);
    std::error_code ec;
    // The error_code overload makes a failed check answer false instead of throwing.
    return !path.empty() && std::filesystem::is_regular_file(path, ec) ? path : std::string();
}

int TPrjWizard::Execute(QWidget* owner) {
    const std::string path = LibraryPath();
    if (path.empty())
        return 0;
    int result = -1;
    TfrmProjectNew dialog(owner);
    if (dialog.exec() != QDialog::Accepted)
        return result;
    result = dialog.ChosenIndex();
    if (result != TfrmProjectNew::ProjectWizard)
        return result;

    TPinzEntries entries;
    void* module = PINZ_LoadDll(path.c_str(), entries);
    if (!module)
        return 1;
    // The library goes in every case, also when the wizard throws.
    struct TUnload {
        void*& Module;
        ~TUnload() { PINZ_FreeDll(Module); }
    } unload{module};
    TPinzQV* wizard = entries.Create(QCoreApplication::instance(), nullptr, ntFree, false, nullptr);
    if (!wizard)
        return 1;
    // Declared after the unload guard, so it is destroyed first: the object must go while its
    // library's code is still loaded.
    struct TDelete {
        TDeletePinzInstance Delete;
        TPinzQV* Object;
        ~TDelete() {
            // An exception leaving a destructor would end the program, so it is only traced.
            try {
                Delete(Object);
            } catch (...) {
                QV_TRACE(2, "TPrjWizard::Execute", "wizard delete error : %s",
                         CurrentExceptionText().c_str());
            }
        }
    } remove{entries.Delete, wizard};
    TPinDevice start(pcmStart, nullptr, nullptr, {}, 0, this);
    PinzSendCommand(wizard, start);
    result = wizard->Connect(nullptr) != 0 ? 2 : 1;
    QV_TRACE(0, "TPrjWizard::Execute", "project wizard : %d", result);
    return result;
}
