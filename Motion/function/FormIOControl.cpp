/*
 * Lends one motion tree to one device at a time. The device supplies the rows, while the form
 * swaps devices and marks the grid stale when the device's link mark is not 0.
 */
#include "FormIOControl.h"

#include <QVBoxLayout>

#include "../device/ClsMotionBase.h"
#include "ClsMotionTree.h"
#include "FormMsg.h"

TfrmIOControl::TfrmIOControl(QWidget* parent) : TFormVXFunc(parent) {
    setObjectName("frmIOControl");
    setWindowTitle("I/O Control Grid");
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    vst = new TMotionTree(this);
    vst->setObjectName("vst");
    box->addWidget(vst);
}

TfrmIOControl::~TfrmIOControl() {
    // The tree is a child widget and dies after this body, so the device must let go of it here.
    if (FDevice)
        FDevice->SetIOControlTree(nullptr);
}

void TfrmIOControl::setMotionBase(TMotionBase* device) {
    if (device == FDevice)
        return;
    if (FDevice)
        FDevice->SetIOControlTree(nullptr);
    // Emptied between the two devices, so no row of the old one is left.
    vst->SetHandler(nullptr);
    vst->SetRowCount(0);
    FDevice = device;
    if (device) {
        device->SetIOControlTree(vst);
        device->WatchLink();
    }
    Update();
}

void TfrmIOControl::setLocals(const TTList<std::string>* texts, const QString& fontName) {
    if (!fontName.isEmpty())
        SetFormFontName(this, fontName);
    if (const QString t = Entry(texts, 121); !t.isEmpty())
        setWindowTitle(t);
    vst->Repaint();
}

void TfrmIOControl::activate(bool active) {
    FActive = active;
    if (!active)
        vst->Repaint();
}

void TfrmIOControl::Update() {
    vst->SetStale(FDevice && FDevice->LinkMark() != 0);
    vst->Repaint();
}
