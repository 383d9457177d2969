#include "app/model/backup.h"
#include "app/model/plot.h"
#include "fuzz/fuzz_common.h"

#include <cstdlib>

using namespace Kasumiba;

namespace {

// A plot read without an identifier gets a random one; compare without it.
QString textWithoutId(const DocRef &doc)
{
    PlotDocument copy = *doc;
    copy.id = QStringLiteral("plot_fuzz");
    return serializePlot(copy);
}

// The file's bytes read as its text does where they are UTF-8, and are refused elsewhere.
void checkBytesReader(QByteArrayView bytes, const QString &text, const BackupResult &bundle)
{
    const BackupResult fromBytes = readBackupBundle(bytes);
    if (text.toUtf8() != QByteArray::fromRawData(bytes.data(), bytes.size())) {
        if (fromBytes.ok() || fromBytes.error != BACKUP_ERROR_NOT_JSON.toString())
            std::abort();
        return;
    }
    if (fromBytes.error != bundle.error || fromBytes.docs.size() != bundle.docs.size())
        std::abort();
    for (size_t i = 0; i < bundle.docs.size(); ++i) {
        if (textWithoutId(fromBytes.docs[i]) != textWithoutId(bundle.docs[i]))
            std::abort();
    }
}

} // namespace

// A bundle is either refused with a message or gives documents that write and read back alike.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = fuzzText(data, size);
    const BackupResult bundle = readBackupBundle(text);
    checkBytesReader(QByteArrayView(data, qsizetype(size)), text, bundle);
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
