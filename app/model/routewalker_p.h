#pragma once

#include "app/model/route.h"

#include <memory>

namespace Kasumiba {

// Walks routes of one plot, looking up the connections leaving each card in one table built
// once for every walk.
class RouteWalker
{
public:
    explicit RouteWalker(const PlotDocument &doc);
    ~RouteWalker();

    RouteOutline walk(QStringView startId);

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace Kasumiba
