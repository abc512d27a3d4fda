// Fuzz target of the script runner's reading of script results: a fixed script whose entry points
// return values built from the input (numbers at the int32 edges, texts, flags and nested tables
// with the field names the runner reads), run through every operation the plug-ins call. The
// values are table constructors only, so no input can make the script loop.
//
// Input: the answer length (byte) and the answer, then the value stream.
#include <cstdint>
#include <cstdio>
#include <string>

#include "../FuzzSupport.h"
#include "QVLuaRunner.h"

namespace {

// Lua keys are case-sensitive, so "_index" and "_Index" are separate fields and both are needed.
const char* const Fields[] = {
    "_num",    "_end",   "_step",   "_param",        "_bit",      "_index",   "_offset",    "_size",
    "_RxBuff", "_IONum", "_IOData", "_ParamChanged", "_Params",   "_IOIndex", "_Addr",      "_Size",
    "_Mode",   "_IOIdx", "_Index",  "_Offset",       "io_idx",    "comm_ok",  "value",      "decimal",
    "msg",     "unit",   "Param",   "ParamData",     "_IndexNum", "_DataNum", "_ParamIndex"};
// Kept as Lua source text because infinity and NaN have no literal there: the script itself
// evaluates 1/0, -1/0 and 0/0. 2147483648 and -2147483649 lie one step outside int32.
const char* const Numbers[] = {
    "0",           "1",    "-1",    "2",   "3",    "255", "256",  "2147483647", "-2147483648", "2147483648",
    "-2147483649", "1e12", "-1e12", "0.5", "-0.5", "1/0", "-1/0", "0/0",        "4294967296"};

// One value of the stream as Lua text; depth bounds the nesting of tables.
void Value(TFuzzInput& in, int depth, std::string& out) {
    const uint8_t kind = in.Byte();
    char number[32];
    // Remainders 0 to 4 give scalars; 5, 6 and 7 fall through to the table code below.
    switch (kind % 8) {
    case 0:
        out += Numbers[in.Byte() % std::size(Numbers)];
        return;
    case 1:
        std::snprintf(number, sizeof number, "%d", static_cast<int>(in.Take<int8_t>()));
        out += number;
        return;
    case 2:
        std::snprintf(number, sizeof number, "%d", in.Take<int32_t>());
        out += number;
        return;
    case 3: {
        out += '"';
        for (const char c : in.Bytes(in.Byte() % 48)) {
            // Every byte becomes a three-digit decimal escape, so quotes, line breaks and zero
            // bytes cannot end the literal. The fixed width also keeps a following digit apart:
            // the bytes "A1" become \065\049.
            std::snprintf(number, sizeof number, "\\%03u", static_cast<unsigned char>(c));
            out += number;
        }
        out += '"';
        return;
    }
    case 4:
        // Bit 3 is free once the remainder is 4: kind 4 gives false, kind 12 gives true.
        out += (kind & 8) ? "true" : "false";
        return;
    default:
        break;
    }
    // Stops the recursion: a table kind at the lowest level is written empty, whatever the stream
    // still holds.
    if (depth == 0) {
        out += "{}";
        return;
    }
    out += '{';
    // At most nine entries, fewer when the stream runs out, which keeps the script's size bounded.
    for (int n = in.Byte() % 10; n > 0 && in.Left() > 0; --n) {
        const uint8_t key = in.Byte();
        // The remainder picks the key form and the quotient the key: 4 gives ["_end"]=, 5 gives
        // [1]=, and 6 writes no key, so the entry is positional. Explicit indexes run from 0 to
        // 11, so lists may have gaps or start at 0.
        if (key % 3 == 1)
            out += std::string("[\"") + Fields[key / 3 % std::size(Fields)] + "\"]=";
        else if (key % 3 == 2)
            out += "[" + std::to_string(key / 3 % 12) + "]=";
        Value(in, depth - 1, out);
        out += ',';
    }
    out += '}';
}

std::string Script(TFuzzInput& in) {
    std::string script = "R = {";
    // Twelve values are written even when the stream is short, because the functions below address
    // them by position, R[1] to R[12].
    for (int i = 1; i <= 12; ++i) {
        Value(in, 4, script);
        script += ",\n";
    }
    // The two item _Next functions call back into the runner with the step they were given, so
    // that path runs too. ReadIOs_Start tests the type of R[3] first, since pairs would raise an
    // error on a number or flag.
    return script + "}\n"
                    "function _ALERT() end\n" // the runner's reports stay off the standard output
                    "function ReadItems_Start() return R[1] end\n"
                    "function ReadItems_Next(runner, step) runner:CallReadItemsNext(step, 3, 0, 2) end\n"
                    "function ReadItems_Ok(runner, length, bytes) return R[2] end\n"
                    "function ReadIOs_Start(runner, list, model, flag, params)\n"
                    "  if params and type(R[3]) == 'table' then\n"
                    "    for k, v in pairs(R[3]) do params[k] = v end\n"
                    "  end\n"
                    "  return R[4]\n"
                    "end\n"
                    "function ReadIOs_Next() return R[5] end\n"
                    "function ReadIOs_RxBuff(runner, bytes) return R[6] end\n"
                    "function ReadIOs_Ok(runner, length, bytes) return R[7] end\n"
                    "function ReadIODataProcess(text, bytes) return R[8] end\n"
                    "function WriteItems_Start() return R[9] end\n"
                    "function return_tblWriteItems() return R[10] end\n"
                    "function return_tblWriteSizeInfo() return R[11] end\n"
                    "function WriteItems_Next(runner, step) runner:CallWriteItemsNext(step, 1, 16, 0) end\n"
                    "function WriteItems_Ok() return R[12] end\n";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TFuzzInput in(data, size);
    // The answer, at most 63 bytes, is taken before the script is built; changing this order would
    // give existing inputs another meaning.
    const std::string_view answerBytes = in.Bytes(in.Byte() % 64);
    // A copy, because the runner takes a non-const pointer and the fuzzer's own data must not be
    // modified. Answer and script are declared before the runner and so outlive it.
    std::string answer(answerBytes);
    const std::string script = Script(in);
    auto* bytes = reinterpret_cast<unsigned char*>(answer.data());
    const int length = static_cast<int>(answer.size());

    QVLua_Runner runner;
    runner.GetSupport_Function(false, script.c_str());
    if (runner.SetOpen_ReadItems(true, false, script.c_str(), "M", 1)) {
        runner.ReadItems_Next(0, false);
        runner.ReadItems_Ok(length, bytes, 0);
    }
    // The closing call is made even when opening failed.
    runner.SetOpen_ReadItems(false, false, nullptr, nullptr, 0);

    TTList<int> list, params;
    list.Add(1);
    // The first element counts those after it: 1, then the single parameter 7.
    params.Add(1);
    params.Add(7);
    int index = 0;
    TIODataInfoLua info;
    TTList<TDAQDataLua> values;
    if (runner.ReadIOs_Next(false, script.c_str(), index, true, &info, &list, true, &params)) {
        // The script may have refilled the parameters through R[3]; with three of them the list
        // must hold four elements and start with 3.
        Require(params.count >= 1 && params[0] == params.count - 1, "a refilled list carries its count");
        // Catches a huge number from the script being taken as a record count: at most 1048576
        // records may result.
        if (runner.ReadIOs_RxBuff(length, bytes, &values))
            Require(values.count <= 1 << 20, "value records of the script");
        runner.ReadIOs_Ok(length, bytes, 0);
    }
    TTList<TDAQDataLua> decoded;
    runner.GetIOData(false, script.c_str(), "io", length, bytes, &decoded);

    if (runner.SetOpen_WriteItems(true, false, script.c_str(), "M", 1)) {
        runner.WriteItems_Next(0, false);
        // The write is acknowledged with an empty answer, a null pointer with length 0.
        runner.WriteItems_Ok(0, nullptr);
    }
    runner.SetOpen_WriteItems(false, false, nullptr, nullptr, 0);
    return 0;
}
