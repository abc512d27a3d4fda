// The script engine's value: empty, Null, 64-bit integer, double, Boolean, byte text, array
// (one-dimensional, with its low bound) or a string-list object. Texts and arrays are shared
// blocks with atomic reference counts, copied on write by the engine where the dialect gives
// arrays value semantics; copying a value is cheap.
#pragma once
#include <atomic>
#include <concepts>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QVScriptStringList;
class QVScriptArray;

// Variant type codes: the element types of arrays and VarArrayCreate's second argument.
namespace QVVar {
constexpr int Empty = 0, Null = 1, SmallInt = 2, Integer = 3, Single = 4, Double = 5, Object = 9,
              Boolean = 11, Variant = 12, ShortInt = 16, Byte = 17, Word = 18, LongWord = 19, Int64 = 20,
              UInt64 = 21, String = 256;
} // namespace QVVar

namespace QVScriptDetail {
// Base of the shared blocks (texts, arrays, string-list holders).
struct TShared {
    std::atomic<int> Refs{1};
    TShared() = default;
    TShared(const TShared&) : Refs(1) {}
    TShared& operator=(const TShared&) { return *this; }
    virtual ~TShared() = default;
};
struct TTextBlock;
struct TListBlock;
} // namespace QVScriptDetail

class QVScriptValue {
public:
    enum class TKind : uint8_t { Empty, Null, Int, Float, Bool, Text, Array, Object };

    QVScriptValue() noexcept : kind(TKind::Empty), i(0) {}
    template <std::integral T>
    requires(!std::same_as<T, bool>) QVScriptValue(T value)
    noexcept : kind(TKind::Int), i(int64_t(value)) {}
    QVScriptValue(bool value) noexcept : kind(TKind::Bool), i(value ? 1 : 0) {}
    QVScriptValue(double value) noexcept : kind(TKind::Float), d(value) {}
    QVScriptValue(std::string_view text);
    QVScriptValue(const std::string& text) : QVScriptValue(std::string_view(text)) {}
    QVScriptValue(const char* text) : QVScriptValue(std::string_view(text ? text : "")) {}
    // A string-list object; an empty pointer gives an empty value.
    explicit QVScriptValue(std::shared_ptr<QVScriptStringList> list);

    static QVScriptValue Null() noexcept;
    // An array with bounds low .. low + items - 1 whose elements keep the type elementVar (QVVar).
    static QVScriptValue MakeArray(int64_t low, std::vector<QVScriptValue> items,
                                   int elementVar = QVVar::Variant);

    QVScriptValue(const QVScriptValue& other) noexcept : kind(other.kind), i(other.i) { Retain(); }
    QVScriptValue(QVScriptValue&& other) noexcept : kind(other.kind), i(other.i) {
        other.kind = TKind::Empty;
        other.i = 0;
    }
    QVScriptValue& operator=(const QVScriptValue& other) noexcept {
        if (this != &other) {
            other.Retain();
            Release();
            kind = other.kind;
            i = other.i;
        }
        return *this;
    }
    QVScriptValue& operator=(QVScriptValue&& other) noexcept {
        if (this != &other) {
            Release();
            kind = other.kind;
            i = other.i;
            other.kind = TKind::Empty;
            other.i = 0;
        }
        return *this;
    }
    ~QVScriptValue() { Release(); }

    TKind Kind() const noexcept { return kind; }
    bool IsEmpty() const noexcept { return kind == TKind::Empty; }
    bool IsNull() const noexcept { return kind == TKind::Null; }
    bool IsInt() const noexcept { return kind == TKind::Int; }
    bool IsFloat() const noexcept { return kind == TKind::Float; }
    bool IsNumber() const noexcept { return kind == TKind::Int || kind == TKind::Float; }
    bool IsBool() const noexcept { return kind == TKind::Bool; }
    bool IsText() const noexcept { return kind == TKind::Text; }
    bool IsArray() const noexcept { return kind == TKind::Array; }
    bool IsObject() const noexcept { return kind == TKind::Object; }

    // The stored value of its own kind (0, false, an empty text or null for other kinds).
    int64_t Int() const noexcept { return kind == TKind::Int ? i : 0; }
    double Float() const noexcept { return kind == TKind::Float ? d : 0.0; }
    bool Bool() const noexcept { return kind == TKind::Bool && i != 0; }
    const std::string& Text() const noexcept;
    const QVScriptArray* Array() const noexcept;
    QVScriptStringList* List() const noexcept;
    std::shared_ptr<QVScriptStringList> SharedList() const;

    // An integer or a double as a double; 0 for other kinds.
    double Number() const noexcept { return kind == TKind::Int ? double(i) : Float(); }
    // The text form the engine uses for messages and text conversion: numbers with '.',
    // "True"/"False", "" for empty and Null, "(array)" and "(object)".
    std::string ToText() const;

    // Writable block of a text or an array; copied first when it is shared (copy on write).
    // Null for values of another kind.
    std::string* MutableText();
    QVScriptArray* MutableArray(bool copyWhenShared = true);

    // Same kind and contents; arrays element by element (false below 256 levels of nesting),
    // objects by identity.
    bool SameAs(const QVScriptValue& other) const;

private:
    TKind kind;
    union {
        int64_t i;
        double d;
        QVScriptDetail::TShared* block;
    };
    bool HasBlock() const noexcept { return kind >= TKind::Text; }
    void Retain() const noexcept {
        if (HasBlock())
            block->Refs.fetch_add(1, std::memory_order_relaxed);
    }
    void Release() noexcept {
        if (HasBlock() && block->Refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
            Destroy(block);
    }
    // Frees a block and, without recursion, the blocks only it held (arrays may nest deeply).
    static void Destroy(QVScriptDetail::TShared* block) noexcept;
    QVScriptValue(TKind k, QVScriptDetail::TShared* b) noexcept : kind(k), block(b) {}
};

// One-dimensional array: bounds Low .. High(), elements converted to ElementVar on store.
class QVScriptArray : public QVScriptDetail::TShared {
public:
    int64_t Low = 0;
    int ElementVar = QVVar::Variant;
    std::vector<QVScriptValue> Items;

    int64_t High() const { return Low + int64_t(Items.size()) - 1; }
    bool Contains(int64_t index) const { return index >= Low && index - Low < int64_t(Items.size()); }
};
