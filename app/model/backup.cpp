#include "app/model/backup.h"

#include "app/model/jsonio.h"
#include "app/model/plot.h"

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
        w.beginObject();
        w.key(u"filePath");
        if (entry.filePath)
            w.string(*entry.filePath);
        else
            w.null();
        w.member(u"dirty", entry.dirty);
        w.key(u"doc");
        writePlot(w, *entry.doc);
        w.endObject();
    }
    w.endArray();
    w.endObject();
    return w.take();
}

BackupResult readBackupBundle(QStringView text)
{
    const auto refuse = [](QStringView message) {
        return BackupResult{{}, message.toString()};
    };
    const std::optional<Json> value = parseJson(text);
    if (!value)
        return refuse(BACKUP_ERROR_NOT_JSON);
    const Json *format = value->member(u"format");
    const Json *plots = value->member(u"plots");
    if (!format || !format->isString() || format->toString() != BACKUP_FORMAT || !plots
        || !plots->isArray())
        return refuse(BACKUP_ERROR_NOT_BACKUP);
    // An infinite version (a huge exponent) is a number above 1 too.
    if (const Json *version = value->member(u"version");
        version && version->isNumber() && version->toNumber() > BACKUP_VERSION)
        return refuse(BACKUP_ERROR_NEWER);

    BackupResult result;
    result.docs.reserve(size_t(plots->toArray().size()));
    for (const Json &entry : plots->toArray()) {
        const Json *doc = entry.member(u"doc");
        PlotResult plot = normalizePlot(doc ? *doc : Json());
        if (!plot.ok())
            return refuse(plot.errorMessage());
        result.docs.push_back(std::move(plot.doc));
    }
    return result;
}

} // namespace Kasumiba
