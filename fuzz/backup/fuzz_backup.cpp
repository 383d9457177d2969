#include "app/model/backup.h"
#include "app/model/plot.h"
#include "fuzz/fuzz_common.h"

#include <cstdlib>

using namespace Kasumiba;

// A bundle is either refused with a message or gives documents that write and read back alike.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const BackupResult bundle = readBackupBundle(fuzzText(data, size));
    if (!bundle.ok()) {
        if (bundle.error->isEmpty() || !bundle.docs.empty())
            std::abort();
        return 0;
    }
    for (const DocRef &doc : bundle.docs) {
        const QString written = serializePlot(*doc);
        const PlotResult again = parsePlot(written);
        if (!again.ok() || serializePlot(*again.doc) != written)
            std::abort();
    }
    return 0;
}
