/*
 * Creates, reads, copies, compares and frees the shared blocks behind texts, arrays and string
 * lists. A new block starts with one reference, which belongs to the value that made it, and the
 * kind decides which block type the pointer is cast to, so the two must change together. Writers
 * first obtain a block of their own, and the last release ends in Destroy.
 */
#include "QVScriptValue.h"

#include "QVScriptStringList.h"
#include "SeNumText.h"

namespace QVScriptDetail {
struct TTextBlock : TShared {
    explicit TTextBlock(std::string_view text) : Text(text) {}
    std::string Text;
};
struct TListBlock : TShared {
    explicit TListBlock(std::shared_ptr<QVScriptStringList> list) : List(std::move(list)) {}
    // Copies of a value share this one pointer, counted by the block; the list itself lives on
    // while the host or another block still holds it.
    std::shared_ptr<QVScriptStringList> List;
};
} // namespace QVScriptDetail

using namespace QVScriptDetail;

namespace {
// Text() returns a reference even for other kinds, so it needs an object that outlives the call.
const std::string emptyText;
}

void QVScriptValue::Destroy(TShared* block) noexcept {
    // Blocks freed while another is being freed wait in the outer call's list.
    thread_local std::vector<TShared*>* pending = nullptr;
    if (pending) {
        // Deleting an array releases its elements, which comes back here. For A holding B holding
        // C, B is queued while A is deleted, then C while B is, so the stack does not grow with
        // the nesting.
        pending->push_back(block);
        return;
    }
    std::vector<TShared*> list{block};
    pending = &list;
    while (!list.empty()) {
        TShared* next = list.back();
        // Taken off before the delete, which may append to this same list.
        list.pop_back();
        delete next;
    }
    // Must be reset before the list goes out of scope, or the thread's next call would append to a
    // dead vector.
    pending = nullptr;
}

QVScriptValue::QVScriptValue(std::string_view text) : kind(TKind::Text), block(new TTextBlock(text)) {}

QVScriptValue::QVScriptValue(std::shared_ptr<QVScriptStringList> list) : kind(TKind::Empty), i(0) {
    if (list) {
        kind = TKind::Object;
        block = new TListBlock(std::move(list));
    }
}

QVScriptValue QVScriptValue::Null() noexcept {
    QVScriptValue v;
    v.kind = TKind::Null;
    return v;
}

QVScriptValue QVScriptValue::MakeArray(int64_t low, std::vector<QVScriptValue> items, int elementVar) {
    auto* a = new QVScriptArray;
    a->Low = low;
    a->ElementVar = elementVar;
    // The items are stored as given, without conversion to elementVar.
    a->Items = std::move(items);
    return QVScriptValue(TKind::Array, a);
}

const std::string& QVScriptValue::Text() const noexcept {
    return kind == TKind::Text ? static_cast<TTextBlock*>(block)->Text : emptyText;
}

const QVScriptArray* QVScriptValue::Array() const noexcept {
    return kind == TKind::Array ? static_cast<QVScriptArray*>(block) : nullptr;
}

QVScriptStringList* QVScriptValue::List() const noexcept {
    return kind == TKind::Object ? static_cast<TListBlock*>(block)->List.get() : nullptr;
}

std::shared_ptr<QVScriptStringList> QVScriptValue::SharedList() const {
    return kind == TKind::Object ? static_cast<TListBlock*>(block)->List : nullptr;
}

std::string QVScriptValue::ToText() const {
    switch (kind) {
    case TKind::Int:
        return std::to_string(i);
    case TKind::Float:
        return SeNumText::FloatToText(d);
    case TKind::Bool:
        return i ? "True" : "False";
    case TKind::Text:
        return Text();
    case TKind::Array:
        return "(array)";
    case TKind::Object:
        return "(object)";
    default:
        return {};
    }
}

std::string* QVScriptValue::MutableText() {
    if (kind != TKind::Text)
        return nullptr;
    // A count of 1 means no other value holds the block. The acquire pairs with the release in
    // other threads' decrements, so their reads are finished before the write.
    if (block->Refs.load(std::memory_order_acquire) != 1) {
        // Copied before Release, since the old block is the source; if the allocation throws, the
        // value is unchanged.
        auto* copy = new TTextBlock(Text());
        Release();
        block = copy;
    }
    return &static_cast<TTextBlock*>(block)->Text;
}

QVScriptArray* QVScriptValue::MutableArray(bool copyWhenShared) {
    if (kind != TKind::Array)
        return nullptr;
    // With copyWhenShared false, a write shows in every value that holds the block.
    if (copyWhenShared && block->Refs.load(std::memory_order_acquire) != 1) {
        // Nested arrays are only shared by this copy, so writing into one needs MutableArray on
        // that element as well.
        auto* copy = new QVScriptArray(*static_cast<QVScriptArray*>(block));
        Release();
        block = copy;
    }
    return static_cast<QVScriptArray*>(block);
}

namespace {

bool SameValues(const QVScriptValue& a, const QVScriptValue& b, int depth) {
    if (a.Kind() != b.Kind())
        return false;
    if (!a.IsArray())
        return a.SameAs(b);
    const QVScriptArray* x = a.Array();
    const QVScriptArray* y = b.Array();
    // The same block is equal without a walk, even if it holds a NaN, which compares unequal on
    // its own.
    if (x == y)
        return true;
    // The depth limit bounds the recursion. The low bound counts too: equal items at 0..2 and 1..3
    // differ.
    if (depth > 256 || x->Low != y->Low || x->Items.size() != y->Items.size())
        return false;
    for (size_t n = 0; n < x->Items.size(); ++n)
        if (!SameValues(x->Items[n], y->Items[n], depth + 1))
            return false;
    return true;
}

} // namespace

bool QVScriptValue::SameAs(const QVScriptValue& other) const {
    if (kind == TKind::Array)
        return SameValues(*this, other, 0);
    // Kinds are not converted, so integer 1 and double 1.0 differ.
    if (kind != other.kind)
        return false;
    switch (kind) {
    case TKind::Empty:
    case TKind::Null:
        return true;
    case TKind::Float:
        return d == other.d;
    case TKind::Text:
        return Text() == other.Text();
    case TKind::Object:
        return List() == other.List();
    // Integers and Booleans, which both keep their value in i.
    default:
        return i == other.i;
    }
}
