/*
 * Works out a table's copying time and rate from its two time marks; once it has ended, a later
 * nowMs no longer changes either.
 */
#include "engine/session/RunTableStatus.h"

#include <algorithm>

namespace palvorenth {

qint64 RunTableStatus::elapsedMs(qint64 nowMs) const {
    if (startedMs < 0)
        return 0;
    return std::max<qint64>(0, (endedMs >= 0 ? endedMs : nowMs) - startedMs);
}

double RunTableStatus::rowsPerSecond(qint64 nowMs) const {
    const qint64 elapsed = elapsedMs(nowMs);
    if (elapsed < 1000)
        return 0;
    return static_cast<double>(rowsCopied) * 1000.0 / static_cast<double>(elapsed);
}

} // namespace palvorenth
