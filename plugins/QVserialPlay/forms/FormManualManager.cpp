/*
 * Specialises the shared tag manager, passing false to its base and creating TfrmManualTag as its
 * editor.
 */
#include "FormManualManager.h"

#include "FormManualTag.h"

TfrmManualType::TfrmManualType(QWidget* owner) : TfrmTagTypeManager(false, owner) {
    setObjectName("frmManualType");
    setWindowTitle("Tag Manager");
}

std::unique_ptr<TfrmTagEditor> TfrmManualType::CreateEditor() {
    return std::make_unique<TfrmManualTag>(this);
}
