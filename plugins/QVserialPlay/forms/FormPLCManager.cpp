/*
 * Specialises the shared tag manager, passing true to its base and creating TfrmPLCTag as its
 * editor.
 */
#include "FormPLCManager.h"

#include "FormPLCTag.h"

TfrmPLCType::TfrmPLCType(QWidget* owner) : TfrmTagTypeManager(true, owner) {
    setObjectName("frmPLCType");
    setWindowTitle("PLC Tag Manager");
}

std::unique_ptr<TfrmTagEditor> TfrmPLCType::CreateEditor() {
    return std::make_unique<TfrmPLCTag>(this);
}
