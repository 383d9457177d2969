#include "host/os/plotarguments.h"

#include "host/os/environment.h"

#include <array>

namespace Kasumiba::HostOs {

namespace {

// Decodes one code point ending at `end`, stepping back over continuation bytes.
char32_t previousCodePoint(std::string_view text, size_t &end)
{
    size_t start = end - 1;
    while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
        --start;
    const auto *s = reinterpret_cast<const unsigned char *>(text.data());
    char32_t value;
    const size_t length = end - start;
    if (length == 1)
        value = s[start];
    else if (length == 2)
        value = ((s[start] & 0x1F) << 6) | (s[start + 1] & 0x3F);
    else if (length == 3)
        value = ((s[start] & 0x0F) << 12) | ((s[start + 1] & 0x3F) << 6) | (s[start + 2] & 0x3F);
    else
        value = ((s[start] & 0x07) << 18) | ((s[start + 1] & 0x3F) << 12)
                | ((s[start + 2] & 0x3F) << 6) | (s[start + 3] & 0x3F);
    end = start;
    return value;
}

// Lower-casing can only yield an ASCII letter from an ASCII capital or the Kelvin sign; the one
// code point whose full lower case has two code points (U+0130) ends in U+0307, so no other input
// can lower-case into ".kasumiba".
char32_t lowerForSuffix(char32_t c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 'a';
    if (c == 0x212A)
        return 'k';
    return c;
}

} // namespace

namespace {

bool hasSuffix(std::string_view utf8, std::string_view suffix)
{
    const std::string text = toValidUtf8(utf8);
    size_t end = text.size();
    for (size_t i = suffix.size(); i-- > 0;) {
        if (end == 0)
            return false;
        if (lowerForSuffix(previousCodePoint(text, end)) != static_cast<char32_t>(suffix[i]))
            return false;
    }
    return true;
}

} // namespace

bool hasPlotExtension(std::string_view utf8)
{
    return hasSuffix(utf8, ".kasumiba");
}

bool hasOpenableExtension(std::string_view utf8)
{
    return hasSuffix(utf8, ".kasumiba") || hasSuffix(utf8, ".canvas");
}

std::vector<std::string> startupFiles(const std::vector<std::string> &arguments)
{
    std::vector<std::string> kept;
    for (size_t i = 1; i < arguments.size(); ++i) {
        if (hasOpenableExtension(arguments[i]))
            kept.push_back(arguments[i]);
    }
    return kept;
}

std::vector<std::string> handedOverPlotPaths(std::string_view workingFolder,
                                             const std::vector<std::string> &arguments)
{
    std::vector<std::string> paths;
    const std::filesystem::path folder = pathFromUtf8(workingFolder);
    for (const std::string &argument : startupFiles(arguments)) {
        const std::filesystem::path path = pathFromUtf8(argument);
        // An absolute argument keeps its exact text; joining would only rebuild it.
        paths.push_back(path.is_absolute() ? argument : pathToUtf8(folder / path));
    }
    return paths;
}

} // namespace Kasumiba::HostOs
