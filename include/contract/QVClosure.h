// Bound methods that cross library boundaries: a plain {function, object} pair, compared by both,
// so a handler can be registered and later removed by an equal value.
#pragma once

template <typename Signature> struct TClosure;

template <typename R, typename... A> struct TClosure<R(A...)> {
    using Fn = R (*)(void* object, A...);
    Fn Function = nullptr;
    void* Object = nullptr;

    explicit operator bool() const { return Function != nullptr; }
    R operator()(A... args) const { return Function(Object, args...); }
    bool operator==(const TClosure&) const = default;
};

namespace QVClosureDetail {
template <typename Closure, auto Method, typename C, typename R, typename... A>
Closure Bind(C* object, R (*)(void*, A...)) {
    Closure closure;
    closure.Function = [](void* o, A... args) -> R { return (static_cast<C*>(o)->*Method)(args...); };
    closure.Object = object;
    return closure;
}
} // namespace QVClosureDetail

// Binds a member function to an object as any closure type with Fn, Function and Object members:
//   auto h = MakeClosure<DoNotifyUpdate, &ClsInterface::OnRead>(this);
// The same method of the same object always gives an equal closure within one library.
template <typename Closure, auto Method, typename C> Closure MakeClosure(C* object) {
    return QVClosureDetail::Bind<Closure, Method>(object, static_cast<typename Closure::Fn>(nullptr));
}
