// The requests of the read steps, worked out from what each I/O's parameter says: the start
// register of a single I/O, the one block over all I/Os, and the user groups.
#pragma once
#include <cstdint>
#include <vector>

// What planning needs of one I/O, in the unit's I/O order.
struct TPlanIO {
    int32_t Address = 0;   // the parameter's register address
    int32_t AddrEntry = 0; // the address-table entry the request uses
    int32_t Size = 1;      // registers
    int32_t R = 0;         // read function; 0 not readable
    int32_t UserGroup = 0;
    int32_t AddrUpDown = 0; // 1: the address names the last register
    int32_t ReadMode = 1;
    bool Selected = false; // a read-selection flag is 1
};

struct TBlockPlan {
    int32_t Start = 0;
    int32_t StartIndex = -1; // the I/O at the lowest address; -1 without I/Os
    int32_t Quantity = 0;
};

// One user group: members in the order added.
struct TUserGroupIO {
    std::vector<int> Members;
    int32_t StartAddress = 0;
    int32_t EndAddress = 0;
    int32_t Quantity = 0;
    int32_t LastSize = 0;
    int32_t StartIndex = 0;
    int32_t GroupId = 0;
    int32_t ReadMode = 0;
};

class TReadPlan {
public:
    // The read function answers one bit per address (coils, discrete inputs), packed eight a byte.
    static bool BitKind(int32_t function) { return function == 1 || function == 2; }
    // The first register a single-I/O request reads.
    static int32_t RequestStart(const TPlanIO& io);
    // One block from the lowest to the highest address of all I/Os.
    static TBlockPlan Block(const std::vector<TPlanIO>& ios);
    // Selected, readable I/Os grouped by their user group; group 0 makes a group per I/O.
    static std::vector<TUserGroupIO> UserGroups(const std::vector<TPlanIO>& ios);
};
