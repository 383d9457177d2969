/*
 * Builds synthetic plots in memory for the benchmarks and returns each as a finished, immutable
 * document. Both builders copy a new document, fill plain vectors of records, turn these into
 * record lists and set the next event number. Records refer to each other by id, so tags are made
 * before cards, and cards before connections.
 */
#pragma once

#include "app/model/plot.h"

#include <QDateTime>

#include <vector>

namespace Kasumiba::Bench {

// The benchmark plots: n cards with 3 tags each (from 60 tags), 1.5 n connections and n / 250
// lanes; n = 10,000 is the "10k plot", 50,000 the "50k plot".
inline DocRef buildBigPlot(int n)
{
    using namespace Qt::StringLiterals;
    PlotDocument doc = *newPlotDocument(u"大きなプロット"_s);
    std::vector<TagRef> tags;
    for (int i = 0; i < 60; ++i) {
        auto t = std::make_shared<Tag>();
        t->id = makeId(u"tag");
        t->name = u"タグ%1"_s.arg(i);
        t->color = u"blue"_s;
        t->category = u"character"_s;
        t->createdAt = isoUtcText(QDateTime::currentDateTimeUtc());
        tags.push_back(t);
    }
    std::vector<CardRef> cards;
    for (int i = 0; i < n; ++i) {
        auto c = std::make_shared<Card>();
        c->id = makeId(u"card");
        c->eventNo = formatEventNo(i + 1);
        c->title = u"出来事 %1 の見出し"_s.arg(i);
        c->body = u"澪は港町の郵便局で手紙を受け取る。二行目の説明がここに続く。"_s;
        c->color = u"teal"_s;
        // Steps of 7 keep a card's three tags distinct, wrapping at 60: card 50 gets tags 50, 57
        // and 4.
        for (int k = 0; k < 3; ++k)
            c->tagIds.append(tags[size_t((i + k * 7) % tags.size())]->id);
        c->x = (i % 100) * 320;
        c->y = (i / 100) * 240;
        cards.push_back(c);
    }
    std::vector<ConnectionRef> connections;
    // Past n, the first half of the cards start a second connection that repeats the earlier pair:
    // with n = 10,000, connections 3 and 10,003 both run from card 3 to card 22.
    for (int i = 0; i < n * 3 / 2; ++i) {
        auto e = std::make_shared<Connection>();
        e->id = makeId(u"conn");
        e->from = cards[size_t(i % n)]->id;
        e->to = cards[size_t((i * 7 + 1) % n)]->id;
        // Moves a connection off its own card: with n = 25, i = 4 gives (28 + 1) % 25 = 4, so it
        // goes to card 5.
        if (e->from == e->to)
            e->to = cards[size_t((i + 1) % n)]->id;
        e->type = (i % 4 == 0) ? ConnectionType::Branch : ConnectionType::Main;
        connections.push_back(e);
    }
    std::vector<LaneRef> lanes;
    for (int i = 0; i < n / 250; ++i) {
        auto l = std::make_shared<Lane>();
        l->id = makeId(u"lane");
        l->title = u"第%1幕"_s.arg(i + 1);
        // Lanes span the card grid: 100 columns of 320 make 32,000, and 10,000 cards fill 100 rows
        // of 240, the same 24,000 as 40 lanes of 600.
        l->y = i * 600;
        l->w = 32000;
        l->h = 560;
        lanes.push_back(l);
    }
    doc.tags = RecordList<Tag>::fromVector(tags);
    doc.cards = RecordList<Card>::fromVector(cards);
    doc.connections = RecordList<Connection>::fromVector(connections);
    doc.lanes = RecordList<Lane>::fromVector(lanes);
    doc.nextEventNo = n + 1;
    return std::make_shared<const PlotDocument>(std::move(doc));
}

// The grid the board is compared on with other board tools: n cards of 248 × 176 with a
// two-line label, in rows of 100, 320 × 220 apart, with no tags, connections or lanes.
inline DocRef buildPeerGrid(int n)
{
    using namespace Qt::StringLiterals;
    PlotDocument doc = *newPlotDocument(u"格子"_s);
    std::vector<CardRef> cards;
    cards.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        auto c = std::make_shared<Card>();
        c->id = makeId(u"card");
        c->eventNo = formatEventNo(i + 1);
        c->title = u"出来事 %1"_s.arg(i);
        c->body = u"二行目の説明"_s;
        c->x = (i % 100) * 320;
        c->y = (i / 100) * 220;
        // Leaves gaps of 72 across and 44 down between cards.
        c->w = 248;
        c->h = 176;
        cards.push_back(c);
    }
    doc.cards = RecordList<Card>::fromVector(cards);
    doc.nextEventNo = n + 1;
    return std::make_shared<const PlotDocument>(std::move(doc));
}

} // namespace Kasumiba::Bench
