// The parameter action engine of a unit. Here: the check that decides whether a parameter write
// may go, from the parameter's multi-actions.
#pragma once
#include <cstdint>

#include "ClsActionBase.h"

class TValueActions;

class TParamAction : public TActionBase {
public:
    // 1 when the write of parameter i may go, 0 when it is refused; also applies the rules that
    // reset another parameter (kind 10) or switch an I/O's read mode (kind 50).
    int GetWriteParam(int i, uint8_t daqRun, int64_t value);

private:
    TValueActions* RuleSetOf(const TMBParamList& p, int64_t value) const;
    bool ForbidsWhileRunning(const TMBParamList& p) const;
    void RefuseWhileRunning() const;
    std::string Text(int index, const char* fallback) const;
};
