#pragma once

#include "app/model/plot.h"
#include "app/store/workspacestore.h"
#include "tests/support/manualtime.h"

#include <QTest>

#include <memory>

namespace Kasumiba::Test {

// A store on virtual time that counts notifications and session writes. It starts restored,
// as after start-up, unless asked otherwise.
struct StoreFixture
{
    explicit StoreFixture(bool restored = true)
    {
        store.setSessionWriter([this] { ++sessionWrites; });
        if (restored)
            store.set([](WorkspaceState &state) { state.restored = true; }, SessionSave::Skip);
        subscription = store.subscribe([this] { ++notifications; });
    }

    TabRef tab() const { return store.active(); }
    DocRef doc() const { return store.active()->doc; }
    const WorkspaceState &state() const { return *store.getState(); }
    qsizetype pastSize() const { return tab()->past.size(); }

    // Puts a document into the active tab as its clean, history-free state.
    void load(const DocRef &doc)
    {
        store.patchTab(
            tab()->key,
            [&](Tab &t) {
                t.doc = doc;
                t.savedDoc = doc;
                t.past.clear();
                t.future.clear();
            },
            SessionSave::Skip);
    }

    // Opens a second tab with this document, clean, and leaves the first active.
    QString addTab(const DocRef &doc)
    {
        const TabRef tab = makeTab(doc, std::nullopt, doc);
        store.set([&](WorkspaceState &state) { state.tabs.append(tab); }, SessionSave::Skip);
        return tab->key;
    }

    void activate(const QString &key)
    {
        store.set([&](WorkspaceState &state) { state.activeKey = key; }, SessionSave::Skip);
    }

    ManualTime time;
    WorkspaceStore store{time, time};
    int notifications = 0;
    int sessionWrites = 0;
    Subscription subscription;
};

// A plot read from the JSON text of its cards, lanes, connections and tags.
inline DocRef plotFrom(const char *cards, const char *connections = "[]", const char *lanes = "[]",
                       const char *tags = "[]", const char *extra = "")
{
    const QString text = QString::fromUtf8(R"({"format":"kasumiba-plot","title":"t","cards":)")
                         + QString::fromUtf8(cards) + QString::fromUtf8(R"(,"connections":)")
                         + QString::fromUtf8(connections) + QString::fromUtf8(R"(,"lanes":)")
                         + QString::fromUtf8(lanes) + QString::fromUtf8(R"(,"tags":)")
                         + QString::fromUtf8(tags) + QString::fromUtf8(extra)
                         + QString::fromUtf8("}");
    const PlotResult result = parsePlot(text);
    if (!result.ok())
        qFatal("fixture plot does not read: %s", qPrintable(result.errorMessage()));
    return result.doc;
}

} // namespace Kasumiba::Test
