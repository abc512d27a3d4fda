// The parameter action engine of a unit: the rules a parameter's value selects change other
// parameters of the same unit (enable, choices, units, decimals, ranges, texts, read/write modes),
// run multi-actions and list actions, and decide whether a parameter write may go.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "ClsActionBase.h"
#include "ClsValueActions.h"

struct TListTypeValue;

class TParamAction : public TActionBase {
public:
    using TActionMulti = TValueActions::TActionMulti;
    using TListPairs = std::vector<TValueActions::TActionListChange::TListTypeAction>;

    // Into the unit: a read-all pass, asked for without confirmation when noConfirm is not 0.
    struct TReReadRequest {
        void (*Function)(void* object, int noConfirm) = nullptr;
        void* Object = nullptr;
    };
    // A read of one parameter (by index), asked for by a multi-action.
    struct TParamReadRequest {
        void (*Function)(void* object, int index) = nullptr;
        void* Object = nullptr;
    };

    // 1 when the write of parameter i may go, 0 when it is refused; also applies the rules that
    // reset another parameter (kind 10) or switch an I/O's read mode (kind 50).
    int GetWriteParam(int i, uint8_t daqRun, int64_t value);

    // The rule set of the value-list entry that the value selects; null when none.
    TValueActions* GetAction(const TParamValue& v, const TMBParamList& p) const;
    // The position in the value list that the value selects, -1 when none.
    int GetAction2(const TParamValue& v, const TMBParamList& p) const;
    // The first parameter of action kind 13, -1 when none.
    int FindRWModeParam() const;
    // True when the row's choices are the names of the list, in order.
    static bool SameChoices(const TPropValue* row, const TListPairs& list);

    // start -1: all rows; -2: all rows, disabled ones and other blocks too; 0 or more: the rules
    // of the non-I/O entry at that position, for a user change.
    void SetActionsPropAll(int start);
    // One rule set of one action kind, with the acting parameter and value.
    void SetActionRun(TMBParamList* p, TParamValue* v, uint32_t kind, TValueActions* rules, int ownerGroup,
                      bool change, TMBParamList* changed, TMBParamList* rerun);
    // Multi-register values: decimals, messages, IP and MAC texts and ranges from the registers.
    void SetMultiValueText(TMBParamList* p, TParamValue* x, uint32_t kind, TValueActions* rules, int instance,
                           bool change, TMBParamList* changed);
    // The multi-actions of a rule set, each on its target; callKind 16 is the ActProp pass.
    void SetMultiActionRun(TMBParamList* p, TParamValue* v, uint32_t callKind, TValueActions* rules,
                           int instance, bool change, TMBParamList* changed, TMBParamList* rerun);
    // One multi-action with a range record on one target value.
    void RunRangeAction(__TParamValues* target, TParamValue* x, TActionMulti* m, TValueActions* rules,
                        int propMode, int instance, bool change, TMBParamList* changed, TParamValue* owner,
                        TMBParamList* rerun);
    // The list rules of the value-list entry that the value selects.
    void SetListAction(TMBParamList* p, TParamValue* v);
    // Empties the rule lists of the parameter (its own, else those of each entry).
    void ClearListActions(TMBParamList* p);

    TReReadRequest ReRead;
    TParamReadRequest ParamRead;

private:
    enum TTargetMode { tmFlat, tmAllBlocks, tmOwnerBlock, tmNone };
    struct TTarget {
        __TParamValues* Group = nullptr;
        TMBParamList* Param = nullptr;
        std::vector<TParamValue*> Values;
    };
    // Marks a rule set as running while rules run; refuses rule chains that run too deep.
    class TRunScope {
    public:
        TRunScope(TParamAction& engine, const TValueActions* rules);
        ~TRunScope();
        TRunScope(const TRunScope&) = delete;
        TRunScope& operator=(const TRunScope&) = delete;

    private:
        TParamAction& FEngine;
    };
    // How one multi-action run goes on.
    struct TRun {
        TMBParamList& P;
        TParamValue& V;
        uint32_t CallKind;
        TValueActions& Rules;
        TTargetMode Mode;
        int Instance;
        bool Change;
        TMBParamList* Changed;
        TMBParamList* Rerun;
    };
    struct TRange;

    static TTargetMode TargetMode(const TValueActions& rules);
    // The sub-record of a multi-action; throws when its kind made none.
    template <typename T> static T& Record(const std::unique_ptr<T>& record, int kind) {
        if (!record)
            throw EActionRule("multi-action of kind " + std::to_string(kind) + " has no record");
        return *record;
    }
    // The lock a read/write mode takes: none for mode 0, the priority + 1 for modes 1 and 2.
    static void LockFor(TParamValue& x, int32_t mode, int32_t priority);
    // False when the rule has no target in this unit (no group in the group modes).
    bool ResolveTarget(TTargetMode mode, int target, int instance, TTarget& out) const;
    void TraceRuleError(TTargetMode mode, int position, const TMBParamList* target,
                        const TMBParamList* acting, const std::exception& e) const;
    bool IsRunning(const TValueActions* rules) const;
    // Throws when freeing the parameter's value list (or emptying its rules) would free running rules.
    void CheckNotRunning(const TMBParamList& p) const;
    void StartReadThreads();
    void RunAllRows(int start);
    void RunOneParam(int start);
    void RunActProp();

    // Plain rule kinds.
    void RunRules(TMBParamList& p, TParamValue& v, uint32_t kind, TValueActions& rules, int owner,
                  bool change, TMBParamList* changed, TMBParamList* rerun);
    void StatusWord(TParamValue& v, TTargetMode mode, bool change);
    template <typename R, typename F>
    void EachRule(TTList<R>* list, TTargetMode mode, const TMBParamList& p, F&& apply);

    // Multi-action kinds.
    bool RunMulti(TRun& run, TActionMulti& m);
    void RunMultiOn(TRun& run, TActionMulti& m, TTarget& t);
    void MultiListChange(TRun& run, TActionMulti& m, TTarget& t);
    void MultiDecimals(TRun& run, TActionMulti& m, TTarget& t);
    void MultiCondEnable(TRun& run, TActionMulti& m, TTarget& t);
    void MultiRangeSelect(TRun& run, TActionMulti& m, TTarget& t);
    void MultiRangeFromActing(TRun& run, TActionMulti& m, TTarget& t);
    void MultiRerun(TRun& run, TActionMulti& m, TTarget& t);
    void MultiBlockEnable(TRun& run, TActionMulti& m, TTarget& t);
    void MultiPolling(TRun& run, TActionMulti& m, TTarget& t);
    void MultiListSelect(TRun& run, TActionMulti& m, TTarget& t);
    void MultiRWMode(TRun& run, TActionMulti& m, TTarget& t);
    // Kind 51; false ends the run (no group, no model code).
    bool MultiModelSegment(TActionMulti& m);
    TParamValue* BlockValue(TTargetMode mode, int index, int instance) const;
    // The text of a model-code segment; false when the model has no segments or no model code.
    bool ModelSegment(int segment, std::string& text) const;
    void RemoveReadThread(int key, bool fromLast, TTarget& t, int instance);
    TReadProp* MakeReadThread();

    // Multi-register values.
    void MultiValueRule(TMBParamList& p, TParamValue& x, TActionMulti& m, bool plain, int instance,
                        bool change, bool& stop);

    // Range kinds.
    void RangeAction(__TParamValues* target, TParamValue& x, TActionMulti& m,
                     TValueActions::TActionMinMaxRange& r, TValueActions* rules, int propMode, int instance,
                     bool change, TMBParamList* changed, TParamValue* owner, TMBParamList* rerun);
    void ApplyRangeSet(TRange& a, int set);
    void RangeByCondition(TRange& a);
    void RangeDecimalsFollow(TRange& a);
    void RangeRerun(TRange& a);
    void RangeValueByCondition(TRange& a);
    void RangeText(TRange& a);
    void RangeCopy(TRange& a);
    void RangeCopyChanged(TRange& a);
    void RangeRWLock(TRange& a);
    void RangeRead(TRange& a);
    void Assign41(TRange& a);
    void Assign42(TRange& a);
    void AssignBound(TRange& a, bool largest);
    void AssignSpan(TRange& a);
    // A parameter reference: a flat position in property mode 0, else a parameter index.
    TParamValue* RangeRef(const TRange& a, int ref) const;
    TParamValue* IndexRef(const TRange& a, int index) const;
    std::vector<TParamValue*> IndexRefAll(int index) const;
    bool PairsHold(const TRange& a, const std::string& text, bool& ended) const;

    // List actions.
    void ListChangeRule(TValueActions& a, TValueActions::TActionListChange& l);
    bool ListMulti(TParamValue& v, TValueActions& a, TActionMulti& m);
    void GiveValueList(TMBParamList& f, const TListPairs& pairs, double scale);
    void RebuildChoices(TPropValue& row, const TMBParamList& p, int group) const;

    std::string Text(int index, const char* fallback) const;
    TValueActions* RuleSetOf(const TMBParamList& p, int64_t value) const;
    bool ForbidsWhileRunning(const TMBParamList& p) const;
    void RefuseWhileRunning() const;

    std::vector<const TValueActions*> FRunning;
};
