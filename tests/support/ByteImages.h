#pragma once
// Byte builders for the file formats the tests write by hand: little-endian numbers, RIFF
// chunks and the game's archive image.
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

/// v as two bytes, the lowest first.
inline std::string le16(std::uint16_t v) {
    return std::string{char(v & 0xFF), char(v >> 8)};
}

/// v as four bytes, the lowest first (how the archive and RIFF files store their numbers).
inline std::string le32(std::uint32_t v) {
    std::string out;
    for (int i = 0; i < 4; ++i)
        out.push_back(char((v >> (8 * i)) & 0xFF));
    return out;
}

/// A RIFF chunk declaring `declared` bytes (by default its real size), with its pad byte.
inline std::string chunk(const char* id, const std::string& data, std::int64_t declared = -1) {
    std::string s = std::string(id, 4) + le32(std::uint32_t(declared < 0 ? data.size() : declared)) + data;
    if (data.size() & 1)
        s += '\0';
    return s;
}

/// A RIFF container chunk (id "RIFF" or "LIST") of the form type `form` around its children.
inline std::string container(const char* id, const char* form, const std::string& children) {
    return chunk(id, std::string(form, 4) + children);
}

/// A whole RIFF file of the form type `form`.
inline std::string riff(const char* form, const std::string& children) {
    return container("RIFF", form, children);
}

/// One member of an archive image. The fixes bend the table entry away from the truth, to make
/// damaged archives: offsetFix is added to the real offset, sizeFix to the real size.
struct ArchiveMember {
    std::string name;  // written into the 260-byte name field (cut or zero-padded)
    std::string bytes; // the member's data
    std::int64_t offsetFix = 0;
    std::int64_t sizeFix = 0;
};

/// An archive image holding the members in order: the mark, the count (count when it is not
/// negative, else the real number), a table entry a member, then the members' bytes.
inline std::string archiveImage(const std::vector<ArchiveMember>& members, std::int64_t count = -1) {
    std::string out =
        std::string("GOB\0", 4) + le32(std::uint32_t(count < 0 ? std::int64_t(members.size()) : count));
    std::uint32_t offset = 8 + 268 * std::uint32_t(members.size());
    std::string data;
    for (const auto& m : members) {
        out += le32(std::uint32_t(offset + m.offsetFix));
        out += le32(std::uint32_t(std::int64_t(m.bytes.size()) + m.sizeFix));
        std::string field = m.name;
        field.resize(260, '\0');
        out += field;
        offset += std::uint32_t(m.bytes.size());
        data += m.bytes;
    }
    return out + data;
}

} // namespace testsupport
