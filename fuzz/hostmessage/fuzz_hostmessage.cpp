// Feeds arbitrary bytes, in arbitrary pieces, to the reader of second-launch messages, as any
// local peer could send them.

#include "host/os/launchmessage.h"
#include "host/os/plotarguments.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace Kasumiba::HostOs;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte chooses the piece size, so that every split of the stream gets tried.
    const std::size_t piece = 1 + data[0] % 64;
    const std::string_view bytes(reinterpret_cast<const char *>(data + 1), size - 1);

    LaunchMessageReader reader;
    LaunchMessageReader::State state = LaunchMessageReader::State::NeedMore;
    std::size_t consumed = 0;
    while (consumed < bytes.size() && state == LaunchMessageReader::State::NeedMore) {
        state = reader.feed(bytes.substr(consumed, piece));
        consumed = std::min(bytes.size(), consumed + piece);
    }

    if (state == LaunchMessageReader::State::Complete) {
        const LaunchMessage &message = reader.message();
        // A message is complete exactly at the end of its frame; what follows is never read.
        if (frameLaunchMessage(message) != bytes.substr(0, consumed))
            std::abort();
        const auto paths = handedOverPlotPaths(message.workingFolder, message.arguments);
        if (paths.size() > message.arguments.size())
            std::abort();
    }

    // The text form on its own, as a peer might send it without the frame.
    if (const auto parsed = parseLaunchText(bytes)) {
        if (encodeLaunchText(*parsed) != bytes)
            std::abort();
    }
    return 0;
}
