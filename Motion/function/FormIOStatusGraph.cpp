#include "FormIOStatusGraph.h"

#include "../device/ClsMotionBase.h"
#include "FormMsg.h"

TfrmIOStatusGraph::TfrmIOStatusGraph(QWidget* parent) : TFormVXFunc(parent) {
    setObjectName("frmIOStatusGraph");
    setWindowTitle("I/O Status Graph");
}

void TfrmIOStatusGraph::setLocals(const TTList<std::string>* texts, const QString& fontName) {
    if (!fontName.isEmpty())
        SetFormFontName(this, fontName);
    if (const QString t = Entry(texts, 19); !t.isEmpty())
        setWindowTitle(t);
}

void TfrmIOStatusGraph::SetOffline() {
    if (FDevice)
        FDevice->SetOffline();
}
