// The script runner's object and records, as the Modbus device and unit plug-ins see them.
// The library (bin/Plugin/QV_ScriptHost.so) is loaded by name; a caller resolves CreateLuaRunner and
// DeleteLuaRunner and uses the runner only through its virtual operations and its fields.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "TTList.h"

class QVariant;
class TLuaProc;
class TLuaProcs;

// File name of the library, and its place in the program folder (the plug-in folder).
inline constexpr char LuaRunnerLibraryName[] = "QV_ScriptHost.so";
inline constexpr char LuaRunnerLibraryPath[] = "Plugin/QV_ScriptHost.so";

#pragma pack(push, 1)
// One value decoded by the script for one I/O.
struct TDAQDataLua {
    int32_t io_idx;  // index in the caller's I/O list (ReadIOs_RxBuff only)
    int32_t comm_ok; // 1 valid, 0 communication fault
    double value;
    int32_t decimal;
    char msg[32];  // zero-terminated, cut to fit
    char unit[10]; // zero-terminated, cut to fit
};
#pragma pack(pop)
static_assert(sizeof(TDAQDataLua) == 62);

// Where one I/O's data lies in a grouped answer.
struct TIOSourceInfo {
    int32_t Index;
    int32_t Size;
    int32_t Offset;
};
static_assert(sizeof(TIOSourceInfo) == 12);

// The request the script chooses for the next grouped I/O read.
struct TIODataInfoLua {
    int32_t Addr = 0;
    int32_t Size = 0;
    int32_t Mode = 0;
    bool IOData = false;
    TTList<TIOSourceInfo> IOIdx;
};

// A bound callback: code and the object it works on. An unset closure (no code) is never called.
template <typename... A> struct TLuaClosure {
    using TCode = void (*)(void* object, A... args);
    TCode Code = nullptr;
    void* Object = nullptr;

    explicit operator bool() const { return Code != nullptr; }
    void operator()(A... args) const { Code(Object, args...); }

    // Binds a member function: TLuaClosure<...>::Of<&TUnit::OnItemsOk>(unit).
    template <auto Method, typename C> static TLuaClosure Of(C* object) {
        return {[](void* o, A... args) { (static_cast<C*>(o)->*Method)(args...); }, object};
    }
    // Binds any callable object that outlives the closure.
    template <typename F> static TLuaClosure OfCallable(F* callable) {
        return {[](void* o, A... args) { (*static_cast<F*>(o))(args...); }, callable};
    }
};

class QVLua_Runner {
public:
    // How a read or write step ended; a status the script passes is handed on unchanged.
    enum TReadItemsStatus : int32_t { risNext = 0, risEnd = 2 };

    using TOnReadItemsNext =
        TLuaClosure<int /*step*/, int /*read function*/, int /*address*/, int /*quantity*/>;
    using TOnItemsOk = TLuaClosure<int /*step*/, TReadItemsStatus>;
    using TOnItemsFail = TLuaClosure<>;
    // (size, data valid during the call, advance flag, item index)
    using TOnReadItemsProp = TLuaClosure<int, unsigned char*, bool, int*>;
    // (step, write function, address, size, parameter indexes, data count, data or null, number of
    // parameter indexes)
    using TOnWriteItemsNext = TLuaClosure<int, int, int, int, int*, int, int*, int>;

    QVLua_Runner();
    QVLua_Runner(const QVLua_Runner&) = delete;
    QVLua_Runner& operator=(const QVLua_Runner&) = delete;

    // The virtual operations, in their fixed order.
    virtual void GetSupport_Function(bool fromFile, const char* script);
    virtual int SetOpen_ReadItems(bool open, bool fromFile, const char* script, const char* name, int number);
    virtual void ReadItems_Next(int step, bool flag);
    virtual void ReadItems_Fail(int, unsigned char*, int);
    virtual void ReadItems_Ok(int length, unsigned char* data, int);
    virtual int SetOpen_WriteItems(bool open, bool fromFile, const char* script, const char* name,
                                   int number);
    virtual void WriteItems_Next(int step, bool flag);
    virtual void WriteItems_Fail(int, unsigned char*);
    virtual void WriteItems_Ok(int, unsigned char*);
    virtual void OnSetWriteResult(int16_t result, const QVariant& value, int);
    virtual void GetIOData(bool fromFile, const char* script, const char* text, int length,
                           const unsigned char* data, TTList<TDAQDataLua>* out);
    virtual int SetOpen_ReadIOs(bool, bool fromFile, const char* script, TTList<int>* list, bool flag);
    virtual bool ReadIOs_Next(bool fromFile, const char* script, int& ioIndex, bool flag, TIODataInfoLua* out,
                              TTList<int>* list, bool flag2, TTList<int>* parameters);
    virtual bool ReadIOs_RxBuff(int length, unsigned char* data, TTList<TDAQDataLua>* out);
    virtual void ReadIOs_Ok(int length, unsigned char* data, int);
    virtual ~QVLua_Runner();

    std::unique_ptr<TLuaProc> Proc; // state of the read-items and write-items steps
    bool Support_ReadItems = false;
    bool Support_WriteItems = false;
    bool Support_IOsAll = false;
    bool Support_IORead = false;
    bool Support_RxBuff = false;
    unsigned char* RxBuff = nullptr; // valid only during ReadItems_Ok / ReadIOs_Ok
    int32_t RxLen = 0;
    char ModelName[256] = {};
    int32_t SWVer = 0;
    TTList<int>* IOParams = nullptr; // the list given to the last ReadIOs_Start
    TOnReadItemsNext OnReadItemsNext;
    TOnItemsOk OnItemsOk;
    TOnItemsFail OnItemsFail;
    TOnReadItemsProp OnReadItemsProp;
    TOnWriteItemsNext OnWriteItemsNext;

    // Members used inside the library and by the script's runner methods; not exported.
    bool ReadItems_Start(std::string& error);
    bool WriteItems_Start(std::string& error);
    bool ReadIOs_Start(TTList<int>* list, bool flag, TTList<int>* parameters);
    void OnDoReadItemsNext(int step, int function, int address, int quantity);
    void OnDoReadItemsOk(int step, int status);
    void OnDoReadItemsFail();
    bool OnDoWriteItemsNext(int step, int entry, int function, int address, std::string* error = nullptr);
    void OnDoWriteItemsOk(int step, int status);
    void OnDoWriteItemsFail();
    void OnDoReadItemsProp(bool bit, int index, int offset, int size);

    // The runner's lock and the grouped-read states of its calling threads.
    std::unique_ptr<TLuaProcs> Threads;
};

extern "C" {
using TCreateLuaRunner = QVLua_Runner* (*)();
using TDeleteLuaRunner = void (*)(QVLua_Runner*);
}
