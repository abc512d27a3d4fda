/*
 * Builds the shared tag editor with its PLC group and lets Name supply Tag Name.
 */
#include "FormPLCTag.h"

#include <QLineEdit>

TfrmPLCTag::TfrmPLCTag(QWidget* owner) : TfrmTagEditor(owner, true) {
    setObjectName("frmPLCTag");
}

void TfrmPLCTag::SourceEnter() {
    if (edtTagName->text().isEmpty())
        edtTagName->setText(edtSource->text());
}
