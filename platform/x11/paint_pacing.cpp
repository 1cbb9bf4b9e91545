// Paint pacing. Where a window's paint comes back to the loop much sooner than the monitor
// refreshes (the present did not wait for the retrace: software GL, some remote displays),
// the window's paint requests are held to the monitor's refresh rate, on absolute deadlines
// so that the rate does not drift. Where presents wait for the retrace, or a frame takes a
// refresh period or longer anyway, paint requests flow as before. Only WM_PAINT waits: the
// loop retrieves every other message at once while a paint is held.
#include "platform/x11/x11_internal.h"

#include <time.h>

namespace x11 {

namespace {

constexpr double fallbackRefreshRate = 60.0;   // when RandR cannot tell
// Paints that come back within this share of a refresh period did not wait for the retrace.
constexpr double paceBelowShare = 0.8;
// Pacing ends when paints take nearly a whole period by themselves (heavier frames).
constexpr double stopPacingAboveShare = 0.95;
// How far behind its deadlines a paced window may fall and still catch up.
constexpr uint64_t maxCatchUpPeriods = 2;

uint64_t refreshPeriod(WindowRecord& record)
{
    PaintPacing& pacing = record.pacing;
    if (pacing.period)
        return pacing.period;
    // Asked again only after a window or a monitor moved: never once per frame.
    int x = 0, y = 0;
    Window child = 0;
    beginErrorTrap();
    XTranslateCoordinates(display(), record.id, rootWindow(), 0, 0, &x, &y, &child);
    endErrorTrap();
    double rate = monitorRefreshRate(x, y, record.width, record.height);
    if (rate < 1.0 || rate > 1000.0)
        rate = fallbackRefreshRate;
    pacing.period = static_cast<uint64_t>(1e6 / rate + 0.5);
    return pacing.period;
}

uint64_t averageCost(const PaintPacing& pacing)
{
    uint64_t sum = 0;
    for (uint64_t cost : pacing.costs)
        sum += cost;
    return sum / PaintPacing::window;
}

void recordCost(WindowRecord& record, uint64_t cost)
{
    PaintPacing& pacing = record.pacing;
    pacing.costs[pacing.nextSlot] = cost;
    pacing.nextSlot = (pacing.nextSlot + 1) % PaintPacing::window;
    if (pacing.measured < PaintPacing::window)
        ++pacing.measured;
    if (pacing.measured < PaintPacing::window)
        return;
    double period = static_cast<double>(refreshPeriod(record));
    double average = static_cast<double>(averageCost(pacing));
    if (!pacing.paced && average < paceBelowShare * period) {
        pacing.paced = true;
        pacing.dueAt = 0;
    } else if (pacing.paced && average > stopPacingAboveShare * period) {
        pacing.paced = false;
    }
}

} // namespace

uint64_t monotonicMicroseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
}

bool paintHeld(WindowRecord& record, uint64_t now)
{
    const PaintPacing& pacing = record.pacing;
    return pacing.paced && pacing.dueAt != 0 && now < pacing.dueAt;
}

void notePaintDelivered(WindowRecord& record, uint64_t now)
{
    PaintPacing& pacing = record.pacing;
    pacing.deliveredAt = now;
    pacing.outstanding = true;
    if (!pacing.paced)
        return;
    uint64_t period = refreshPeriod(record);
    // The next deadline follows the last one, so a paint released late (a busy machine
    // woke us late) does not push every later one back: the next one goes out at once and
    // the rate is kept. After more than a few missed periods (a slow frame, a hidden
    // window) the deadlines start again from now instead of catching up in a burst.
    if (pacing.dueAt == 0 || now >= pacing.dueAt + maxCatchUpPeriods * period)
        pacing.dueAt = now + period;
    else
        pacing.dueAt += period;
}

void notePaintsReturned(uint64_t now)
{
    forEachOwnWindow([](HWND window, void* context) {
        WindowRecord* record = findRecord(windowOf(window));
        if (!record || !record->pacing.outstanding)
            return;
        record->pacing.outstanding = false;
        uint64_t at = *static_cast<uint64_t*>(context);
        recordCost(*record, at - record->pacing.deliveredAt);
    }, &now);
}

int64_t microsecondsToNextPaint(uint64_t now)
{
    struct Search { uint64_t now; int64_t best; } search{now, -1};
    forEachOwnWindow([](HWND window, void* context) {
        auto* s = static_cast<Search*>(context);
        WindowRecord* record = findRecord(windowOf(window));
        if (!record || !record->invalid || !record->viewable || !paintHeld(*record, s->now))
            return;
        int64_t wait = static_cast<int64_t>(record->pacing.dueAt - s->now);
        if (s->best < 0 || wait < s->best)
            s->best = wait;
    }, &search);
    return search.best;
}

void forgetRefreshPeriods()
{
    forEachOwnWindow([](HWND window, void*) {
        if (WindowRecord* record = findRecord(windowOf(window)))
            record->pacing.period = 0;
    }, nullptr);
}

} // namespace x11
