/*
 * Evaluates the expression nodes: variables, elements, members, operators, calls and assignments.
 * Reads go through Eval; writes take two phases, in which Prepare evaluates the indexes into a
 * TPath and then Load, Locate or Store walks that path. The walk consumes keys through a shared
 * counter in the order Prepare pushed them, so the counter has to go back to zero before another
 * walk over the same path. Reference arguments use the same scheme, with TArgList loading them
 * before the call and storing them through the kept path after it.
 */
#include "SeExpr.h"

#include <unordered_set>

#include "QVErrors.h"
#include "QVScriptStringList.h"
#include "SeBuiltins.h"

namespace se {

namespace {

// A float index is rounded by Coerce, half to even, so 2.5 selects element 2, and True counts as
// 1. Text is refused even when it spells a number.
int64_t IndexValue(const QVScriptValue& v, TPos pos) {
    if (v.IsInt())
        return v.Int();
    if (v.IsFloat() || v.IsBool())
        return Coerce(QVVar::Int64, v).Int();
    Fail(std::string("Index must be an integer, not ") + KindNameOf(v), pos);
}

// Whether target can be reached from the arrays nested in from (JScript's shared arrays must not
// come to hold themselves: such a ring would never be freed).
bool Reaches(TCallCtx& ctx, const QVScriptArray* from, const QVScriptArray* target, TPos pos) {
    // An explicit work list replaces recursion, so deep nesting does not use native stack. The
    // seen set queues an array once however often it is shared, which keeps the walk finite and
    // short.
    std::vector<const QVScriptArray*> todo{from};
    std::unordered_set<const QVScriptArray*> seen{from};
    while (!todo.empty()) {
        const QVScriptArray* a = todo.back();
        todo.pop_back();
        if (a == target)
            return true;
        // Visited arrays are paid for from the step budget, so a search through a large structure
        // cannot run on unpaid.
        ctx.ChargeItems(int64_t(a->Items.size()), pos);
        for (const auto& item : a->Items)
            if (const QVScriptArray* inner = item.Array(); inner && seen.insert(inner).second)
                todo.push_back(inner);
    }
    return false;
}

[[noreturn]] void OutOfBounds(int64_t index, const QVScriptArray& a, TPos pos) {
    Fail("Index out of bounds: " + std::to_string(index) + " (bounds " + std::to_string(a.Low) + ".." +
             std::to_string(a.High()) + ")",
         pos);
}

[[noreturn]] void TextOutOfBounds(int64_t index, size_t length, TPos pos) {
    Fail("Index out of bounds: " + std::to_string(index) + " (text length " + std::to_string(length) + ")",
         pos);
}

// An index beyond int becomes -1, which is no item's position. Plain truncation would turn
// 4294967296 into 0 and silently select the first item.
int ListIndex(const QVScriptValue& v, TPos pos) {
    const int64_t i = IndexValue(v, pos);
    return i < INT32_MIN || i > INT32_MAX ? -1 : int(i);
}

QVScriptStringList& ListOf(const QVScriptValue& v, TPos pos) {
    if (QVScriptStringList* list = v.List())
        return *list;
    Fail(std::string("Object expected, not ") + KindNameOf(v), pos);
}

// Coerce raises its error without a position, so the caller's position is put in before the error
// travels on.
std::string TextArg(const QVScriptValue& v, TPos pos) {
    try {
        return Coerce(QVVar::String, v).Text();
    } catch (TScriptError& e) {
        e.Pos = pos;
        throw;
    }
}

// Length is counted in bytes, so a character that takes several bytes in UTF-8 is refused. A
// number from 128 to 255 keeps its bit pattern in the char.
char ByteOf(const QVScriptValue& value, TPos pos) {
    if (value.IsInt() && value.Int() >= 0 && value.Int() <= 255)
        return char(value.Int());
    if (value.IsText() && value.Text().size() == 1)
        return value.Text()[0];
    Fail("One character or a byte value 0..255 expected", pos);
}

// Runs a string-list operation; its index errors become script errors at pos.
template <class F> auto ListCall(TPos pos, F&& f) {
    // Only the list's bounds error is translated; a TScriptError raised inside the operation, for
    // example by TextArg, passes through with its own position.
    try {
        return f();
    } catch (const EArrayBounds& e) {
        Fail("List index out of bounds (" + std::to_string(e.Index) + ")", pos);
    }
}

} // namespace

// A plain variable has no indexes, so the path and the counter are left alone.
void TVariable::Store(TCallCtx& ctx, const TPath&, size_t&, const QVScriptValue& value) const {
    QVScriptValue* slot = Slot(ctx);
    if (Type.IsVariant()) {
        *slot = value;
        return;
    }
    // Shortcut for integers that skips CoerceTo but wraps just as Wrap does: 2147483648 is stored
    // as -2147483648.
    if (value.IsInt() && Type.Var == QVVar::Integer && !Type.IsArray) {
        *slot = QVScriptValue(int64_t(int32_t(value.Int())));
        return;
    }
    try {
        *slot = CoerceTo(Type, value);
    } catch (TScriptError& e) {
        e.Pos = Pos;
        throw;
    }
}

// Reads one element from an array, a text or a list. Array indexes count from the array's own
// lower bound, so with bounds 1..5 index 3 is Items[2]; text positions start at 1 in each dialect.
QVScriptValue TIndex::Element(TCallCtx& ctx, const QVScriptValue& base, const QVScriptValue& index) const {
    const int64_t i = IndexValue(index, Pos);
    if (const QVScriptArray* a = base.Array()) {
        if (!a->Contains(i))
            OutOfBounds(i, *a, Pos);
        return a->Items[size_t(i - a->Low)];
    }
    if (base.IsText()) {
        const std::string& text = base.Text();
        if (i < 1 || i > int64_t(text.size()))
            TextOutOfBounds(i, text.size(), Pos);
        const char c = text[size_t(i - 1)];
        // The C++ dialect reads a character as a number. The unsigned cast keeps bytes above 127
        // positive, so 0xE9 gives 233 and not -23; the other dialects get a text of one byte.
        if (Dialect == TDialect::Cpp)
            return QVScriptValue(int64_t(static_cast<unsigned char>(c)));
        return QVScriptValue(std::string_view(&c, 1));
    }
    if (base.IsObject()) {
        QVScriptStringList& list = ListOf(base, Pos);
        return ListCall(Pos, [&] { return QVScriptValue(list.Get(ListIndex(index, Pos))); });
    }
    Fail(std::string("Array, text or list expected, not ") + KindNameOf(base), Pos);
}

QVScriptValue TIndex::Eval(TCallCtx& ctx) const {
    const QVScriptValue index = Key->Eval(ctx); // first: it may run code that moves the base
    // Reading the base in place saves copying a whole array or text to fetch one element. The
    // pointer is taken after the index has been evaluated and no script code runs while it is in
    // use.
    if (const QVScriptValue* base = BaseVar ? BaseVar->Slot(ctx) : Base->Peek(ctx)) {
        const QVScriptArray* a = base->Array();
        // Shortcut for the common hit. A miss is not an error yet: Element repeats the lookup for
        // other index and base kinds and words the failure.
        if (a && index.IsInt() && a->Contains(index.Int()))
            return a->Items[size_t(index.Int() - a->Low)];
        return Element(ctx, *base, index);
    }
    // A base that names no storage, such as a call result, is evaluated here, after its index.
    return Element(ctx, Base->Eval(ctx), index);
}

// The base goes first, so a[i][j] pushes i and then j, the order in which Load, Locate and Store
// take them back. The base must itself be assignable, because the result of AsLValue is used
// without a test.
void TIndex::Prepare(TCallCtx& ctx, TPath& path) const {
    Base->AsLValue()->Prepare(ctx, path);
    path.Keys.push_back(Key->Eval(ctx));
}

QVScriptValue TIndex::Load(TCallCtx& ctx, const TPath& path, size_t& key) const {
    const QVScriptValue base = Base->AsLValue()->Load(ctx, path, key);
    // The base has already moved key past its own indexes. For a[1][2] the inner node takes
    // Keys[0], which leaves Keys[1] for this one.
    return Element(ctx, base, path.Keys[key++]);
}

// Gives the address of an array element so that an outer index can write into it. Characters of a
// text and items of a list are not stored as script values, so they have no such address and the
// result is null.
QVScriptValue* TIndex::Locate(TCallCtx& ctx, const TPath& path, size_t& key) const {
    QVScriptValue* base = Base->AsLValue()->Locate(ctx, path, key);
    const QVScriptValue& index = path.Keys[key++];
    if (!base || !base->IsArray())
        return nullptr;
    // JScript arrays are shared references, so the change must show through the other holders too.
    // The other dialects ask for an unshared array first, which keeps a write from leaking into
    // copies.
    QVScriptArray* a = base->MutableArray(Dialect != TDialect::JScript);
    const int64_t i = IndexValue(index, Pos);
    if (!a->Contains(i))
        OutOfBounds(i, *a, Pos);
    return &a->Items[size_t(i - a->Low)];
}

// Only the base is located; the final write is done here, because text and lists need their own
// way of storing an element.
void TIndex::Store(TCallCtx& ctx, const TPath& path, size_t& key, const QVScriptValue& value) const {
    QVScriptValue* base = Base->AsLValue()->Locate(ctx, path, key);
    const QVScriptValue& index = path.Keys[key++];
    if (!base)
        Fail("This element cannot be assigned", Pos);
    const int64_t i = IndexValue(index, Pos);
    if (base->IsArray()) {
        QVScriptArray* a = base->MutableArray(Dialect != TDialect::JScript);
        if (!a->Contains(i)) {
            // JScript arrays grow on a write past the end: storing at index 9 of a three-element
            // array based at 0 makes it ten long, with default values in the gap. An index below
            // the lower bound still fails.
            if (Dialect != TDialect::JScript || i < a->Low)
                OutOfBounds(i, *a, Pos);
            // Charged before the resize, so a huge index is refused before memory is taken for it.
            ctx.ChargeItems(i - a->Low + 1, Pos);
            a->Items.resize(size_t(i - a->Low + 1));
        }
        // Needed for JScript alone, since arrays there are shared and not copied on write. It
        // catches a[0] = a as well as longer rings through nested arrays.
        if (Dialect == TDialect::JScript && value.IsArray() && Reaches(ctx, value.Array(), a, Pos))
            Fail("An array cannot hold itself", Pos);
        // The reference is taken after the possible resize, which may move the elements.
        QVScriptValue& slot = a->Items[size_t(i - a->Low)];
        try {
            // The value takes the array's own element type, so a typed array stays uniform
            // whichever node writes to it.
            slot = Coerce(a->ElementVar, value);
        } catch (TScriptError& e) {
            e.Pos = Pos;
            throw;
        }
        return;
    }
    if (base->IsText()) {
        const size_t length = base->Text().size();
        if (i < 1 || i > int64_t(length))
            TextOutOfBounds(i, length, Pos);
        // The value is checked before MutableText is asked for, so a bad one leaves the text
        // untouched. One byte replaces one byte, and the length stays the same.
        const char c = ByteOf(value, Pos);
        (*base->MutableText())[size_t(i - 1)] = c;
        return;
    }
    if (base->IsObject()) {
        QVScriptStringList& list = ListOf(*base, Pos);
        const std::string text = TextArg(value, Pos);
        ListCall(Pos, [&] {
            list.Set(ListIndex(index, Pos), text);
            return 0;
        });
        return;
    }
    Fail(std::string("Array, text or list expected, not ") + KindNameOf(*base), Pos);
}

// --- members ---

namespace {

// Args counts the index of an indexed property as well as the arguments of a method, so STRINGS
// has 1 and COUNT has 0.
struct TMemberInfo {
    const char* Name;
    TMemberId Id;
    int Args;
    bool Method, Indexed, Writable;
};

// The rows must stand in the order of TMemberId, because InfoOf uses the id as a position in this
// table. A row added in a different place than its enumerator would give other members the wrong
// flags.
const TMemberInfo members[] = {
    {"ADD", TMemberId::Add, 1, true, false, false},
    {"INSERT", TMemberId::Insert, 2, true, false, false},
    {"DELETE", TMemberId::Delete, 1, true, false, false},
    {"CLEAR", TMemberId::Clear, 0, true, false, false},
    {"INDEXOF", TMemberId::IndexOf, 1, true, false, false},
    {"INDEXOFNAME", TMemberId::IndexOfName, 1, true, false, false},
    {"FREE", TMemberId::Free, 0, true, false, false},
    {"COUNT", TMemberId::Count, 0, false, false, false},
    {"TEXT", TMemberId::Text, 0, false, false, true},
    {"COMMATEXT", TMemberId::CommaText, 0, false, false, true},
    {"STRINGS", TMemberId::Strings, 1, false, true, true},
    {"NAMES", TMemberId::Names, 1, false, true, false},
    {"VALUES", TMemberId::Values, 1, false, true, true},
    {"LENGTH", TMemberId::Length, 0, false, false, false},
};

const TMemberInfo& InfoOf(TMemberId id) {
    return members[int(id)];
}

} // namespace

// The comparison is exact, so the name has to arrive in upper case. Length is found in JScript
// only, and id is left unchanged when nothing matches.
bool FindMember(const std::string& upperName, TDialect dialect, TMemberId& id) {
    for (const auto& m : members) {
        if (upperName == m.Name && (m.Id != TMemberId::Length || dialect == TDialect::JScript)) {
            id = m.Id;
            return true;
        }
    }
    return false;
}
bool MemberIsMethod(TMemberId id) {
    return InfoOf(id).Method;
}
bool MemberIsIndexed(TMemberId id) {
    return InfoOf(id).Indexed;
}
// TMember::Store does not ask this itself and treats an id without its own case as Values, so the
// question has to be settled before a store is run.
bool MemberIsWritable(TMemberId id) {
    return InfoOf(id).Writable;
}
int MemberArgCount(TMemberId id) {
    return InfoOf(id).Args;
}

namespace {

// Reads properties and also runs methods; those without a result give an empty value. args must
// hold as many values as the member's table row states.
QVScriptValue ReadMember(TCallCtx& ctx, TMemberId id, const QVScriptValue& object, const QVScriptValue* args,
                         TPos pos) {
    // Handled ahead of the rest because it applies to arrays and text, while ListOf would refuse
    // both.
    if (id == TMemberId::Length) {
        if (const QVScriptArray* a = object.Array())
            return QVScriptValue(int64_t(a->Items.size()));
        if (object.IsText())
            return QVScriptValue(int64_t(object.Text().size()));
        Fail(std::string("Array or text expected, not ") + KindNameOf(object), pos);
    }
    QVScriptStringList& list = ListOf(object, pos);
    return ListCall(pos, [&]() -> QVScriptValue {
        switch (id) {
        case TMemberId::Add:
            // Charged with the length after the addition, before the list changes, so the list
            // cannot grow past the item bound here. The price rises with the list: adding to one
            // of 1600 items costs 100 steps.
            ctx.ChargeItems(list.Count() + 1, pos);
            return QVScriptValue(list.Add(TextArg(args[0], pos)));
        case TMemberId::Insert: {
            const std::string text = TextArg(args[1], pos);
            ctx.ChargeItems(list.Count() + 1, pos);
            list.Insert(ListIndex(args[0], pos), text);
            return {};
        }
        case TMemberId::Delete:
            list.Delete(ListIndex(args[0], pos));
            return {};
        case TMemberId::Clear:
            list.Clear();
            return {};
        case TMemberId::IndexOf:
            return QVScriptValue(list.IndexOf(TextArg(args[0], pos)));
        case TMemberId::IndexOfName:
            return QVScriptValue(list.IndexOfName(TextArg(args[0], pos)));
        // Does nothing, as lists are held by shared pointers and live as long as something refers
        // to them. Other variables can go on using the list after this call.
        case TMemberId::Free:
            return {};
        case TMemberId::Count:
            return QVScriptValue(list.Count());
        case TMemberId::Text: {
            // The size is added up before the text is built, so an oversized result is refused
            // without allocating it. Two bytes per item allow for the line break: "ab" and "c"
            // count as 7.
            int64_t size = 0;
            for (const auto& item : list.Items())
                size += int64_t(item.size()) + 2;
            ctx.ChargeText(size, pos);
            return QVScriptValue(list.Text());
        }
        case TMemberId::CommaText: {
            // Allows for each byte doubling through quoting, plus three for the quotes and the
            // separator, so "ab" counts as 7.
            int64_t size = 0;
            for (const auto& item : list.Items())
                size += 2 * int64_t(item.size()) + 3;
            ctx.ChargeText(size, pos);
            return QVScriptValue(list.CommaText());
        }
        case TMemberId::Strings:
            return QVScriptValue(list.Get(ListIndex(args[0], pos)));
        case TMemberId::Names:
            return QVScriptValue(list.Name(ListIndex(args[0], pos)));
        default: // Values
            return QVScriptValue(list.Value(TextArg(args[0], pos)));
        }
    });
}

} // namespace

QVScriptValue TMember::Eval(TCallCtx& ctx) const {
    const QVScriptValue object = Object->Eval(ctx);
    // Two is the largest argument count in the member table, needed by INSERT. Unused entries stay
    // empty.
    QVScriptValue args[2];
    for (size_t i = 0; i < Args.size() && i < 2; ++i)
        args[i] = Args[i]->Eval(ctx);
    return ReadMember(ctx, Id, object, args, Pos);
}

// The object is stored as a key of its own, followed by the arguments, so this node uses 1 +
// Args.size() keys. Load and Store advance the counter by the same amount, and the three must
// change together.
void TMember::Prepare(TCallCtx& ctx, TPath& path) const {
    path.Keys.push_back(Object->Eval(ctx));
    for (const auto& arg : Args)
        path.Keys.push_back(arg->Eval(ctx));
}

QVScriptValue TMember::Load(TCallCtx& ctx, const TPath& path, size_t& key) const {
    const QVScriptValue* at = &path.Keys[key];
    key += 1 + Args.size();
    return ReadMember(ctx, Id, at[0], at + 1, Pos);
}

void TMember::Store(TCallCtx& ctx, const TPath& path, size_t& key, const QVScriptValue& value) const {
    const QVScriptValue* at = &path.Keys[key];
    key += 1 + Args.size();
    QVScriptStringList& list = ListOf(at[0], Pos);
    // The text is converted and charged before the list is touched, so a value that cannot become
    // text leaves the list as it was.
    const std::string text = TextArg(value, Pos);
    ctx.ChargeText(int64_t(text.size()), Pos);
    ListCall(Pos, [&] {
        switch (Id) {
        case TMemberId::Text:
            list.SetText(text);
            break;
        case TMemberId::CommaText:
            list.SetCommaText(text);
            break;
        case TMemberId::Strings:
            list.Set(ListIndex(at[1], Pos), text);
            break;
        default: // Values
            list.SetValue(TextArg(at[1], Pos), text);
            break;
        }
        // Setting a whole text can split it into many items, and their number is known only
        // afterwards. An error raised here therefore finds the new content already in place.
        ctx.ChargeItems(list.Count(), Pos);
        return 0;
    });
}

// --- operators ---

QVScriptValue TBinary::Eval(TCallCtx& ctx) const {
    QVScriptValue left;
    const QVScriptValue* pa;
    // The left variable is read in place only if the right side is a variable or a literal.
    // Another right operand may run code that changes the variable, so the left value is copied
    // out first.
    if (LeftVar && (RightVar || RightLiteral)) {
        pa = LeftVar->Slot(ctx);
    } else {
        left = Left->Eval(ctx);
        pa = &left;
    }
    QVScriptValue right;
    const QVScriptValue* pb;
    if (RightLiteral) {
        pb = &RightLiteral->Value;
    } else if (RightVar) {
        pb = RightVar->Slot(ctx);
    } else {
        right = Right->Eval(ctx);
        pb = &right;
    }
    // Integer pairs are settled here without the general routine; what this switch leaves
    // undecided goes on to Binary.
    if (pa->IsInt() && pb->IsInt()) {
        const int64_t a = pa->Int(), b = pb->Int();
        switch (Op) {
        case TOp::Add:
            // Signed overflow is undefined in C++, so the sum is formed unsigned and wraps: the
            // largest Int64 plus 1 becomes the smallest.
            return QVScriptValue(int64_t(uint64_t(a) + uint64_t(b)));
        case TOp::Sub:
            return QVScriptValue(int64_t(uint64_t(a) - uint64_t(b)));
        case TOp::Lt:
            return QVScriptValue(a < b);
        case TOp::Le:
            return QVScriptValue(a <= b);
        case TOp::Gt:
            return QVScriptValue(a > b);
        case TOp::Ge:
            return QVScriptValue(a >= b);
        case TOp::Eq:
            return QVScriptValue(a == b);
        case TOp::Ne:
            return QVScriptValue(a != b);
        case TOp::Mod:
            // For 13 mod 8 this is 13 & 7 = 5. The dividend must not be negative: -13 & 7 gives 3,
            // whereas the remainder is -5.
            if (b > 0 && a >= 0 && (b & (b - 1)) == 0)
                return QVScriptValue(a & (b - 1)); // a power of two: no division
            // Positive divisors only. Zero, and the smallest Int64 divided by -1, would be
            // undefined for the % operator, so they are left to Binary.
            if (b > 0)
                return QVScriptValue(a % b);
            break;
        default: {
            QVScriptValue out;
            if (IntegerBinary(Op, a, b, out))
                return out;
        }
        }
    }
    return Binary(ctx, Op, *pa, *pb, Dialect, Pos);
}

QVScriptValue TLogical::Eval(TCallCtx& ctx) const {
    QVScriptValue a = Left->Eval(ctx);
    // In this mode the same operator serves booleans and integers, and the kind of the left value
    // decides which is meant.
    if (Bitwise) {
        if (a.IsBool()) {
            // False settles an And and True settles an Or, so the right side is not run in those
            // cases.
            if (a.Bool() != IsAnd)
                return a;
            const QVScriptValue b = Right->Eval(ctx);
            return Binary(ctx, IsAnd ? TOp::And : TOp::Or, a, b, Dialect, Pos);
        }
        // A left value that is not a boolean cannot settle the result, since the bits of both
        // sides count, so the right side is evaluated.
        return Binary(ctx, IsAnd ? TOp::And : TOp::Or, a, Right->Eval(ctx), Dialect, Pos);
    }
    const bool t = Truth(a, Dialect, Pos);
    // The same short cut by truth value. JScript yields the deciding operand itself, so 5 && "x"
    // gives "x", while the other dialects yield a boolean.
    if (t != IsAnd)
        return Dialect == TDialect::JScript ? a : QVScriptValue(t);
    QVScriptValue b = Right->Eval(ctx);
    return Dialect == TDialect::JScript ? b : QVScriptValue(Truth(b, Dialect, Right->Pos));
}

QVScriptValue TConditional::Eval(TCallCtx& ctx) const {
    return Truth(Cond->Eval(ctx), Dialect, Cond->Pos) ? A->Eval(ctx) : B->Eval(ctx);
}

QVScriptValue TCast::Eval(TCallCtx& ctx) const {
    try {
        return Coerce(Var, Operand->Eval(ctx));
    } catch (TScriptError& e) {
        if (e.Pos.Line == 0)
            e.Pos = Pos;
        throw;
    }
}

// --- calls ---

void TArgList::Evaluate(TCallCtx& ctx, const std::vector<TExprPtr>& args, uint64_t refMask,
                        QVScriptValue* out, std::vector<TPath>& paths) const {
    // Bit i of refMask marks argument i as passed by reference, so a mask of 5 means the first and
    // the third. Their paths are kept for WriteBack, so that an index with side effects, as in
    // a[i++], is evaluated once. paths needs an entry per argument when the mask is not zero.
    for (size_t i = 0; i < args.size(); ++i) {
        // The mask has 64 bits, and shifting by 64 or more would be undefined, so later arguments
        // go by value.
        if (i < 64 && (refMask >> i & 1)) {
            TLValue* target = args[i]->AsLValue();
            target->Prepare(ctx, paths[i]);
            size_t key = 0;
            out[i] = target->Load(ctx, paths[i], key);
        } else {
            out[i] = args[i]->Eval(ctx);
        }
    }
}

void TArgList::WriteBack(TCallCtx& ctx, const std::vector<TExprPtr>& args, uint64_t refMask,
                         QVScriptValue* values, const std::vector<TPath>& paths) const {
    // Stores run from left to right, so when one variable is passed twice by reference, the later
    // argument decides its final value.
    for (size_t i = 0; i < args.size() && i < 64; ++i) {
        if (refMask >> i & 1) {
            size_t key = 0;
            args[i]->AsLValue()->Store(ctx, paths[i], key, values[i]);
        }
    }
}

QVScriptValue TScriptCall::Eval(TCallCtx& ctx) const {
    TValues values(Args.size());
    // The paths are allocated only when a reference argument needs them, which spares ordinary
    // calls the heap.
    std::vector<TPath> paths(RefMask ? Args.size() : 0);
    TArgList().Evaluate(ctx, Args, RefMask, values.Data(), paths);
    QVScriptValue result = Invoke(ctx, *Fn, values.Data(), Pos);
    if (RefMask)
        TArgList().WriteBack(ctx, Args, RefMask, values.Data(), paths);
    return result;
}

namespace {

QVScriptValue HostArgument(const TParam& param, const QVScriptValue& value, const std::string& routine,
                           size_t n, TPos pos) {
    try {
        // Null passed to a typed scalar parameter is treated as Empty, so an Integer parameter
        // receives 0. Coerce on its own would reject the Null.
        if (value.IsNull() && !param.Type.IsArray && param.Type.Var != QVVar::Variant)
            return Coerce(param.Type.Var, QVScriptValue());
        return CoerceTo(param.Type, value);
    } catch (const TScriptError& e) {
        Fail("Argument " + std::to_string(n + 1) + " (" + param.Name + ") of " + routine + ": " + e.Message,
             pos);
    }
}

} // namespace

// Arguments are evaluated and converted one at a time, so a bad first argument stops the call
// before the second one runs. The handler sees them as const and nothing is stored back to the
// script's variables.
QVScriptValue THostCall::Eval(TCallCtx& ctx) const {
    std::vector<QVScriptValue> values;
    values.reserve(Args.size());
    for (size_t i = 0; i < Args.size(); ++i)
        values.push_back(HostArgument(Routine->Params[i], Args[i]->Eval(ctx), Routine->Name, i, Pos));
    QVScriptValue result;
    try {
        result = (*Routine->Handler)(Routine->Name, values);
    } catch (TScriptError& e) {
        if (e.Pos.Line == 0)
            e.Pos = Pos;
        throw;
    } catch (const std::bad_alloc&) {
        // This handler has to stand before the one for std::exception, its base class. Otherwise
        // running out of memory would become an ordinary error that a script could handle.
        throw TScriptError("Out of memory", Pos, true);
    } catch (const std::exception& e) {
        Fail(Routine->Name + ": " + e.what(), Pos);
    } catch (...) {
        Fail(Routine->Name + ": unknown error", Pos);
    }
    // Whatever a handler returns for a procedure is dropped.
    return Routine->IsFunction ? result : QVScriptValue();
}

TBuiltinCall::TBuiltinCall(TPos pos, const TBuiltin* fn, std::vector<TExprPtr> args, TDialect dialect)
    : TExpr(pos), Fn(fn), Args(std::move(args)), Dialect(dialect) {}

QVScriptValue TBuiltinCall::Eval(TCallCtx& ctx) const {
    TValues values(Args.size());
    // The mask comes from the builtin's own entry here, not from the call node, and decides both
    // the loading and the writing back.
    std::vector<TPath> paths(Fn->RefMask ? Args.size() : 0);
    TArgList().Evaluate(ctx, Args, Fn->RefMask, values.Data(), paths);
    TBuiltinArgs call{ctx, values.Data(), Args.size(), Pos, Dialect};
    QVScriptValue result;
    try {
        result = Fn->Fn(call);
    } catch (TScriptError& e) {
        if (e.Pos.Line == 0)
            e.Pos = Pos;
        throw;
    }
    if (Fn->RefMask)
        TArgList().WriteBack(ctx, Args, Fn->RefMask, values.Data(), paths);
    return result;
}

QVScriptValue TArrayMaker::Eval(TCallCtx& ctx) const {
    std::vector<QVScriptValue> items;
    // With Sized set, the single item is a length if it is an Int: 3 gives three empty elements.
    // Another kind, be it a text or the float 3.0, becomes the one element of the array. Items
    // must not be empty in this mode.
    if (Sized) {
        const QVScriptValue n = Items[0]->Eval(ctx);
        if (n.IsInt()) {
            // Also refuses a negative length, which would turn into a huge number when cast to
            // size_t below.
            ctx.ChargeItems(n.Int(), Pos);
            items.resize(size_t(n.Int()));
            return QVScriptValue::MakeArray(0, std::move(items));
        }
        items.push_back(n);
        return QVScriptValue::MakeArray(0, std::move(items));
    }
    items.reserve(Items.size());
    for (const auto& item : Items)
        items.push_back(item->Eval(ctx));
    return QVScriptValue::MakeArray(0, std::move(items));
}

QVScriptValue TNewList::Eval(TCallCtx&) const {
    return QVScriptValue(std::make_shared<QVScriptStringList>());
}

QVScriptValue AssignTo(TCallCtx& ctx, TLValue& target, const QVScriptValue& value, TPos) {
    TPath path;
    target.Prepare(ctx, path);
    size_t key = 0;
    target.Store(ctx, path, key, value);
    return value;
}

// The path is prepared once and used for both the read and the write, so a[i++] += 1 advances i
// once. The right side runs before the target is loaded; if it changes the target, the operation
// works on the changed value.
QVScriptValue UpdateTo(TCallCtx& ctx, TLValue& target, TOp op, const TExpr& value, TDialect dialect,
                       TPos pos) {
    TPath path;
    target.Prepare(ctx, path);
    const QVScriptValue right = value.Eval(ctx);
    size_t key = 0;
    const QVScriptValue result = Binary(ctx, op, target.Load(ctx, path, key), right, dialect, pos);
    key = 0;
    target.Store(ctx, path, key, result);
    return result;
}

QVScriptValue TAssignExpr::Eval(TCallCtx& ctx) const {
    TLValue& target = *Target->AsLValue();
    if (Op)
        return UpdateTo(ctx, target, *Op, *Value, Dialect, Pos);
    // For a plain assignment the value is evaluated before the indexes of the target, the reverse
    // of the order in UpdateTo.
    const QVScriptValue value = Value->Eval(ctx);
    TPath path;
    target.Prepare(ctx, path);
    size_t key = 0;
    target.Store(ctx, path, key, value);
    key = 0;
    // Reads the target back so that the expression yields what was stored: assigning 300 to a Byte
    // gives 44.
    return target.Load(ctx, path, key);
}

QVScriptValue TIncDec::Eval(TCallCtx& ctx) const {
    if (Var && Var->Slot(ctx)->IsInt()) {
        QVScriptValue* slot = Var->Slot(ctx);
        const QVScriptValue old = *slot;
        // Delta is widened with its sign and added unsigned, so -1 becomes 2^64 - 1 and the sum
        // wraps round to one less, with no undefined overflow.
        Var->Assign(ctx, QVScriptValue(int64_t(uint64_t(old.Int()) + uint64_t(int64_t(Delta)))));
        // The prefix form reads the slot again, because the assignment may have narrowed the value
        // to the variable's type.
        return Prefix ? *slot : old;
    }
    TLValue& target = *Target->AsLValue();
    // Same short cut for a target that reports itself as a plain variable, when Var did not
    // already settle it.
    if (const TVariable* var = target.Variable()) {
        QVScriptValue* slot = var->Slot(ctx);
        if (slot->IsInt()) {
            const QVScriptValue old = *slot;
            var->Assign(ctx, QVScriptValue(int64_t(uint64_t(old.Int()) + uint64_t(int64_t(Delta)))));
            return Prefix ? *slot : old;
        }
    }
    TPath path;
    target.Prepare(ctx, path);
    size_t key = 0;
    const QVScriptValue old = target.Load(ctx, path, key);
    QVScriptValue next;
    // The general path takes integers and floats only; booleans, text and empty values raise an
    // error and the target is not written.
    if (old.IsInt())
        next = QVScriptValue(int64_t(uint64_t(old.Int()) + uint64_t(int64_t(Delta))));
    else if (old.IsFloat())
        next = QVScriptValue(old.Float() + Delta);
    else
        Fail(std::string("Number expected for ") + (Delta > 0 ? "++" : "--") + ", not " + KindNameOf(old),
             Pos);
    key = 0;
    target.Store(ctx, path, key, next);
    if (!Prefix)
        return old;
    // Elements and properties are loaded again too, so the prefix form yields the value as
    // converted by the store.
    key = 0;
    return target.Load(ctx, path, key);
}

} // namespace se
