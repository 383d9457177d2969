#include "app/model/jsonio.h"
#include "app/model/plot.h"
#include "fuzz/fuzz_common.h"

#include <cstdlib>

using namespace Kasumiba;

namespace {

// A document read without an identifier gets a random one; compare without it.
QString textWithoutId(const DocRef &doc)
{
    PlotDocument copy = *doc;
    copy.id = QStringLiteral("plot_fuzz");
    return serializePlot(copy);
}

// The reader of the file's bytes agrees with the reader of its text wherever the bytes are
// UTF-8, and refuses them as broken JSON elsewhere.
void checkBytesReader(const QByteArrayView bytes, const QString &text, const PlotResult &plot)
{
    const bool utf8 = text.toUtf8() == QByteArray::fromRawData(bytes.data(), bytes.size());
    const PlotResult fromBytes = parsePlot(bytes);
    const std::optional<Json> tree = parseJson(bytes);
    if (!utf8) {
        if (fromBytes.ok() || fromBytes.error->kind != PlotFormatError::Kind::NotJson || tree)
            std::abort();
        return;
    }
    const std::optional<Json> textTree = parseJson(text);
    if (bool(tree) != bool(textTree) || (tree && !(*tree == *textTree)))
        std::abort();
    if (fromBytes.ok() != plot.ok())
        std::abort();
    if (!plot.ok()) {
        if (!(*fromBytes.error == *plot.error))
            std::abort();
        return;
    }
    if (textWithoutId(fromBytes.doc) != textWithoutId(plot.doc))
        std::abort();
}

} // namespace

// Reading never crashes; the fast and the exact reader make the same document; and whatever is
// accepted writes out as text that reads back the same.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = fuzzText(data, size);
    const PlotResult plot = parsePlot(text);
    checkBytesReader(QByteArrayView(data, qsizetype(size)), text, plot);
    const std::optional<Json> tree = parseJson(text);
    if (!tree) {
        if (plot.ok() || plot.error->kind != PlotFormatError::Kind::NotJson)
            std::abort();
        return 0;
    }
    const PlotResult exact = normalizePlot(*tree);
    if (plot.ok() != exact.ok())
        std::abort();
    if (!plot.ok()) {
        if (!(*plot.error == *exact.error))
            std::abort();
        return 0;
    }
    const QString written = textWithoutId(plot.doc);
    if (written != textWithoutId(exact.doc))
        std::abort();
    const PlotResult again = parsePlot(written);
    if (!again.ok() || serializePlot(*again.doc) != written)
        std::abort();
    return 0;
}
