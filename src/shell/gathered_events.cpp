/*
 * Paces events per name. Producers call want() from any thread, and the main loop pumps each name,
 * sending a gathered payload only when the previous send for that name has been handled and kGap
 * has passed since it. State sits behind a shared_ptr, so posted pumps, timers and handled
 * callbacks keep it alive past the GatheredEvents object. One mutex guards the per-name entries,
 * and take and send run with it released.
 */
#include "shell/gathered_events.h"

#include <glib.h>

#include <chrono>
#include <vector>

namespace orvex {
namespace {

using Clock = std::chrono::steady_clock;
// Example: after a send at t=0, a pump at t=30 ms arms a timer for the remaining 70 ms.
constexpr auto kGap = std::chrono::milliseconds(100);

struct Entry {
    GatheredEvents::Take take;
    bool waiting = false;   // something was added since the last take
    // Keeps want() from posting a second pump while one is already on its way.
    bool arranged = false;  // a pump is posted, timed or follows the page's answer
    int in_flight = 0;      // sent, not yet handled by the page
    Clock::time_point last_sent{};
    guint timer = 0;
};

}  // namespace

struct GatheredEvents::State : std::enable_shared_from_this<State> {
    MainQueue& queue;
    Send send;
    std::mutex mutex;
    std::map<std::string, Entry> entries;

    State(MainQueue& q, Send s) : queue(q), send(std::move(s)) {}

    // Main loop: sends what waits for `event` when the pace allows, or arranges
    // to look again when it will.
    void pump(const std::string& event) {
        std::unique_lock lock(mutex);
        Entry& entry = entries[event];
        // Nothing waits, so arranged is cleared and the next want() posts a fresh pump.
        if (!entry.waiting) {
            entry.arranged = false;
            return;
        }
        // An unhandled send will pump again through handled(), and an armed timer through
        // on_timer, so arranged stays true.
        if (entry.in_flight > 0 || entry.timer) return;
        const auto now = Clock::now();
        if (now < entry.last_sent + kGap) {
            // Rounded up so that the timer does not fire a fraction early, find the gap still open
            // and arm yet another timer.
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(entry.last_sent + kGap - now);
            entry.timer = g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(wait.count()), on_timer,
                                             new Timed{shared_from_this(), event}, forget_timed);
            return;
        }
        send_now(event, entry, lock);
    }

    void send_now(const std::string& event, Entry& entry, std::unique_lock<std::mutex>& lock) {
        // Cleared before take runs, so that a want() arriving during take sets it again and is not
        // lost.
        entry.waiting = false;
        const Take take = entry.take;
        lock.unlock();
        // An entry without a take behaves like one whose take returns an empty payload.
        std::string payload = take ? take() : std::string();
        lock.lock();
        if (payload.empty()) {
            // A line added meanwhile was taken with the others: nothing is left.
            if (!entry.waiting) entry.arranged = false;
            else post_pump(event);
            return;
        }
        ++entry.in_flight;
        entry.last_sent = Clock::now();
        lock.unlock();
        // The mutex is released around send, so that send, or a handled callback that it runs at
        // once, can take it again.
        send(event, payload, [self = shared_from_this(), event] { self->handled(event); });
        // The caller's unique_lock expects to own the mutex again when it unwinds.
        lock.lock();
    }

    void handled(const std::string& event) {
        {
            std::lock_guard lock(mutex);
            --entries[event].in_flight;
        }
        pump(event);
    }

    void post_pump(const std::string& event) {
        queue.post([self = shared_from_this(), event] { self->pump(event); });
    }

    struct Timed {
        std::shared_ptr<State> state;
        std::string event;
    };

    static gboolean on_timer(gpointer data) {
        auto* timed = static_cast<Timed*>(data);
        {
            std::lock_guard lock(timed->state->mutex);
            // Cleared before pump, otherwise pump would see its own finished timer and return.
            timed->state->entries[timed->event].timer = 0;
        }
        timed->state->pump(timed->event);
        // A one-shot timer; forget_timed then deletes the Timed and its reference to State.
        return G_SOURCE_REMOVE;
    }

    static void forget_timed(gpointer data) { delete static_cast<Timed*>(data); }
};

GatheredEvents::GatheredEvents(MainQueue& queue, Send send)
    : state_(std::make_shared<State>(queue, std::move(send))) {}

// Only the timers are removed; posted pumps and handled callbacks still hold State and may run
// later.
GatheredEvents::~GatheredEvents() {
    std::vector<guint> timers;
    {
        std::lock_guard lock(state_->mutex);
        for (auto& [event, entry] : state_->entries) {
            if (entry.timer) timers.push_back(entry.timer);
            entry.timer = 0;
        }
    }
    // Removed outside the lock; each removal destroys its Timed through forget_timed.
    for (const guint timer : timers) g_source_remove(timer);
}

void GatheredEvents::want(const std::string& event, Take take) {
    {
        std::lock_guard lock(state_->mutex);
        Entry& entry = state_->entries[event];
        entry.take = std::move(take);
        entry.waiting = true;
        if (entry.arranged) return;
        entry.arranged = true;
    }
    state_->post_pump(event);
}

void GatheredEvents::send_waiting() {
    std::vector<std::string> waiting;
    {
        std::lock_guard lock(state_->mutex);
        for (const auto& [event, entry] : state_->entries)
            if (entry.waiting) waiting.push_back(event);
    }
    for (const auto& event : waiting) {
        std::unique_lock lock(state_->mutex);
        Entry& entry = state_->entries[event];
        // Rechecked under the lock, since a pump may have sent it after the list was made;
        // in_flight and the gap are ignored here.
        if (entry.waiting) state_->send_now(event, entry, lock);
    }
}

}  // namespace orvex
