#include "app/store/docedit.h"

namespace Kasumiba {

namespace {

template<typename R>
DocRef withRecord(const DocRef &doc, RecordList<R> PlotDocument::*list, QStringView id,
                  const std::function<void(R &)> &change)
{
    const RecordList<R> &records = (*doc).*list;
    const qsizetype i = records.indexOf(id);
    if (i < 0)
        return doc;
    R record = *records.at(i);
    change(record);
    auto next = std::make_shared<PlotDocument>(*doc);
    (*next).*list = records.replaced(i, std::make_shared<const R>(std::move(record)));
    return next;
}

} // namespace

DocRef withCard(const DocRef &doc, QStringView cardId, const std::function<void(Card &)> &change)
{
    return withRecord(doc, &PlotDocument::cards, cardId, change);
}

DocRef withLane(const DocRef &doc, QStringView laneId, const std::function<void(Lane &)> &change)
{
    return withRecord(doc, &PlotDocument::lanes, laneId, change);
}

DocRef withConnection(const DocRef &doc, QStringView connectionId,
                      const std::function<void(Connection &)> &change)
{
    return withRecord(doc, &PlotDocument::connections, connectionId, change);
}

DocRef withTag(const DocRef &doc, QStringView tagId, const std::function<void(Tag &)> &change)
{
    return withRecord(doc, &PlotDocument::tags, tagId, change);
}

DocRef withDocument(const DocRef &doc, const std::function<void(PlotDocument &)> &change)
{
    auto next = std::make_shared<PlotDocument>(*doc);
    change(*next);
    return next;
}

} // namespace Kasumiba
