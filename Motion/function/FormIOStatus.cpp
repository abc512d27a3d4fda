#include "FormIOStatus.h"

#include "../device/ClsMotionBase.h"
#include "FormMsg.h"

TfrmIOStatus::TfrmIOStatus(QWidget* parent) : TFormVXFunc(parent) {
    setObjectName("frmIOStatus");
    setWindowTitle("I/O Status Grid");
}

void TfrmIOStatus::setLocals(const TTList<std::string>* texts, const QString& fontName) {
    if (!fontName.isEmpty())
        SetFormFontName(this, fontName);
    if (const QString t = Entry(texts, 18); !t.isEmpty())
        setWindowTitle(t);
}

void TfrmIOStatus::SetOffline() {
    if (FDevice)
        FDevice->SetOffline();
}
