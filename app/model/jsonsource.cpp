/*
 * Builds Json values from parsed simdjson elements, calling itself for the contents of arrays and
 * objects. Object keys pass through a cache of short texts, so a name met repeatedly need not be
 * decoded each time. A slot holds one text, which a different text falling on that slot replaces.
 */
#include "app/model/jsonsource_p.h"

#include <algorithm>
#include <cstring>

namespace Kasumiba {

QString SimdjsonSource::text(std::string_view utf8)
{
    if (utf8.size() > 24)
        return textFromUtf8(utf8.data(), qsizetype(utf8.size()));
    // Length and the bytes at both ends tell most short texts apart.
    quint64 head = 0;
    quint64 tail = 0;
    std::memcpy(&head, utf8.data(), std::min<size_t>(8, utf8.size()));
    // Eleven bytes give bytes 0 to 7 as head and 3 to 10 as tail; up to eight leave tail zero.
    if (utf8.size() > 8)
        std::memcpy(&tail, utf8.data() + utf8.size() - 8, 8);
    const size_t hash
        = size_t((head * 0x9E3779B97F4A7C15ull) ^ (tail * 0xC2B2AE3D27D4EB4Full) ^ utf8.size());
    // The mask reaches every slot only when the cache size is a power of two.
    Slot &slot = m_cache[hash & (m_cache.size() - 1)];
    // The hash only picks the slot; the bytes decide. A null text marks a slot as unfilled, even
    // for an empty key.
    if (slot.bytes.size() == utf8.size() && slot.bytes == utf8 && !slot.text.isNull())
        return slot.text;
    slot.bytes = utf8;
    slot.text = textFromUtf8(utf8.data(), qsizetype(utf8.size()));
    return slot.text;
}

Json SimdjsonSource::toJson(const Value &v)
{
    using simdjson::dom::element_type;
    switch (v.type()) {
    case element_type::ARRAY: {
        JsonArray items;
        items.reserve(size_t(arraySize(v)));
        forEachElement(v, [&](const Value &item) { items.push_back(toJson(item)); });
        return Json(std::move(items));
    }
    case element_type::OBJECT: {
        std::vector<JsonMember> members;
        QHash<QString, size_t> index;
        forEachMember(v, [&](std::string_view key, const Value &value) {
            addMemberKeepingFirstPlace(members, 0, index, text(key), toJson(value));
        });
        return Json(JsonObject(std::move(members)));
    }
    case element_type::STRING:
        return Json(string(v));
    case element_type::INT64:
    case element_type::UINT64:
    case element_type::DOUBLE:
        return Json(number(v));
    case element_type::BOOL:
        return Json(boolean(v));
    case element_type::NULL_VALUE:
        return Json();
    }
    return Json();
}

} // namespace Kasumiba
