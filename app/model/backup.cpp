/*
 * Writes the open plots into one JSON text and reads such a text back into documents. UTF-16 text
 * and UTF-8 bytes go through the same templates: the text is parsed, its format and version are
 * checked, then the plot entries are normalized in bundle order. A refusal at any stage comes back
 * as an error message without documents. Reading takes the documents alone; the time, the theme
 * and the file path and dirty flag handed to the writer are not restored.
 */
#include "app/model/backup.h"

#include "app/model/jsonio.h"
#include "app/model/plot.h"
#include "app/model/plotsource_p.h"

namespace Kasumiba {

QString writeBackupBundle(QStringView theme, const QDateTime &createdAt,
                          const std::vector<BackupEntry> &entries)
{
    JsonWriter w(2);
    w.beginObject();
    w.member(u"format", BACKUP_FORMAT);
    w.member(u"version", BACKUP_VERSION);
    w.member(u"createdAt", isoUtcText(createdAt));
    w.member(u"theme", theme);
    w.key(u"plots");
    w.beginArray();
    for (const BackupEntry &entry : entries) {
        // The document is dereferenced here, so an entry must hold one.
        writePlotEntry(w, entry.filePath, entry.dirty, *entry.doc);
    }
    w.endArray();
    w.endObject();
    return w.take();
}

namespace {

// The bundle's own levels above an embedded plot: the text's object, `plots`, and the entry.
constexpr int BUNDLE_LEVELS = 3;

template<typename Source>
BackupResult readBundle(Source &source, const typename Source::Value &root)
{
    using Value = typename Source::Value;
    const auto refuse = [](QStringView message) {
        return BackupResult{{}, message.toString()};
    };
    // Members by name, the last of a repeated name winning as in JSON.parse.
    std::optional<Value> format, version, plots;
    if (source.isObject(root)) {
        source.forEachMember(root, [&](const auto &key, const Value &value) {
            if (Source::keyIs(key, u"format"))
                format = value;
            else if (Source::keyIs(key, u"version"))
                version = value;
            else if (Source::keyIs(key, u"plots"))
                plots = value;
        });
    }
    // The format is judged before the version, so a foreign file with a high version is reported
    // as no backup rather than as a newer one. A missing or non-numeric version passes the next
    // check; with BACKUP_VERSION at 1, both 2 and 1.5 are refused.
    if (!format || !source.isString(*format) || source.string(*format) != BACKUP_FORMAT || !plots
        || !source.isArray(*plots))
        return refuse(BACKUP_ERROR_NOT_BACKUP);
    // An infinite version (a huge exponent) is a number above 1 too.
    if (version && source.isNumber(*version) && source.number(*version) > BACKUP_VERSION)
        return refuse(BACKUP_ERROR_NEWER);

    BackupResult result;
    result.docs.reserve(size_t(source.arraySize(*plots)));
    source.forEachElement(*plots, [&](const Value &entry) {
        // Returning ends just this element's callback, so the test lets the remaining entries fall
        // through and keeps the first error.
        if (result.error)
            return;
        std::optional<Value> doc;
        if (source.isObject(entry)) {
            source.forEachMember(entry, [&](const auto &key, const Value &value) {
                if (Source::keyIs(key, u"doc"))
                    doc = value;
            });
        }
        PlotResult plot;
        if (doc) {
            plot = normalizePlotFrom(source, *doc);
        } else {
            // An entry that is no object or has no `doc` refuses the whole bundle, as an
            // unreadable plot does.
            plot.error = PlotFormatError{PlotFormatError::Kind::NotPlot};
        }
        if (!plot.ok())
            result.error = plot.errorMessage();
        else
            result.docs.push_back(std::move(plot.doc));
    });
    if (result.error)
        result.docs.clear();
    return result;
}

} // namespace

namespace {

template<typename Text>
BackupResult readBundleText(Text text)
{
    // Whatever reads as a plot must survive a backup of it.
    BackupResult result;
    // Without the extra levels, a plot nested to exactly JSON_MAX_DEPTH could be read from its own
    // file but not from a bundle, where it sits three levels deeper.
    const bool isJson
        = withJsonSource(text, JSON_MAX_DEPTH + BUNDLE_LEVELS, [&](auto &source, const auto &root) {
              result = readBundle(source, root);
          });
    if (!isJson)
        return BackupResult{{}, BACKUP_ERROR_NOT_JSON.toString()};
    return result;
}

} // namespace

BackupResult readBackupBundle(QStringView text)
{
    return readBundleText(text);
}

BackupResult readBackupBundle(QByteArrayView utf8)
{
    return readBundleText(utf8);
}

} // namespace Kasumiba
