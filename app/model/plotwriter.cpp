/*
 * Turns a plot document into JSON through a JsonWriter. Each record type hands writeRecord a
 * callback: writeRecord settles the order of the members, and the callback writes the key and
 * value of one field or leaves an absent optional field out. writePlot does this for the document
 * itself and nests the cards, lanes, connections and tags inside it. The entry for backups, the
 * file text and the JSON value all go through writePlot, so they agree on members and order. The
 * key tables are indexed by the Field enums, so both must keep the same order.
 */
#include "app/model/plotwriter.h"

#include "app/model/jsonio.h"
#include "app/model/plotfields.h"

#include <algorithm>
#include <vector>

namespace Kasumiba {

namespace {

// Writes a record's members in the order they were read, then the fields that were not read
// in table order. `writeField` answers false for a field without value (left out).
template<size_t N, typename WriteField>
void writeRecord(JsonWriter &w, const RecordExtras &extras, WriteField writeField)
{
    // Each field has one bit in the 32-bit mask below, and a shift by 32 or more would be
    // undefined.
    static_assert(N < 32);
    w.beginObject();
    quint32 written = 0;
    const qsizetype unknownCount = extras.unknown ? extras.unknown->size() : 0;
    std::vector<bool> unknownDone;
    if (extras.order) {
        for (quint32 entry : *extras.order) {
            if (entry < RecordExtras::FIELD_UNKNOWN) {
                // A field listed twice is written once, at its first place. The bit is set even if
                // the callback then leaves the field out, so the later loop does not ask for it
                // again.
                if (!(written & (1u << entry))) {
                    written |= 1u << entry;
                    writeField(entry);
                }
            } else {
                // Entry 1002 is unknown member 2. An entry beyond the unknown members that are
                // present is skipped.
                const size_t i = entry - RecordExtras::FIELD_UNKNOWN;
                if (qsizetype(i) < unknownCount) {
                    // Allocated only when the order names an unknown member; if it is still empty
                    // after the loop, none has been written yet.
                    if (unknownDone.empty())
                        unknownDone.assign(size_t(unknownCount), false);
                    unknownDone[i] = true;
                    const JsonMember &m = extras.unknown->members()[i];
                    w.key(m.first);
                    w.value(m.second);
                }
            }
        }
    }
    // Without a recorded order the mask is still 0 here, so this loop alone writes all the typed
    // fields.
    for (quint16 f = 0; f < N; ++f) {
        if (!(written & (1u << f)))
            writeField(f);
    }
    // Unknown members that the order does not name go last instead of being lost, including those
    // of a record that has no order at all.
    for (qsizetype i = 0; i < unknownCount; ++i) {
        if (!unknownDone.empty() && unknownDone[size_t(i)])
            continue;
        const JsonMember &m = extras.unknown->members()[size_t(i)];
        w.key(m.first);
        w.value(m.second);
    }
    w.endObject();
}

void writeCard(JsonWriter &w, const Card &c)
{
    writeRecord<Card::FieldCount>(w, c.extras, [&](quint16 f) {
        // The key goes out before the switch, so each case has to write exactly one value. A new
        // field without a case would leave a key with no value.
        w.plainKey(CARD_FIELDS[f]);
        switch (f) {
        case Card::Id:
            w.string(c.id);
            break;
        case Card::EventNo:
            w.string(c.eventNo);
            break;
        case Card::Title:
            w.string(c.title);
            break;
        case Card::Body:
            w.string(c.body);
            break;
        case Card::Color:
            w.string(c.color);
            break;
        case Card::TagIds:
            w.beginArray();
            for (const QString &t : c.tagIds)
                w.string(t);
            w.endArray();
            break;
        case Card::X:
            w.number(c.x);
            break;
        case Card::Y:
            w.number(c.y);
            break;
        case Card::W:
            w.number(c.w);
            break;
        case Card::H:
            // A card without a height gets an explicit null, whereas a connection without a side
            // leaves the key out.
            if (c.h)
                w.number(*c.h);
            else
                w.null();
            break;
        }
    });
}

// Lanes have no optional fields, so none of the six is left out.
void writeLane(JsonWriter &w, const Lane &l)
{
    writeRecord<Lane::FieldCount>(w, l.extras, [&](quint16 f) {
        w.plainKey(LANE_FIELDS[f]);
        switch (f) {
        case Lane::Id:
            w.string(l.id);
            break;
        case Lane::Title:
            w.string(l.title);
            break;
        case Lane::X:
            w.number(l.x);
            break;
        case Lane::Y:
            w.number(l.y);
            break;
        case Lane::W:
            w.number(l.w);
            break;
        case Lane::H:
            w.number(l.h);
            break;
        }
    });
}

void writeConnection(JsonWriter &w, const Connection &c)
{
    writeRecord<Connection::FieldCount>(w, c.extras, [&](quint16 f) {
        // This has to return before the key is written, since a key must be followed by a value.
        // It also makes sure that the sides dereferenced below are set.
        if ((f == Connection::FromSide && !c.fromSide) || (f == Connection::ToSide && !c.toSide))
            return;
        w.plainKey(CONNECTION_FIELDS[f]);
        switch (f) {
        case Connection::Id:
            w.string(c.id);
            break;
        case Connection::From:
            w.string(c.from);
            break;
        case Connection::To:
            w.string(c.to);
            break;
        case Connection::Type:
            // The file holds the name, such as "branch", so the numeric values of the enum never
            // reach it.
            w.string(connectionTypeName(c.type));
            break;
        case Connection::Directed:
            w.boolean(c.directed);
            break;
        case Connection::Disabled:
            w.boolean(c.disabled);
            break;
        case Connection::FromSide:
            w.string(cardSideName(*c.fromSide));
            break;
        case Connection::ToSide:
            w.string(cardSideName(*c.toSide));
            break;
        }
    });
}

void writeTag(JsonWriter &w, const Tag &t)
{
    writeRecord<Tag::FieldCount>(w, t.extras, [&](quint16 f) {
        // No value leaves the key out. A stored JSON null still counts as a value and is written
        // as null.
        if (f == Tag::ArchivedAt && !t.archivedAt)
            return;
        w.plainKey(TAG_FIELDS[f]);
        switch (f) {
        case Tag::Id:
            w.string(t.id);
            break;
        case Tag::Name:
            w.string(t.name);
            break;
        case Tag::Color:
            w.string(t.color);
            break;
        case Tag::Category:
            w.string(t.category);
            break;
        case Tag::CreatedAt:
            w.string(t.createdAt);
            break;
        case Tag::ArchivedAt:
            w.value(*t.archivedAt);
            break;
        }
    });
}

} // namespace

void writePlot(JsonWriter &w, const PlotDocument &doc)
{
    writeRecord<PlotDocument::FieldCount>(w, doc.extras, [&](quint16 f) {
        w.plainKey(DOC_FIELDS[f]);
        switch (f) {
        case PlotDocument::Format:
            // The document has no member for the format; the constant is written whatever was
            // read.
            w.string(PLOT_FORMAT);
            break;
        case PlotDocument::Version:
            // An older document is raised to the current version and a newer one keeps its number:
            // if PLOT_VERSION were 2, then 1 would become 2 and 5 would stay 5.
            w.number(std::max(double(PLOT_VERSION), doc.version));
            break;
        case PlotDocument::Id:
            w.string(doc.id);
            break;
        case PlotDocument::Title:
            w.string(doc.title);
            break;
        case PlotDocument::Cards:
            w.beginArray();
            for (const CardRef &c : doc.cards)
                writeCard(w, *c);
            w.endArray();
            break;
        case PlotDocument::Lanes:
            w.beginArray();
            for (const LaneRef &l : doc.lanes)
                writeLane(w, *l);
            w.endArray();
            break;
        case PlotDocument::Connections:
            w.beginArray();
            for (const ConnectionRef &c : doc.connections)
                writeConnection(w, *c);
            w.endArray();
            break;
        case PlotDocument::Tags:
            w.beginArray();
            for (const TagRef &t : doc.tags)
                writeTag(w, *t);
            w.endArray();
            break;
        // The view carries no extras, so its three members have a fixed order and nothing unknown
        // is kept here.
        case PlotDocument::View:
            w.beginObject();
            w.member(u"x", doc.view.x);
            w.member(u"y", doc.view.y);
            w.member(u"zoom", doc.view.zoom);
            w.endObject();
            break;
        case PlotDocument::NextEventNo:
            w.number(doc.nextEventNo);
            break;
        }
    });
}

// The entry has the same three members in the same order each time; without a path, filePath is
// null rather than missing.
void writePlotEntry(JsonWriter &w, const std::optional<QString> &filePath, bool dirty,
                    const PlotDocument &doc)
{
    w.beginObject();
    w.key(u"filePath");
    if (filePath)
        w.string(*filePath);
    else
        w.null();
    w.member(u"dirty", dirty);
    w.key(u"doc");
    writePlot(w, doc);
    w.endObject();
}

QString serializePlot(const PlotDocument &doc)
{
    JsonWriter writer(2);
    // A close estimate of the length spares the big text from growing and copying itself.
    qsizetype estimate = 1024;
    for (const CardRef &c : doc.cards) {
        estimate += 260 + c->id.size() + c->eventNo.size() + c->title.size() + c->body.size()
                    + c->color.size();
        for (const QString &t : c->tagIds)
            estimate += t.size() + 12;
    }
    for (const ConnectionRef &c : doc.connections)
        estimate += 200 + c->id.size() + c->from.size() + c->to.size();
    // Lanes and tags count as a flat 200 each, whatever the length of their texts.
    estimate += (doc.lanes.size() + doc.tags.size()) * 200;
    // The extra eighth leaves room for what the sum does not count, such as escaped characters and
    // unknown members: 8000 becomes 9000.
    writer.reserve(estimate + estimate / 8);
    writePlot(writer, doc);
    return writer.take();
}

// Goes through the text, so the value has the same members, order and raised version as the file.
// The result of parseJson is dereferenced directly, which relies on writePlot producing text that
// parses.
Json plotToJson(const PlotDocument &doc)
{
    JsonWriter writer(0);
    writePlot(writer, doc);
    return *parseJson(writer.take());
}

} // namespace Kasumiba
