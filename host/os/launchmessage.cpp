/*
 * Packs a launch message into one frame and rebuilds it on the receiving side. The sender joins
 * the folder and arguments with NULs and puts the tag and length in front; the reader is fed
 * chunks of any size, checks the header, gathers the announced text and parses it. Its message is
 * meaningful only once the state is Complete.
 */
#include "host/os/launchmessage.h"

#include "host/os/textfile.h"

#include <algorithm>
#include <cstdint>

namespace Kasumiba::HostOs {

namespace {

constexpr std::size_t HEADER_SIZE = 8;

} // namespace

std::string encodeLaunchText(const LaunchMessage &message)
{
    std::string text = message.workingFolder;
    for (const std::string &argument : message.arguments) {
        text.push_back('\0');
        text += argument;
    }
    return text;
}

std::optional<LaunchMessage> parseLaunchText(std::string_view text)
{
    if (!isValidUtf8(text))
        return std::nullopt;
    LaunchMessage message;
    // "/a", NUL, "prog", NUL gives the folder "/a" and the arguments "prog" and "". Text without a
    // NUL is all folder, with no arguments.
    size_t nul = text.find('\0');
    message.workingFolder = std::string(text.substr(0, nul));
    while (nul != std::string_view::npos) {
        const size_t start = nul + 1;
        nul = text.find('\0', start);
        message.arguments.emplace_back(text.substr(
            start, nul == std::string_view::npos ? std::string_view::npos : nul - start));
    }
    return message;
}

std::string frameLaunchMessage(const LaunchMessage &message)
{
    const std::string text = encodeLaunchText(message);
    std::string frame(LAUNCH_FRAME_TAG);
    const auto length = static_cast<std::uint32_t>(text.size());
    // The highest byte goes first: a length of 300 is sent as 00 00 01 2C.
    for (int shift = 24; shift >= 0; shift -= 8)
        frame.push_back(static_cast<char>((length >> shift) & 0xFF));
    return frame + text;
}

LaunchMessageReader::State LaunchMessageReader::feed(std::string_view bytes)
{
    // Complete and Invalid are final, so each further message needs a new reader.
    if (m_state != State::NeedMore)
        return m_state;
    auto refuse = [this] {
        m_buffer = std::string();
        return m_state = State::Invalid;
    };
    if (!m_haveHeader) {
        const std::size_t take = std::min(HEADER_SIZE - m_buffer.size(), bytes.size());
        m_buffer.append(bytes.substr(0, take));
        bytes.remove_prefix(take);
        // Comparing only the part received so far refuses a wrong first byte at once.
        const std::size_t tagged = std::min(m_buffer.size(), LAUNCH_FRAME_TAG.size());
        if (std::string_view(m_buffer).substr(0, tagged) != LAUNCH_FRAME_TAG.substr(0, tagged))
            return refuse();
        if (m_buffer.size() < HEADER_SIZE)
            return m_state;
        std::size_t length = 0;
        for (std::size_t i = LAUNCH_FRAME_TAG.size(); i < HEADER_SIZE; ++i)
            length = (length << 8) | static_cast<unsigned char>(m_buffer[i]);
        if (length > MAX_LAUNCH_TEXT)
            return refuse();
        m_expected = length;
        m_haveHeader = true;
        // From here the buffer holds text only and never grows past m_expected, so the subtraction
        // below cannot wrap.
        m_buffer.clear();
    }
    // Bytes past the announced end are not something our sender writes.
    if (bytes.size() > m_expected - m_buffer.size())
        return refuse();
    m_buffer.append(bytes);
    if (m_buffer.size() < m_expected)
        return m_state;
    std::optional<LaunchMessage> parsed = parseLaunchText(m_buffer);
    m_buffer = std::string();
    if (!parsed)
        return m_state = State::Invalid;
    m_message = std::move(*parsed);
    return m_state = State::Complete;
}

} // namespace Kasumiba::HostOs
