/*
 * Runs a decoded value through its read expression and writes the result, or an error mark, into
 * the record. The evaluation itself sits in ApplyCompiled: ApplyExpression compiles the text anew
 * for each call, while TExpressionCache::Apply takes the evaluator from its map. False comes back
 * only for a failed evaluation, so a skipped expression counts as success.
 */
#include "ClsSampleRecord.h"

#include <cmath>

#include "ClsTrace.h"
#include "Calculation2.h"

namespace {
void MarkCalcError(TDAQData& record) {
    record.State = dsNoSample;
    record.Decimals = DAQTextInPlaceOfValue;
    record.SetText(TSampleRecord::CalcErrorText);
}

// A read expression's evaluator: the variable x, the text compiled; null when it does not compile.
std::unique_ptr<CCalculation2> Compiled(const std::string& expression) {
    auto calc = std::make_unique<CCalculation2>();
    calc->SetVariableNames("x", "NULL", "NULL", "NULL");
    return calc->Compile(expression.c_str()) ? std::move(calc) : nullptr;
}
} // namespace

bool TSampleRecord::ApplyExpression(const std::string& expression, int32_t readDecimals, TDAQData& record) {
    return expression.empty() || ApplyCompiled(Compiled(expression).get(), expression, readDecimals, record);
}

bool TSampleRecord::ApplyCompiled(CCalculation2* calc, const std::string& expression, int32_t readDecimals,
                                  TDAQData& record) {
    if (!calc)
        return true; // a malformed expression changes nothing
    double result = 0;
    try {
        calc->Calculate(result, record.Value);
    } catch (const std::exception& e) {
        QV_TRACE(4, "TIOList::SetCalcDAQ", "Cal Error : %s, %s", expression.c_str(), e.what());
        MarkCalcError(record);
        return false;
    }
    // A division by zero can end as infinity or NaN without an exception, so the result is tested
    // as well as the error code. Value is still untouched here.
    if (calc->ErrorCode() != 0 || !std::isfinite(result)) {
        QV_TRACE(4, "TIOList::SetCalcDAQ", "Cal Error : %d", calc->ErrorCode());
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

// Defined here because the map's unique_ptr needs the complete CCalculation2 to destroy its
// evaluators.
TExpressionCache::TExpressionCache() = default;
TExpressionCache::~TExpressionCache() = default;

bool TExpressionCache::Apply(const std::string& expression, int32_t readDecimals, TDAQData& record) {
    if (expression.empty())
        return true;
    // Held through the evaluation too: the evaluator is shared, its error code is read after
    // Calculate, and a clear by another thread would destroy it while in use.
    std::lock_guard lock(FLock);
    auto found = FCompiled.find(expression);
    if (found == FCompiled.end()) {
        if (FCompiled.size() >= MaxExpressions)
            FCompiled.clear();
        found = FCompiled.emplace(expression, Compiled(expression)).first;
    }
    return TSampleRecord::ApplyCompiled(found->second.get(), expression, readDecimals, record);
}
