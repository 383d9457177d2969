#include "app/model/search.h"

#include <QHash>

#include <algorithm>
#include <memory>
#include <mutex>
#include <numeric>
#include <vector>

using namespace Qt::StringLiterals;

namespace Kasumiba {

namespace {

// Ends each field of a card in the index text: a noncharacter, which folded text never holds
// unless typed on purpose, so a match can never run from one field into the next.
constexpr char16_t FIELD_END = 0xFFFF;

char16_t kanaFolded(char16_t c)
{
    // ァ…ヶ and the iteration marks ヽヾ have hiragana at the same distance.
    if ((c >= 0x30A1 && c <= 0x30F6) || c == 0x30FD || c == 0x30FE)
        return char16_t(c - 0x60);
    return c;
}

QList<qsizetype> readingOrder(const RecordList<Card> &cards)
{
    QList<qsizetype> order(cards.size());
    std::iota(order.begin(), order.end(), qsizetype(0));
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        const Card &ca = *cards.at(a);
        const Card &cb = *cards.at(b);
        if (ca.y != cb.y)
            return ca.y < cb.y;
        return ca.x < cb.x;
    });
    return order;
}

// The folded text of every card of one version of a plot, laid end to end in reading order so
// that one keystroke's search is one scan of one string.
struct PlotIndex
{
    RecordList<Card> cards; // the version indexed; holds the cards the lookups below point at
    RecordList<Tag> tags;
    QList<QString> ids;           // in reading order
    std::vector<qsizetype> start; // where each card's text begins; one more at the end
    QString text;
    QHash<const Card *, qsizetype> place; // a card's place in reading order
    std::vector<QString> tagNames;        // folded, by place in the tag list
    std::vector<qsizetype> tagStart;      // where each card's tag places begin; one more
    std::vector<qsizetype> tagPlaces;

    QStringView cardText(qsizetype i) const
    {
        return QStringView(text).mid(start[size_t(i)], start[size_t(i) + 1] - start[size_t(i)]);
    }
};
using PlotIndexRef = std::shared_ptr<const PlotIndex>;

void appendCardText(QString &out, const Card &card)
{
    out += foldForSearch(card.title);
    out += QChar(FIELD_END);
    out += foldForSearch(card.body);
    out += QChar(FIELD_END);
    out += foldForSearch(card.eventNo);
    out += QChar(FIELD_END);
}

// Cards unchanged since an earlier index keep their folded text: records are immutable, so the
// same object has the same text.
PlotIndexRef buildIndex(const PlotDocument &doc, const std::vector<PlotIndexRef> &earlier)
{
    auto index = std::make_shared<PlotIndex>();
    index->cards = doc.cards;
    index->tags = doc.tags;
    const QList<qsizetype> order = readingOrder(doc.cards);
    const qsizetype n = order.size();
    index->ids.reserve(n);
    index->start.reserve(size_t(n) + 1);
    index->place.reserve(n);
    index->tagStart.reserve(size_t(n) + 1);
    for (qsizetype i = 0; i < n; ++i) {
        const CardRef &card = doc.cards.at(order.at(i));
        index->ids.append(card->id);
        index->start.push_back(index->text.size());
        index->place.insert(card.get(), i);
        bool reused = false;
        for (const PlotIndexRef &old : earlier) {
            const auto it = old->place.constFind(card.get());
            if (it != old->place.cend()) {
                index->text += old->cardText(*it);
                reused = true;
                break;
            }
        }
        if (!reused)
            appendCardText(index->text, *card);
        index->tagStart.push_back(qsizetype(index->tagPlaces.size()));
        for (const QString &tagId : card->tagIds) {
            const qsizetype t = doc.tags.indexOf(tagId);
            if (t >= 0)
                index->tagPlaces.push_back(t);
        }
    }
    index->start.push_back(index->text.size());
    index->tagStart.push_back(qsizetype(index->tagPlaces.size()));
    index->tagNames.reserve(size_t(doc.tags.size()));
    for (const TagRef &tag : doc.tags)
        index->tagNames.push_back(foldForSearch(tag->name));
    return index;
}

// The indexes of the last few plots searched (one per open tab, typically), newest first.
class IndexCache
{
public:
    PlotIndexRef indexFor(const PlotDocument &doc)
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_indexes.begin(); it != m_indexes.end(); ++it) {
            if ((*it)->cards.isSameAs(doc.cards) && (*it)->tags.isSameAs(doc.tags)) {
                PlotIndexRef found = *it;
                m_indexes.erase(it);
                m_indexes.insert(m_indexes.begin(), found);
                return found;
            }
        }
        PlotIndexRef built = buildIndex(doc, m_indexes);
        m_indexes.insert(m_indexes.begin(), built);
        if (m_indexes.size() > KEPT)
            m_indexes.pop_back();
        return built;
    }

private:
    static constexpr size_t KEPT = 4;
    std::mutex m_mutex;
    std::vector<PlotIndexRef> m_indexes;
};

IndexCache &indexCache()
{
    static IndexCache cache;
    return cache;
}

} // namespace

QString foldForSearch(QStringView text)
{
    const QString folded = text.toString().normalized(QString::NormalizationForm_KC).toCaseFolded();
    QString out(folded.size(), Qt::Uninitialized);
    QChar *dst = out.data();
    bool inSpace = false;
    for (const QChar c : folded) {
        if (c.isSpace()) {
            if (!inSpace)
                *dst++ = u' ';
            inSpace = true;
            continue;
        }
        inSpace = false;
        *dst++ = QChar(kanaFolded(c.unicode()));
    }
    out.truncate(dst - out.constData());
    return out;
}

QString foldQuery(QStringView query)
{
    return foldForSearch(query).trimmed();
}

bool cardMatches(const PlotDocument &doc, const Card &card, QStringView foldedQuery)
{
    if (foldedQuery.isEmpty())
        return false;
    if (foldForSearch(card.title).contains(foldedQuery)
        || foldForSearch(card.body).contains(foldedQuery)
        || foldForSearch(card.eventNo).contains(foldedQuery))
        return true;
    return std::any_of(card.tagIds.cbegin(), card.tagIds.cend(), [&](const QString &tagId) {
        const TagRef tag = doc.tags.find(tagId);
        return tag && foldForSearch(tag->name).contains(foldedQuery);
    });
}

QList<QString> findCards(const PlotDocument &doc, QStringView query)
{
    const QString q = foldQuery(query);
    if (q.isEmpty() || q.contains(QChar(FIELD_END)) || doc.cards.isEmpty())
        return {};
    const PlotIndexRef index = indexCache().indexFor(doc);
    const qsizetype n = index->ids.size();
    std::vector<char> hit(size_t(n), 0);

    const QStringView text(index->text);
    qsizetype from = 0;
    while (from < text.size()) {
        const qsizetype at = text.indexOf(q, from);
        if (at < 0)
            break;
        const auto next = std::upper_bound(index->start.begin(), index->start.end(), at);
        const auto card = size_t(next - index->start.begin() - 1);
        hit[card] = 1;
        from = *next; // the rest of this card cannot add anything
    }

    std::vector<char> tagHit(index->tagNames.size(), 0);
    bool anyTag = false;
    for (size_t t = 0; t < index->tagNames.size(); ++t) {
        if (index->tagNames[t].contains(q)) {
            tagHit[t] = 1;
            anyTag = true;
        }
    }
    if (anyTag) {
        for (size_t i = 0; i < size_t(n); ++i) {
            for (qsizetype k = index->tagStart[i]; !hit[i] && k < index->tagStart[i + 1]; ++k)
                hit[i] = tagHit[size_t(index->tagPlaces[size_t(k)])];
        }
    }

    QList<QString> ids;
    for (size_t i = 0; i < size_t(n); ++i) {
        if (hit[i])
            ids.append(index->ids.at(qsizetype(i)));
    }
    return ids;
}

QList<QString> cardsInReadingOrder(const PlotDocument &doc)
{
    QList<QString> ids;
    ids.reserve(doc.cards.size());
    for (const qsizetype i : readingOrder(doc.cards))
        ids.append(doc.cards.at(i)->id);
    return ids;
}

} // namespace Kasumiba
