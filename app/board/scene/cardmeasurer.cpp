#include "app/board/scene/cardmeasurer.h"

#include "app/platform/poolwork.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>

namespace Kasumiba {

namespace {

constexpr size_t CHUNK = 256;
// Every thread that lays out text loads the font faces for itself: a few threads that never
// end keep theirs, where every thread of the shared pool would load its own.
constexpr int MEASURE_THREADS = 2;

} // namespace

QThreadPool &measurePool()
{
    static QThreadPool pool;
    static const bool made = [] {
        pool.setMaxThreadCount(std::min(MEASURE_THREADS, std::max(1, QThread::idealThreadCount())));
        pool.setExpiryTimeout(-1);
        addWorkerPool(&pool);
        return true;
    }();
    Q_UNUSED(made);
    return pool;
}

struct CardMeasurer::Run
{
    Measured measured;
    Done done;
    std::atomic<size_t> left{0};
    std::atomic<bool> cancelled{false};
};

CardMeasurer::CardMeasurer(QObject *parent)
    : QObject(parent)
{}

CardMeasurer::~CardMeasurer()
{
    m_lifetime.end();
    cancel();
}

void CardMeasurer::cancel()
{
    if (const std::shared_ptr<Run> run = std::exchange(m_run, nullptr))
        run->cancelled = true;
}

void CardMeasurer::measure(std::vector<CardRef> cards, TagMapRef tags, CardDetail lod, Done done)
{
    cancel();
    auto run = std::make_shared<Run>();
    run->measured.lod = lod;
    run->measured.tags = tags ? std::move(tags) : std::make_shared<const TagMap>();
    run->measured.cards = std::move(cards);
    run->measured.heights.assign(run->measured.cards.size(), 0);
    run->done = std::move(done);
    m_run = run;
    // The fonts are made here first: their first use reads the screen.
    (void)cardTitleFont(lod);
    const size_t count = run->measured.cards.size();
    const size_t chunks = std::max<size_t>(1, (count + CHUNK - 1) / CHUNK);
    run->left = chunks;
    for (size_t c = 0; c < chunks; ++c) {
        runOnPool(
            measurePool(), m_lifetime.watch(),
            [run, c] {
                Measured &m = run->measured;
                const size_t end = std::min(m.cards.size(), (c + 1) * CHUNK);
                for (size_t i = c * CHUNK; i < end; ++i) {
                    if (run->cancelled)
                        break;
                    // Only the height comes back: a layout's text belongs to the thread that
                    // made it.
                    m.heights[i] = layoutCard(*m.cards[i], *m.tags, m.lod).height;
                }
                // The last chunk to end hands the run back.
                return --run->left == 0 && !run->cancelled;
            },
            [this, run](bool last) {
                if (last)
                    finished(run);
            });
    }
}

void CardMeasurer::finished(const std::shared_ptr<Run> &run)
{
    // Replaced or cancelled since: its answer is of no use.
    if (run != m_run || run->cancelled)
        return;
    m_run.reset();
    const Done done = std::move(run->done);
    done(std::move(run->measured));
}

} // namespace Kasumiba
