// One rule set of a parameter or of one of its choices: the rules of one action kind, each aimed at
// a target parameter (by index), and the multi-actions with their sub-records.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "TTList.h"

class TValueActions {
public:
    struct TActionEnDi {
        int32_t Reserved = 0;
        int32_t Target = 0;
        uint8_t Enable = 0;
    };
    struct TActionListChange {
        struct TListTypeAction {
            std::string Name;
            int32_t Value = 0;
        };
        int32_t Reserved = 0;
        int32_t Target = 0;
        int32_t ListType = 0;
        std::vector<TListTypeAction> List;
    };
    struct TActionUnitChange {
        int32_t Reserved = 0;
        int32_t Target = 0;
        int32_t Offset = 0;
        std::string Unit;
        int32_t AddrOffset = 0;
    };
    struct TActionDecimalChange {
        int32_t Reserved = 0;
        int32_t Target = 0;
        int32_t Offset = 0;
        int32_t Simple = 0;
        int32_t Decimal = 0;
        int32_t AddrOffset = 0;
    };
    struct TActionFormatChange {
        int32_t Reserved = 0;
        int32_t Target = 0;
        std::string Format1;
        std::string Format2;
    };
    struct TActionReadTogether {
        int32_t Reserved = 0;
        int32_t Target = 0;
    };
    struct TActionIndexChange {
        int32_t Reserved = 0;
        int32_t Target = 0;
        int32_t Index = 0;
        int32_t Offset = 0;
    };
    struct TActionRWMode {
        int32_t Reserved = 0;
        int32_t Target = 0;
        int32_t Priority = 0;
        int32_t RWMode = 0;
    };
    struct TActionValueMsg {
        int32_t Reserved = 0;
        int32_t Target = 0;
        int32_t Value = 0;
        std::string Msg;
        int32_t Priority = 0;
    };
    struct TActionConditionEnDi {
        int32_t Reserved1 = 0;
        int32_t Reserved2 = 0;
        std::string sIndex; // numbers, each followed by "/"
        int32_t pIndex = 0;
        uint8_t Enable = 0;
        std::string Condition;
        std::string Group;
    };
    struct TActionTextCheck {
        int32_t Reserved1 = 0;
        int32_t Reserved2 = 0;
        std::string Text;
    };
    struct TActionMinMaxRange {
        int32_t Reserved1 = 0;
        int32_t Reserved2 = 0;
        std::string sIndex;
        int32_t PropMode = 0;
        int32_t pIndex = -1;
        std::string UnitIndex = "0";
        int32_t Min_1 = 0, Min_2 = 0, Min_3 = 0;
        int32_t Max_1 = 0, Max_2 = 0, Max_3 = 0;
        int32_t Use1 = 0, Use2 = 1, Use3 = 1;
        std::string Min1, Min2, Min3;
        std::string Max1, Max2, Max3;
        int32_t Simple = 0, Simple2 = 0, Simple3 = 0;
        int32_t Decimal = 0, Decimal2 = 0, Decimal3 = 0;
    };

    // One multi-action: a target, a multi kind and the one sub-record of that kind.
    class TActionMulti {
    public:
        TActionMulti() = default;
        TActionMulti(const TActionMulti&) = delete;
        TActionMulti& operator=(const TActionMulti&) = delete;
        ~TActionMulti() { Clear(); }

        // Another kind drops the sub-record and makes the one of the new kind.
        void SetKind(int32_t kind);
        void Clear();

        int32_t Reserved1 = 0;
        int32_t Target = 0;
        int32_t Kind = 0;
        int32_t Reserved2 = 0;
        std::unique_ptr<TActionEnDi> EnDi;
        std::unique_ptr<TActionListChange> ListChange;
        std::unique_ptr<TActionUnitChange> UnitChange;
        std::unique_ptr<TActionDecimalChange> DecimalChange;
        std::unique_ptr<TActionFormatChange> FormatChange;
        std::unique_ptr<TActionReadTogether> ReadTogether;
        std::unique_ptr<TActionIndexChange> IndexChange;
        std::unique_ptr<TActionConditionEnDi> Condition;
        std::unique_ptr<TActionMinMaxRange> Range;
        std::unique_ptr<TActionTextCheck> TextCheck;
        std::unique_ptr<TActionValueMsg> ValueMsg;
    };

    TValueActions() = default;
    TValueActions(const TValueActions&) = delete;
    TValueActions& operator=(const TValueActions&) = delete;
    ~TValueActions() { Clear(); }

    // Another kind drops every rule and makes the empty list of the new kind.
    void SetKind(uint32_t kind);
    void Clear();

    void AddEnDi(int32_t target, bool enable);
    void AddListChange(int32_t target);
    void AddUnitChange(int32_t target, const std::string& unit);
    void AddDecimalChange(int32_t target, int32_t simple, int32_t decimal);
    void AddFormatChange(int32_t target, const std::string& format1, const std::string& format2);
    TActionMulti* AddMulti(int32_t target, int32_t kind);
    void AddIndexChange(int32_t target, int32_t index);
    void AddRWMode(int32_t target, int32_t rwMode, int32_t priority);
    void AddValueMsg(int32_t target, const std::string& msg, int32_t value);

    // Items of "3/5/12/"; an item without its "/" is not read, one that is no number gives -1.
    static std::vector<int64_t> IndexList(std::string_view text);
    // The items of a list, each followed by its terminator; an item without one is not read.
    static std::vector<std::string_view> Items(std::string_view text, char terminator);
    // One item of a pair list "12/1,14/0,": the text before and after its "/".
    struct TPairText {
        std::string_view Ref;
        std::string_view Number;
        bool Slash = false;
    };
    static std::vector<TPairText> PairItems(std::string_view text);
    // Empties every rule list that exists; the lists stay.
    void Empty();

    // At most the list of the current kind exists.
    std::unique_ptr<TTList<TActionEnDi>> EnDi;
    std::unique_ptr<TTList<TActionListChange>> ListChange;
    std::unique_ptr<TTList<TActionUnitChange>> UnitChange;
    std::unique_ptr<TTList<TActionDecimalChange>> DecimalChange;
    std::unique_ptr<TTList<TActionFormatChange>> FormatChange;
    std::unique_ptr<TTList<TActionReadTogether>> ReadTogether;
    std::unique_ptr<TTList<TActionMulti*>> Multi; // owns its objects
    std::unique_ptr<TTList<TActionIndexChange>> IndexChange;
    std::unique_ptr<TTList<TActionRWMode>> RWMode;
    std::unique_ptr<TTList<TActionValueMsg>> ValueMsg;
    uint32_t Kind = 0;
    int32_t Mode = 0;
    int32_t GroupMode = 0;
};
