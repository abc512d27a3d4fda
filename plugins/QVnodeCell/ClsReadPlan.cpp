/*
 * Works out register ranges from the I/Os' planning data without touching a device. Block spans
 * all I/Os with one range, while UserGroups builds a range per group from the selected, readable
 * ones. Indexes in the results are positions in the vector passed in, so it must keep the unit's
 * I/O order.
 */
#include "ClsReadPlan.h"

#include "ClsTrace.h"

int32_t TReadPlan::RequestStart(const TPlanIO& io) {
    // An entry of 11 that names the last of two registers starts at 10.
    return io.AddrUpDown == 1 ? io.AddrEntry - (io.Size - 1) : io.AddrEntry;
}

TBlockPlan TReadPlan::Block(const std::vector<TPlanIO>& ios) {
    TBlockPlan plan;
    int32_t low = 0xFFFF;
    int32_t high = -1;
    int32_t highSize = 0;
    for (std::size_t i = 0; i < ios.size(); ++i) {
        const TPlanIO& io = ios[i];
        // The StartIndex test takes the first I/O whatever its address, even 0xFFFF, which is not
        // below the initial low.
        if (plan.StartIndex < 0 || io.Address < low) {
            low = io.Address;
            plan.StartIndex = static_cast<int32_t>(i);
        }
        if (io.Address > high) {
            high = io.Address;
            highSize = io.Size;
        }
    }
    if (plan.StartIndex < 0)
        return plan;
    plan.Start = low;
    // The last I/O adds its full size: addresses 100 and 110 with size 2 at 110 give 10 + 2 = 12
    // registers. Among I/Os sharing the highest address the first one's size counts.
    plan.Quantity = high - low + highSize;
    QV_TRACE(1, "ClsInterface::setDaqRun", "max:%d, min:%d, last:%d, all:%d", high, low, highSize, plan.Quantity);
    return plan;
}

std::vector<TUserGroupIO> TReadPlan::UserGroups(const std::vector<TPlanIO>& ios) {
    std::vector<TUserGroupIO> groups;
    auto newGroup = [&groups](const TPlanIO& io, int index) {
        TUserGroupIO group;
        group.Members.push_back(index);
        group.StartAddress = group.EndAddress = io.Address;
        group.Quantity = group.LastSize = io.Size;
        group.StartIndex = index;
        group.GroupId = io.UserGroup;
        group.ReadMode = io.ReadMode;
        groups.push_back(std::move(group));
    };
    for (std::size_t i = 0; i < ios.size(); ++i) {
        const TPlanIO& io = ios[i];
        const int index = static_cast<int>(i);
        if (!io.Selected || io.R == 0)
            continue;
        TUserGroupIO* joined = nullptr;
        if (io.UserGroup != 0)
            for (TUserGroupIO& group : groups)
                if (group.GroupId == io.UserGroup) {
                    // Group 0 never gets here, so each of its I/Os opens a group of its own.
                    joined = &group;
                    break;
                }
        if (!joined) {
            newGroup(io, index);
            continue;
        }
        joined->Members.push_back(index);
        if (io.Address > joined->EndAddress) {
            joined->EndAddress = io.Address;
            joined->LastSize = io.Size;
        } else if (io.Address == joined->EndAddress) {
            // At an equal end address the I/O added last sets the size, unlike in Block.
            joined->LastSize = io.Size;
        }
        if (io.Address < joined->StartAddress) {
            joined->StartAddress = io.Address;
            // This is the index in the unit's I/O list, not the position within Members.
            joined->StartIndex = index;
        }
    }
    for (TUserGroupIO& group : groups)
        if (group.GroupId > 0 && group.Members.size() > 1) {
            // A group with one member keeps that member's size. Members at 100 and 104, the latter
            // of size 2, need 4 + 2 = 6 registers.
            group.Quantity = group.EndAddress - group.StartAddress + group.LastSize;
            QV_TRACE(1, "ClsInterface::setDaqRun", "User Group : %d, %d, (%d~%d, %d)", group.GroupId,
                     static_cast<int>(group.Members.size()), group.StartAddress, group.EndAddress,
                     group.Quantity);
        }
    return groups;
}
