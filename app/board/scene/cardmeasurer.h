#pragma once

#include "app/model/records.h"
#include "app/platform/lifetime.h"
#include "app/render/cardlayout.h"

#include <QObject>

class QThreadPool;

#include <functional>
#include <memory>
#include <vector>

namespace Kasumiba {

// The few threads that measure cards, which keep their fonts.
QThreadPool &measurePool();

// Lays out cards on the measuring threads and hands back the heights of all of them at once,
// on the interface thread. A new run cancels the one it
// replaces: a cancelled run stops measuring, and its answer is never given, even when it was
// already on its way.
class CardMeasurer : public QObject
{
    Q_OBJECT

public:
    // What a run measured: the heights of its cards, in its cards' order (0: not measured).
    struct Measured
    {
        CardDetail lod = CardDetail::Full;
        TagMapRef tags;
        std::vector<CardRef> cards;
        std::vector<double> heights;
    };
    using Done = std::function<void(Measured)>;

    explicit CardMeasurer(QObject *parent = nullptr);
    ~CardMeasurer() override;

    // Starts measuring these cards in this mode, cancelling the run under way; `done` is called
    // once, when every card is measured, unless the run is cancelled or the measurer goes first.
    void measure(std::vector<CardRef> cards, TagMapRef tags, CardDetail lod, Done done);
    void cancel();
    bool isMeasuring() const { return bool(m_run); }

private:
    struct Run;
    void finished(const std::shared_ptr<Run> &run);

    std::shared_ptr<Run> m_run;
    Lifetime m_lifetime;
};

} // namespace Kasumiba
