#include "ClsSampleRecord.h"

#include <cmath>

#include "ClsTrace.h"
#include "lib/Calculation2.h"

namespace {
void MarkCalcError(TDAQData& record) {
    record.State = dsNoSample;
    record.Decimals = DAQTextInPlaceOfValue;
    record.SetText(TSampleRecord::CalcErrorText);
}
} // namespace

bool TSampleRecord::ApplyExpression(const std::string& expression, int32_t readDecimals, TDAQData& record) {
    if (expression.empty())
        return true;
    CCalculation2 calc;
    calc.SetVariableNames("x", "NULL", "NULL", "NULL");
    if (!calc.Compile(expression.c_str()))
        return true;
    double result = 0;
    try {
        calc.Calculate(result, record.Value);
    } catch (const std::exception& e) {
        QV_TRACE(4, "TIOList::SetCalcDAQ", "Cal Error : %s, %s", expression.c_str(), e.what());
        MarkCalcError(record);
        return false;
    }
    if (calc.ErrorCode() != 0 || !std::isfinite(result)) {
        QV_TRACE(4, "TIOList::SetCalcDAQ", "Cal Error : %d", calc.ErrorCode());
        MarkCalcError(record);
        return false;
    }
    record.Value = result;
    if (readDecimals >= 0)
        record.Decimals = readDecimals;
    return true;
}

void TSampleRecord::MarkTag(int32_t tagState, TDAQData& record) {
    if (tagState == 1) {
        record.Decimals = DAQTextInPlaceOfValue;
        record.SetText(TagErrorText);
    } else if (tagState == 2) {
        record.State = dsAlarm;
    }
}
