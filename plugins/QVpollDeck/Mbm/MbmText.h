// Language texts of the error report are printf-style formats from files: they get their two
// numbers (slave address, error code) put in safely, never as a format string of printf.
#pragma once
#include <string>
#include <string_view>

// Integer conversions (d i u x X o c, with flags, width and precision) take the two numbers in
// order; "%%" gives '%'; any other conversion, or one with no number left, stays as it is written.
std::string MbmFormatCodes(std::string_view format, int slave, int code);
