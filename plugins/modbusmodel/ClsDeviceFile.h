// Reading rules of device definition files (.dev, .udv): how values are written, where files lie,
// and the errors a broken file gives.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "TTList.h"

namespace pugi {
class xml_node;
class xml_document;
} // namespace pugi

// A fault in a device file; the text names the element and the attribute.
class EDeviceFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TDeviceFile {
public:
    // Reads the file, decodes a legacy code page and parses it; throws EDeviceFileError.
    static void Parse(const std::string& path, pugi::xml_document& doc);
    // The model elements: the children of the first Version element, else the root's Params
    // (an empty element when there is none).
    static std::vector<pugi::xml_node> ModelElements(const pugi::xml_document& doc);

    // Integer conversion: decimal, or hexadecimal with "$" or "0x"; blanks around are ignored.
    static bool TryInt(std::string_view text, int32_t& out);
    static int32_t IntDef(std::string_view text, int32_t def);
    // "true"/"false" in any case, or a number (0 false).
    static bool TryBool(std::string_view text, bool& out);

    // The element children of a node, in document order.
    static std::vector<pugi::xml_node> Elements(const pugi::xml_node& parent);
    // Text of a node: its value for a text node, its first text child for an element.
    static std::string NodeText(const pugi::xml_node& node);
    // Element text of the first child of that name; empty when absent.
    static std::string ChildText(const pugi::xml_node& node, const char* name);
    static int32_t ChildInt(const pugi::xml_node& node, const char* name, int32_t def);

    static bool HasAttr(const pugi::xml_node& node, const char* name);
    // Required attributes: absent ones throw.
    static std::string AttrText(const pugi::xml_node& node, const char* name);
    static int32_t AttrInt(const pugi::xml_node& node, const char* name);                // must convert
    static int32_t AttrIntOr(const pugi::xml_node& node, const char* name, int32_t def); // present
    static bool AttrBool(const pugi::xml_node& node, const char* name);
    // Optional attribute: absent or unconvertible gives def.
    static int32_t OptInt(const pugi::xml_node& node, const char* name, int32_t def);
    // The element's place in its document, for messages ("Root/Params/Param").
    static std::string Where(const pugi::xml_node& node);
    [[noreturn]] static void Fail(const pugi::xml_node& node, const std::string& what);

    // Children texts "1;2;3", "7" give 1, 2, 3, -1, 7, -1 (a piece that is no integer gives -1).
    static void ReadSupported(const pugi::xml_node& supported, TTList<int32_t>& codes);
    // Base64 text to bytes; false (and nothing) for a text that does not decode.
    static bool DecodeBase64(std::string_view text, std::string& bytes);

    // A file name without any folder part and without "..".
    static bool IsPlainFileName(std::string_view name);
    // The device library folder (program folder + "Device/", found without regard to case).
    static std::string DeviceFolder();
    static bool FileExists(const std::string& path);
    static bool ReadWholeFile(const std::string& path, std::string& bytes);
};
