/*
 * Builds the shared tag editor without the PLC group.
 */
#include "FormManualTag.h"

TfrmManualTag::TfrmManualTag(QWidget* owner) : TfrmTagEditor(owner, false) {
    setObjectName("frmManualTag");
}
