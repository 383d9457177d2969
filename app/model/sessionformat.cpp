/*
 * Turns the open tabs and a few workspace settings into one JSON text and back. Writing streams
 * every member straight through a JsonWriter. Reading goes through withJsonSource, whose generic
 * callback runs readSession on the source it is given, so the reader relies on that source's
 * interface alone. Only the root and `tabs` can reject the whole text; a wrong type elsewhere
 * costs just that member or entry.
 */
#include "app/model/sessionformat.h"

#include "app/model/jsonwriter.h"
#include "app/model/plotsource_p.h"
#include "app/model/plotwriter.h"

namespace Kasumiba {

namespace {

// The session's own levels above an embedded plot: the text's object, `tabs`, and the entry.
constexpr int SESSION_LEVELS = 3;

template<typename Source>
std::optional<SessionRead> readSession(Source &source, const typename Source::Value &root)
{
    using Value = typename Source::Value;
    if (!source.isObject(root))
        return std::nullopt;
    std::optional<Value> tabs, theme, lightStrength, activeIndex;
    // Values are only collected here and judged after the walk, so member order does not matter
    // and the last visited of a repeated key wins.
    source.forEachMember(root, [&](const auto &key, const Value &value) {
        if (Source::keyIs(key, u"tabs"))
            tabs = value;
        else if (Source::keyIs(key, u"theme"))
            theme = value;
        else if (Source::keyIs(key, u"lightStrength"))
            lightStrength = value;
        else if (Source::keyIs(key, u"activeIndex"))
            activeIndex = value;
    });
    if (tabs && !source.isArray(*tabs))
        return std::nullopt;
    SessionRead read;
    if (theme && source.isString(*theme))
        read.theme = source.string(*theme);
    if (lightStrength && source.isFiniteNumber(*lightStrength))
        read.lightStrength = source.number(*lightStrength);
    // Passed on as a double with no range check: it may be fractional, negative or past the last
    // entry.
    if (activeIndex && source.isNumber(*activeIndex))
        read.activeIndex = source.number(*activeIndex);
    // Without `tabs` the settings still count, with no entries.
    if (!tabs)
        return read;
    source.forEachElement(*tabs, [&](const Value &item) {
        if (!source.isObject(item))
            return;
        std::optional<Value> filePath, dirty, doc;
        source.forEachMember(item, [&](const auto &key, const Value &value) {
            if (Source::keyIs(key, u"filePath"))
                filePath = value;
            else if (Source::keyIs(key, u"dirty"))
                dirty = value;
            else if (Source::keyIs(key, u"doc"))
                doc = value;
        });
        SessionEntry entry;
        // An empty path names no file: the tab would otherwise be saved to "".
        if (filePath && source.isString(*filePath)) {
            QString path = source.string(*filePath);
            if (!path.isEmpty())
                entry.filePath = std::move(path);
        }
        entry.dirty = dirty && source.toJson(*dirty).isTruthy();
        // A missing `doc` leaves the copy null, yet the entry is kept with its path and dirty
        // flag.
        if (doc)
            entry.copy = normalizePlotFrom(source, *doc).doc;
        read.entries.push_back(std::move(entry));
    });
    return read;
}

} // namespace

QString writeSessionText(const SessionContent &content)
{
    JsonWriter w(0);
    w.beginObject();
    w.member(u"format", SESSION_FORMAT);
    w.member(u"version", SESSION_VERSION);
    w.member(u"theme", content.theme);
    w.member(u"lightStrength", content.lightStrength);
    w.member(u"activeIndex", content.activeIndex);
    w.key(u"tabs");
    w.beginArray();
    for (const SessionEntry &entry : content.entries) {
        // Every entry must hold a document here, so one read back with a null copy cannot be
        // written as it is.
        writePlotEntry(w, entry.filePath, entry.dirty, *entry.copy);
    }
    w.endArray();
    w.endObject();
    return w.take();
}

std::optional<SessionRead> readSessionText(QStringView text)
{
    // Whatever reads as a plot must come back from the session too.
    std::optional<SessionRead> read;
    // `read` stays empty unless the callback runs and accepts the root.
    withJsonSource(text, JSON_MAX_DEPTH + SESSION_LEVELS,
                   [&](auto &source, const auto &root) { read = readSession(source, root); });
    return read;
}

} // namespace Kasumiba
