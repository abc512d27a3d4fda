// The steps that turn a decoded value into the record a data map stores: the read expression,
// the error and alarm marks of the tag.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "DAQData.h"

class CCalculation2;

class TSampleRecord {
public:
    static constexpr const char* CalcErrorText = "Cal Error";
    static constexpr const char* TagErrorText = "Tag error";

    // Applies the read expression (variable x) to the record's value; read decimals of 0 or more
    // replace the record's decimals. An empty or malformed expression changes nothing. When the
    // evaluation fails the record keeps its value but is no sample: state 0, its text
    // "Cal Error" shown in place of the value; false then.
    static bool ApplyExpression(const std::string& expression, int32_t readDecimals, TDAQData& record);
    // The same with an expression compiled before (false when it does not compile).
    static bool ApplyCompiled(CCalculation2* calc, const std::string& expression, int32_t readDecimals,
                              TDAQData& record);
    // Tag state 1 (error tag) shows "Tag error" in place of the value; 2 (alarm tag) marks the
    // record as an alarm.
    static void MarkTag(int32_t tagState, TDAQData& record);
};

// The read expressions of a unit, each compiled once: a sample evaluates its expression without
// compiling it again. Any thread that stores samples uses it; it has its own lock.
class TExpressionCache {
public:
    TExpressionCache();
    ~TExpressionCache();
    TExpressionCache(const TExpressionCache&) = delete;
    TExpressionCache& operator=(const TExpressionCache&) = delete;

    // As TSampleRecord::ApplyExpression.
    bool Apply(const std::string& expression, int32_t readDecimals, TDAQData& record);

private:
    static constexpr std::size_t MaxExpressions = 256; // more texts than a unit has I/Os start it anew

    std::mutex FLock;
    std::unordered_map<std::string, std::unique_ptr<CCalculation2>> FCompiled; // null: does not compile
};
