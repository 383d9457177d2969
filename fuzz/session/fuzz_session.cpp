#include "app/model/plot.h"
#include "app/model/sessionformat.h"
#include "fuzz/fuzz_common.h"

#include <cmath>
#include <cstdlib>

using namespace Kasumiba;

namespace {

// What the store would write after restoring: the entries that read, an index it could hold.
SessionContent contentOf(const SessionRead &read)
{
    SessionContent content;
    content.theme = read.theme.value_or(QStringLiteral("day"));
    content.lightStrength = read.lightStrength.value_or(72);
    content.activeIndex = std::isfinite(read.activeIndex) ? read.activeIndex : 0;
    for (const SessionEntry &entry : read.entries) {
        if (entry.copy)
            content.entries.push_back(entry);
    }
    return content;
}

} // namespace

// A session is ignored whole or read; what was read writes as a text that reads back alike,
// and each restored document writes and reads back as a plot file unchanged.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<SessionRead> read = readSessionText(fuzzText(data, size));
    if (!read)
        return 0;
    const SessionContent content = contentOf(*read);
    const QString written = writeSessionText(content);
    const std::optional<SessionRead> again = readSessionText(written);
    if (!again || again->entries.size() != content.entries.size())
        std::abort();
    if (writeSessionText(contentOf(*again)) != written)
        std::abort();
    for (const SessionEntry &entry : content.entries) {
        const QString plot = serializePlot(*entry.copy);
        const PlotResult back = parsePlot(plot);
        if (!back.ok() || serializePlot(*back.doc) != plot)
            std::abort();
    }
    return 0;
}
