// printf-style formatting into std::string. A format text that comes from a file or a language
// file goes through QVFormatSafe, which checks every conversion against its argument.
#pragma once
#include <concepts>
#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One argument of QVFormatSafe: an integer, a floating-point number or a text (copied).
class QVFormatArg {
public:
    enum class TKind { Int, UInt, Double, Text };

    template <std::integral T> QVFormatArg(T value) : Bits(int(sizeof(T) * 8)) {
        if constexpr (std::is_signed_v<T>) {
            Kind = TKind::Int;
            Int = value;
        } else {
            Kind = TKind::UInt;
            UInt = value;
        }
    }
    template <std::floating_point T> QVFormatArg(T value) : Kind(TKind::Double), Double(double(value)) {}
    QVFormatArg(const char* text) : Kind(TKind::Text), Text(text ? text : "(null)") {}
    QVFormatArg(const std::string& text) : Kind(TKind::Text), Text(text) {}
    QVFormatArg(std::string_view text) : Kind(TKind::Text), Text(text) {}
    QVFormatArg(std::nullptr_t) : QVFormatArg(static_cast<const char*>(nullptr)) {}
    template <class T> QVFormatArg(const T*) = delete; // no pointer may pass as a number

    TKind Kind;
    int Bits = 0; // width of an integer's type, for %u %x %o of negative values
    int64_t Int = 0;
    uint64_t UInt = 0;
    double Double = 0;
    std::string Text;
};

// Formats with printf rules: conversions d i u x X o c s f F e E g G a A and %%, flags "-+ #0",
// width and precision (digits or '*', which takes an integer argument, both capped at 4096),
// length modifiers (hh h l ll L q j z t I32 I64) accepted and ignored, since the argument's own
// type is used. %s and %c count UTF-8 characters for width and precision.
// A conversion that does not fit renders a placeholder in its place and formatting goes on:
//   "[%d: missing argument]"        fewer arguments than conversions
//   "[%d: wrong argument type]"     d i u x X o c take integers, f e g a take floating point,
//                                   s takes text (the argument is used up)
//   "[%n: unsupported conversion]"  any other conversion, %n and %p among them
//   "[%99999d: width too large]"    width or precision above the cap
//   "[%: incomplete conversion]"    a '%' whose conversion the text does not finish
// Surplus arguments are ignored.
std::string QVFormatSafe(std::string_view format, const std::vector<QVFormatArg>& args);

// clang-format off
template <class... A>
    requires(std::is_constructible_v<QVFormatArg, const A&> && ...)
std::string QVFormatSafe(std::string_view format, const A&... args) {
    // clang-format on
    return QVFormatSafe(format, std::vector<QVFormatArg>{QVFormatArg(args)...});
}

// printf into std::string, for format texts written in the code (checked by the compiler).
std::string QVFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string QVFormatV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));
