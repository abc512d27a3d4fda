// The I/O control grid: the device's rows of node, run state, speeds and positions.
#pragma once
#include "FormVXFunc.h"

class TMotionTree;

class TfrmIOControl : public TFormVXFunc {
public:
    explicit TfrmIOControl(QWidget* parent = nullptr);
    ~TfrmIOControl() override;
    void setMotionBase(TMotionBase* device) override;
    void activate(bool active) override;
    // The grid stays usable: the device's rows tell what is current.
    void show(bool) override {}
    void setLocals(const TTList<std::string>* texts, const QString& fontName) override;
    void Update() override;
    void ClearDevice() { setMotionBase(nullptr); }

    TMotionTree* vst = nullptr;

private:
    bool FActive = false;
};
