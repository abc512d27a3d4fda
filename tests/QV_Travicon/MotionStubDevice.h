// A motion device for the tests of the device base: the pure operations do nothing, the device-type
// code is the test's.
#pragma once
#include "ClsMotionBase.h"

class TMotionStub : public TMotionBase {
public:
    TMotionStub(int type, QObject* owner) : TMotionBase(owner) { m_DeviceType = type; }
    void Reserved12() override {}
    void SetIOList(TTList<TIOList*>* list) override { m_IOList = list; }
    int OnParameterCommResult(int, int kind) override { return kind == 0 ? 1 : 0; }
    void CheckPendingSave() override {}
    bool ReadMapData() override { return false; }
    int GetProgramAxisCount() override { return 1; }
    bool QueryNodeFlag() override { return false; }
    void SetAxisCombo(QComboBox*) override {}
    void SetAxisInpoCombo(QComboBox*) override {}
    void SetProgramAxisCombo(QComboBox*) override {}
    void SetModelCombo(QComboBox*) override {}
    void SetHomeOptionButton(QToolButton*) override {}
    void SetResetButton(QToolButton*) override {}
    void OnBeforePropData(void*) override {}
};
