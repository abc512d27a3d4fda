// The Modbus memory map of a device model: one row per register-backed parameter of the model (a
// parameter of a list group once per entry of its owning list), with its reference number,
// register address, access and size, and the same rows as a CSV text. No widgets.
#pragma once
#include <string>
#include <vector>

class TDeviceBase;
class TMBParamList;

struct TMemoryMapRow {
    int Number = 0;    // position in the model's row list, from 1
    int Reference = 0; // reference number of the address (GetReferenceNumber)
    int Address = 0;   // the parameter's address, plus the entry's value in a list group
    std::string Access;
    int Size = 0;
    std::string Parameter; // the name; in a list group the entry's text, a blank and the name
    bool Visible = true;
};

// The identification the report shows.
struct TMemoryMapHead {
    std::string Vendor;
    std::string Product;
    std::string Icon; // Base64 text of a bitmap file; empty without one
};

class TMemoryMap {
public:
    static constexpr const char* Title = "ModBus Memory Map Table";

    // By the read code r (1 coil, 2 discrete input, 3 holding, 4 input register) and, without one,
    // the write code w (1 coil, 2 holding register): the coil number, 100000, 400000 or 300000
    // plus the address; 0 for neither.
    static int GetReferenceNumber(int r, int w, int address);
    // "R/W", "R", "W" or nothing, and "(bit n)" behind it for one bit of a register.
    static std::string AccessText(const TMBParamList& p);
    // The ModBus column: the reference number plus one, six digits.
    static std::string ModbusText(int reference);
    // The Address column: five upper-case hexadecimal digits.
    static std::string AddressText(int address);

    static TMemoryMapHead Head(const TDeviceBase& model);
    static std::vector<TMemoryMapRow> Rows(const TDeviceBase& model);
    // One CSV field by RFC 4180: quoted when it holds a comma, a quote or a line break.
    static std::string CsvField(const std::string& text);
    // The whole CSV text (lines ended by CR LF) with every row, visible or not.
    static std::string Csv(const TMemoryMapHead& head, const std::vector<TMemoryMapRow>& rows,
                           const std::string& date);
    // The same rows as an HTML table (UTF-8), the visible ones as the printed report has them.
    static std::string Html(const TMemoryMapHead& head, const std::vector<TMemoryMapRow>& rows,
                            const std::string& date);
};
