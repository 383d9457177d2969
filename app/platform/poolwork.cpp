#include "app/platform/poolwork.h"

#include <QMutex>

#include <vector>

namespace Kasumiba {

namespace {

QMutex g_poolsLock;
std::vector<QThreadPool *> g_pools;

std::vector<QThreadPool *> allPools()
{
    const QMutexLocker lock(&g_poolsLock);
    std::vector<QThreadPool *> pools = g_pools;
    pools.push_back(QThreadPool::globalInstance());
    return pools;
}

} // namespace

void addWorkerPool(QThreadPool *pool)
{
    const QMutexLocker lock(&g_poolsLock);
    g_pools.push_back(pool);
}

void waitForWorkerPools()
{
    const std::vector<QThreadPool *> pools = allPools();
    // A job of one pool may start one on another: again until every pool is idle at once.
    do {
        for (QThreadPool *pool : pools)
            pool->waitForDone();
    } while (workerPoolsBusy());
}

bool workerPoolsBusy()
{
    for (QThreadPool *pool : allPools()) {
        if (pool->activeThreadCount() > 0)
            return true;
    }
    return false;
}

} // namespace Kasumiba
