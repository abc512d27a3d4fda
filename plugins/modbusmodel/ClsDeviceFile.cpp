/*
 * Reads device definition files and turns their texts into typed values. Parse loads the bytes,
 * settles the encoding and builds the pugixml document; ModelElements and Elements then pick nodes
 * from it. The attribute and child readers all convert through TryInt or TryBool, and differ in
 * what a bad value does: some give a default, others throw through Fail with the element's path.
 * No state is kept between calls, but the nodes handed out point into the document, which must
 * outlive them.
 */
#include "ClsDeviceFile.h"

#include <strings.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include <pugixml.hpp>

#include "ClsBase64.h"
#include "QVPaths.h"
#include "QVText.h"

namespace {

// The result is a view into the caller's text, so that text must outlive it.
std::string_view Trim(std::string_view t) {
    const char* blanks = " \t\r\n";
    const size_t b = t.find_first_not_of(blanks);
    if (b == std::string_view::npos)
        return {};
    return t.substr(b, t.find_last_not_of(blanks) - b + 1);
}

// Gives -1 for a character that is no digit of the base: 'a' is 10 in base 16 but refused in base
// 10.
int DigitOf(char c, int base) {
    int d = -1;
    if (c >= '0' && c <= '9')
        d = c - '0';
    else if (c >= 'a' && c <= 'f')
        d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        d = c - 'A' + 10;
    return d < base ? d : -1;
}

bool HasUtf16Or32Bom(std::string_view b) {
    // Plain char may be signed, and then 0xFF would never compare equal without the cast.
    auto at = [&](size_t i) { return static_cast<unsigned char>(b[i]); };
    // The little-endian UTF-32 mark FF FE 00 00 begins with the UTF-16 one, so the first test
    // covers it; the big-endian one needs its own.
    return b.size() >= 2 && ((at(0) == 0xFF && at(1) == 0xFE) || (at(0) == 0xFE && at(1) == 0xFF) ||
                             (b.size() >= 4 && at(0) == 0 && at(1) == 0 && at(2) == 0xFE && at(3) == 0xFF));
}

} // namespace

void TDeviceFile::Parse(const std::string& path, pugi::xml_document& doc) {
    std::string bytes;
    if (!ReadWholeFile(path, bytes))
        throw EDeviceFileError("cannot read device file " + path);
    pugi::xml_parse_result r;
    // With a UTF-16 or UTF-32 mark pugixml detects the encoding itself. Other files go through
    // TextFromLegacy and are parsed as UTF-8, whatever encoding their XML declaration names.
    if (HasUtf16Or32Bom(bytes)) {
        r = doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_auto);
    } else {
        if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
            bytes.erase(0, 3);
        const std::string text = TextFromLegacy(bytes);
        r = doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
    }
    // The offset counts in the text given to the parser, so a removed mark or a conversion can
    // shift it from the place in the file.
    if (!r)
        throw EDeviceFileError(path + ": not well-formed XML at offset " + std::to_string(r.offset) + ": " +
                               r.description());
    if (!doc.document_element())
        throw EDeviceFileError(path + ": the document has no root element");
}

std::vector<pugi::xml_node> TDeviceFile::ModelElements(const pugi::xml_document& doc) {
    std::vector<pugi::xml_node> models;
    const pugi::xml_node root = doc.document_element();
    // A Version element without child elements gives an empty list, while a file without Version
    // gives exactly one entry.
    if (const pugi::xml_node version = root.child("Version")) {
        for (pugi::xml_node m = version.first_child(); m; m = m.next_sibling())
            if (m.type() == pugi::node_element)
                models.push_back(m);
    } else {
        models.push_back(root.child("Params")); // an absent Params reads as an empty element
    }
    return models;
}

std::vector<pugi::xml_node> TDeviceFile::Elements(const pugi::xml_node& parent) {
    std::vector<pugi::xml_node> out;
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element)
            out.push_back(c);
    return out;
}

std::string TDeviceFile::NodeText(const pugi::xml_node& n) {
    return n.type() == pugi::node_element ? n.child_value() : n.value();
}

// On failure out is left untouched. "$FF" gives 255, "-$10" gives -16, and "12a" fails.
bool TDeviceFile::TryInt(std::string_view text, int32_t& out) {
    std::string_view t = Trim(text);
    size_t i = 0;
    bool neg = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-'))
        neg = t[i++] == '-';
    int base = 10;
    if (i < t.size() && t[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < t.size() && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // A lone sign or prefix has no digits and is refused.
    if (i >= t.size())
        return false;
    uint64_t v = 0;
    for (; i < t.size(); ++i) {
        const int d = DigitOf(t[i], base);
        if (d < 0)
            return false;
        v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
        // Checked after each digit, so v never exceeds 32 bits before the next multiplication and
        // the 64-bit sum cannot overflow, however long the text is.
        if (v > 0xFFFFFFFFull)
            return false;
    }
    if (base == 10) {
        // The negative side reaches one further: "-2147483648" converts, "2147483648" does not.
        if (v > (neg ? 2147483648ull : 2147483647ull))
            return false;
        out = static_cast<int32_t>(neg ? -static_cast<int64_t>(v) : static_cast<int64_t>(v));
    } else {
        // Hexadecimal covers all 32 bits and wraps to negative: "$FFFFFFFF" gives -1. The sign is
        // applied in unsigned arithmetic, because negating -2147483648 as a signed value would
        // overflow.
        const auto u = static_cast<int32_t>(static_cast<uint32_t>(v));
        out = neg ? static_cast<int32_t>(0u - static_cast<uint32_t>(u)) : u;
    }
    return true;
}

int32_t TDeviceFile::IntDef(std::string_view text, int32_t def) {
    int32_t v = 0;
    return TryInt(text, v) ? v : def;
}

bool TDeviceFile::TryBool(std::string_view text, bool& out) {
    const std::string_view t = Trim(text);
    // The view need not end in a null character, so the length is compared first and strncasecmp
    // is bounded by it.
    if (t.size() == 4 && strncasecmp(t.data(), "true", 4) == 0) {
        out = true;
        return true;
    }
    if (t.size() == 5 && strncasecmp(t.data(), "false", 5) == 0) {
        out = false;
        return true;
    }
    int32_t v = 0;
    if (!TryInt(t, v))
        return false;
    out = v != 0;
    return true;
}

std::string TDeviceFile::ChildText(const pugi::xml_node& node, const char* name) {
    return node.child(name).child_value();
}

// An absent or empty child has the text "", which does not convert, so it gives def as well.
int32_t TDeviceFile::ChildInt(const pugi::xml_node& node, const char* name, int32_t def) {
    return IntDef(node.child(name).child_value(), def);
}

bool TDeviceFile::HasAttr(const pugi::xml_node& node, const char* name) {
    return static_cast<bool>(node.attribute(name));
}

std::string TDeviceFile::Where(const pugi::xml_node& node) {
    std::string path;
    // Climbs to the root and puts each name in front; the document node above the root is no
    // element and ends the loop.
    for (pugi::xml_node n = node; n && n.type() == pugi::node_element; n = n.parent())
        path = path.empty() ? std::string(n.name()) : std::string(n.name()) + "/" + path;
    return path.empty() ? std::string("(document)") : path;
}

void TDeviceFile::Fail(const pugi::xml_node& node, const std::string& what) {
    throw EDeviceFileError("element \"" + Where(node) + "\": " + what);
}

// Tells an absent attribute, which throws, from one with an empty value, which is returned as "".
std::string TDeviceFile::AttrText(const pugi::xml_node& node, const char* name) {
    const pugi::xml_attribute a = node.attribute(name);
    if (!a)
        Fail(node, std::string("attribute \"") + name + "\" is missing");
    return a.value();
}

int32_t TDeviceFile::AttrInt(const pugi::xml_node& node, const char* name) {
    const std::string text = AttrText(node, name);
    int32_t v = 0;
    if (!TryInt(text, v))
        Fail(node, std::string("attribute \"") + name + "\": \"" + text + "\" is not a valid integer");
    return v;
}

// The default covers a value that does not convert; a missing attribute still throws.
int32_t TDeviceFile::AttrIntOr(const pugi::xml_node& node, const char* name, int32_t def) {
    return IntDef(AttrText(node, name), def);
}

bool TDeviceFile::AttrBool(const pugi::xml_node& node, const char* name) {
    const std::string text = AttrText(node, name);
    bool v = false;
    if (!TryBool(text, v))
        Fail(node, std::string("attribute \"") + name + "\": \"" + text + "\" is not a valid boolean");
    return v;
}

int32_t TDeviceFile::OptInt(const pugi::xml_node& node, const char* name, int32_t def) {
    const pugi::xml_attribute a = node.attribute(name);
    return a ? IntDef(a.value(), def) : def;
}

void TDeviceFile::ReadSupported(const pugi::xml_node& supported, TTList<int32_t>& codes) {
    codes.Clear();
    for (pugi::xml_node c = supported.first_child(); c; c = c.next_sibling()) {
        const std::string all = NodeText(c);
        // text is a view into all, so the string must live through the inner loop.
        std::string_view text = Trim(all);
        while (!text.empty()) {
            const size_t semi = text.find(';');
            // An empty piece in the middle also gives -1: "1;;2" yields 1, -1, 2 and then the
            // closing -1. A trailing ";" adds nothing.
            codes.Add(IntDef(text.substr(0, semi), -1));
            if (semi == std::string_view::npos)
                break;
            text = Trim(text.substr(semi + 1));
        }
        codes.Add(-1);
    }
}

// Decodes into a local string and moves it out only on success, so bytes stays empty after a
// failure. A text that decodes to no bytes counts as a failure too.
bool TDeviceFile::DecodeBase64(std::string_view text, std::string& bytes) {
    bytes.clear();
    const std::string t(text);
    const int pad = Base64PadCount(t.c_str());
    const int size = Base64DecodeGetRequiredLength(static_cast<int>(t.size()), pad);
    if (pad < 0 || size <= 0)
        return false;
    std::string out(static_cast<size_t>(size), '\0');
    if (!Base64Decode(t.c_str(), out.data(), size))
        return false;
    bytes = std::move(out);
    return true;
}

// Refuses separators, a drive colon and blanks at either end. ".." is refused anywhere, so "a..b"
// fails as well.
bool TDeviceFile::IsPlainFileName(std::string_view name) {
    return !name.empty() && name.find_first_of("/\\:") == std::string_view::npos &&
           name.find("..") == std::string_view::npos && Trim(name).size() == name.size();
}

std::string TDeviceFile::DeviceFolder() {
    return ProgramFile("Device") + "/";
}

// True for a folder too, unlike ReadWholeFile, which accepts regular files only.
bool TDeviceFile::FileExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0;
}

bool TDeviceFile::ReadWholeFile(const std::string& path, std::string& bytes) {
    struct stat st {};
    // A folder could be opened as a stream on Linux, so the file type is tested first.
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream buf;
    // An empty file sets the fail bit of buf, which is not checked: the result is an empty string
    // and true.
    buf << in.rdbuf();
    bytes = buf.str();
    return true;
}
