#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Kasumiba::HostOs {

// What a second launch hands to the running copy.
struct LaunchMessage
{
    std::string workingFolder;          // UTF-8
    std::vector<std::string> arguments; // UTF-8, the program path first
};

// The text form: the working folder, then for each argument a NUL and the argument, in UTF-8.
std::string encodeLaunchText(const LaunchMessage &message);
// Refuses text that is not UTF-8.
std::optional<LaunchMessage> parseLaunchText(std::string_view text);

// On the local socket the text travels after a four-byte tag and its four-byte big-endian length.
inline constexpr std::string_view LAUNCH_FRAME_TAG = "KSB1";
inline constexpr std::size_t MAX_LAUNCH_TEXT = 1 << 20;
std::string frameLaunchMessage(const LaunchMessage &message);

// The byte the running copy answers once it has taken a message.
inline constexpr char LAUNCH_TAKEN = '\x06';

// Collects one framed message from bytes as they arrive; anything malformed or too long is
// refused as soon as it shows, without waiting for (or buffering) the rest.
class LaunchMessageReader
{
public:
    enum class State { NeedMore, Complete, Invalid };

    State feed(std::string_view bytes);
    State state() const { return m_state; }
    const LaunchMessage &message() const { return m_message; }

private:
    State m_state = State::NeedMore;
    std::string m_buffer;
    bool m_haveHeader = false;
    std::size_t m_expected = 0; // the text's announced length
    LaunchMessage m_message;
};

} // namespace Kasumiba::HostOs
