#include "FormProgram.h"

#include "../device/ClsMotionBase.h"
#include "FormMsg.h"

TfrmProgram::TfrmProgram(QWidget* parent) : TFormVXFunc(parent) {
    setObjectName("frmProgram");
    setWindowTitle("Program");
}

void TfrmProgram::setLocals(const TTList<std::string>* texts, const QString& fontName) {
    if (!fontName.isEmpty())
        SetFormFontName(this, fontName);
    if (const QString t = Entry(texts, 48); !t.isEmpty())
        setWindowTitle(t);
}

void TfrmProgram::SetOffline() {
    if (FDevice)
        FDevice->SetOffline();
}
