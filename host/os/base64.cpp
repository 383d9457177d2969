/*
 * Turns padded base64 text into bytes, or refuses the text whole. A table built at compile time
 * gives each character its 6-bit value or NOT_BASE64; the decoder walks the text in groups of
 * four, packs each group into 24 bits and emits one to three bytes from it.
 */
#include "host/os/base64.h"

#include <array>

namespace Kasumiba::HostOs {

namespace {

constexpr int NOT_BASE64 = -1;

constexpr std::array<int, 256> decodingTable()
{
    std::array<int, 256> table{};
    for (int &value : table)
        value = NOT_BASE64;
    constexpr std::string_view alphabet
        = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (size_t i = 0; i < alphabet.size(); ++i)
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<int>(i);
    return table;
}

constexpr std::array<int, 256> DECODING = decodingTable();

} // namespace

std::optional<std::string> decodeBase64(std::string_view text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (size_t at = 0; at < text.size(); at += 4) {
        const bool last = at + 4 == text.size();
        int padding = 0;
        // Only the last group may be padded. An '=' anywhere else, as in "TQ=A", goes through the
        // table like other characters and is refused there.
        if (last && text[at + 3] == '=')
            padding = text[at + 2] == '=' ? 2 : 1;
        int values[4] = {0, 0, 0, 0};
        for (int i = 0; i < 4 - padding; ++i) {
            values[i] = DECODING[static_cast<unsigned char>(text[at + i])];
            if (values[i] == NOT_BASE64)
                return std::nullopt;
        }
        // "TQ==" has the values 19 and 16, so the group is 0x4D0000 and yields the single byte
        // 'M'. "TR==" gives 0x4D1000, whose low 16 bits are not zero.
        const unsigned group = (unsigned(values[0]) << 18) | (unsigned(values[1]) << 12)
                               | (unsigned(values[2]) << 6) | unsigned(values[3]);
        // A padded group whose last character carries bits past the data is not canonical.
        if ((padding == 1 && (group & 0xFF) != 0) || (padding == 2 && (group & 0xFFFF) != 0))
            return std::nullopt;
        bytes.push_back(static_cast<char>(group >> 16));
        if (padding < 2)
            bytes.push_back(static_cast<char>((group >> 8) & 0xFF));
        if (padding < 1)
            bytes.push_back(static_cast<char>(group & 0xFF));
    }
    return bytes;
}

} // namespace Kasumiba::HostOs
