#pragma once

#include "app/model/records.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// A small plot written as text. Cards: space-separated ids, each "#0n" in order, titled by
// their id in upper case, placed left to right. Connections: space-separated "a>b" (directed)
// or "a-b" (undirected), then ":branch", ":if" or ":ref" for a type other than main, then "!"
// when disabled; each is named "k" and its place in the list.
inline Kasumiba::PlotDocument fixturePlot(const QString &cards, const QString &connections = {})
{
    using namespace Kasumiba;
    PlotDocument doc;
    std::vector<CardRef> cardList;
    const QStringList ids = cards.split(u' ', Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < ids.size(); ++i) {
        Card c;
        c.id = ids[i];
        c.eventNo = QStringLiteral("#%1").arg(int(i) + 1, 2, 10, QChar(u'0'));
        c.title = ids[i].toUpper();
        c.x = double(i) * 300;
        cardList.push_back(std::make_shared<const Card>(std::move(c)));
    }
    doc.cards = RecordList<Card>::fromVector(std::move(cardList));

    std::vector<ConnectionRef> connList;
    const QStringList specs = connections.split(u' ', Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < specs.size(); ++i) {
        QString spec = specs[i];
        Connection c;
        c.id = QStringLiteral("k%1").arg(int(i));
        if (spec.endsWith(u'!')) {
            c.disabled = true;
            spec.chop(1);
        }
        const QStringList parts = spec.split(u':');
        if (parts.size() > 1) {
            const QString type = parts[1] == u"ref" ? QStringLiteral("reference") : parts[1];
            c.type = *connectionTypeFromName(type);
        }
        const QChar sep = parts[0].contains(u'>') ? u'>' : u'-';
        c.directed = sep == u'>';
        c.from = parts[0].section(sep, 0, 0);
        c.to = parts[0].section(sep, 1, 1);
        connList.push_back(std::make_shared<const Connection>(std::move(c)));
    }
    doc.connections = RecordList<Connection>::fromVector(std::move(connList));
    return doc;
}

// Replaces one card of a fixture plot.
template<typename F>
void editCard(Kasumiba::PlotDocument &doc, const QString &id, F edit)
{
    using namespace Kasumiba;
    const qsizetype i = doc.cards.indexOf(id);
    Card c = *doc.cards[i];
    edit(c);
    doc.cards = doc.cards.replaced(i, std::make_shared<const Card>(std::move(c)));
}
