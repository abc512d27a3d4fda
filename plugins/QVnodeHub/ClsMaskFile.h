// Mask files (.msk: one Hide flag per mask entry of the model, headers included) and user-group
// files (.pau: the codes of the user-group list in device order). A file is read whole into its
// data or not at all; the form applies it. No widgets.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct TMaskFileHead {
    std::string ModelName;
    int32_t HWVer = -1;
    int32_t SWVer = -1;
};

struct TMaskFileData {
    TMaskFileHead Head;
    bool HasItems = false;  // the file has its MaskItem element
    std::vector<bool> Hide; // one per Item, in order
};

struct TUserGroupFileData {
    TMaskFileHead Head;
    std::vector<int32_t> Codes; // one per Item, in order (0 for a code that is no number)
};

class TMaskFile {
public:
    static bool ReadMask(const std::string& path, TMaskFileData& data, std::string& error);
    static bool ParseMask(std::string_view xml, TMaskFileData& data, std::string& error);
    static std::string MaskText(const TMaskFileHead& head, const std::vector<bool>& hide);
    static bool WriteMask(const std::string& path, const TMaskFileHead& head, const std::vector<bool>& hide,
                          std::string& error);

    static bool ReadUserGroup(const std::string& path, TUserGroupFileData& data, std::string& error);
    static bool ParseUserGroup(std::string_view xml, TUserGroupFileData& data, std::string& error);
    static std::string UserGroupText(const TMaskFileHead& head, const std::vector<int32_t>& codes);
    static bool WriteUserGroup(const std::string& path, const TMaskFileHead& head,
                               const std::vector<int32_t>& codes, std::string& error);

    // "True" or "False" in any letter case, or a number (true unless 0); false when it is neither.
    static bool BoolOf(std::string_view text, bool& value);
};
