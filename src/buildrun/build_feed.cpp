/*
 * Holds a build's events in one ordered list until take() delivers them, merging them as they
 * arrive so that what waits stays bounded. The maps and optionals beside the list point at waiting
 * items, so a newer event can find and erase the one it outdates. append() and erase() keep the
 * list and these pointers in step. panel_open_, compile_listed_ and running_ model the page after
 * it has handled everything waiting, and they decide which file events it would ignore. The public
 * methods lock mutex_, and the private ones run under that lock.
 */
#include "buildrun/build_feed.h"

#include "buildrun/line_cut.h"
#include "common/quoted_text.h"

#include <iterator>

namespace orvex {
namespace {

// Empty lines count too, so that the number of lines waiting is bounded as well.
size_t cost(const std::string& line) { return line.size() + 1; }

// Whether the page may skip the older of two marks of one step that nothing of
// that step comes between. The end of the step "compile" closes the file panel,
// which its start does not undo.
bool outdated_by(const std::string& step, const std::string& older, const std::string& newer) {
    // False only for "compile" when an end mark is followed by a start: done then start must both
    // reach the page, while start then done, or any two marks of another step, leave just the
    // newer.
    return step != "compile" || older == "start" || newer != "start";
}

}  // namespace

// A key already held keeps its place. Past files_running_kept the oldest key is forgotten, so a
// later done for it is counted unseen.
void BuildFeed::RunningFiles::add(const std::string& key) {
    if (index_.contains(key)) return;
    order_.push_back(key);
    index_[key] = std::prev(order_.end());
    if (order_.size() > files_running_kept) {
        index_.erase(order_.front());
        order_.pop_front();
    }
}

bool BuildFeed::RunningFiles::remove(const std::string& key) {
    const auto found = index_.find(key);
    if (found == index_.end()) return false;
    order_.erase(found->second);
    index_.erase(found);
    return true;
}

void BuildFeed::RunningFiles::clear() {
    order_.clear();
    index_.clear();
}

void BuildFeed::add_log(std::string_view line) {
    std::string shown = cut_line(line, log_line_limit);
    std::lock_guard lock(mutex_);
    log_bytes_ += cost(shown);
    // Consecutive log lines share one entry; after any other item a new entry opens, so the order
    // with other events stays.
    if (items_.empty() || items_.back().kind != Item::log) append(Item{Item::log});
    items_.back().lines.push_back(std::move(shown));
    trim_log();
}

// Event names other than these five are dropped.
void BuildFeed::add(const BuildEvent& event) {
    std::lock_guard lock(mutex_);
    if (event.name == "build-steps") {
        add_steps(event);
    } else if (event.name == "build-step") {
        add_step_event(Item{Item::mark, event.subject, event.state, event.payload});
    } else if (event.name == "build-progress") {
        add_step_event(Item{Item::progress, event.subject, {}, event.payload});
    } else if (event.name == "build-file") {
        add_file(event);
    } else if (event.name == "build-done") {
        append(Item{Item::end, {}, {}, event.payload});
        start_afresh();
    }
}

void BuildFeed::restart() {
    std::lock_guard lock(mutex_);
    start_afresh();
}

void BuildFeed::add_steps(const BuildEvent& event) {
    // The page keeps its steps unless it gets a list.
    if (!event.step_list) return;
    // A new list replaces the old with all its states and progress; only the end
    // of "compile" has done more, closing the file panel.
    std::optional<Spot> closing;
    // The loop keeps the last matching spot, so the newest waiting end mark is the one spared.
    if (const auto compile = step_items_.find("compile"); compile != step_items_.end()) {
        for (const Spot spot : compile->second)
            if (spot->kind == Item::mark && spot->state != "start") closing = spot;
    }
    // Spots are gathered first because erase() edits step_items_ and would break this iteration.
    std::vector<Spot> replaced;
    for (const auto& [step, spots] : step_items_)
        for (const Spot spot : spots)
            if (spot != closing) replaced.push_back(spot);
    if (steps_) replaced.push_back(*steps_);
    for (const Spot spot : replaced) erase(spot);
    compile_listed_ = event.lists_compile;
    append(Item{Item::steps, {}, {}, event.payload});
}

void BuildFeed::add_step_event(Item item) {
    const std::string step = item.subject;
    auto known = step_items_.find(step);
    // A new step is dropped once steps_waiting steps already wait; events of steps already waiting
    // still merge.
    if (known == step_items_.end() && step_items_.size() >= steps_waiting) return;
    // Each progress replaces the one waiting for its step, so at most one waits and breaking after
    // the first is enough.
    if (item.kind == Item::progress && known != step_items_.end()) {
        for (const Spot spot : known->second) {
            if (spot->kind != Item::progress) continue;
            erase(spot);
            break;
        }
    }
    // The end closes the panel only when the last step list named compile. The page's compiling
    // files go with the panel, so running_ empties too.
    if (item.kind == Item::mark && step == "compile" && item.state != "start" && compile_listed_) {
        // The page closes the file panel here: what it showed goes with it.
        drop_files();
        panel_open_ = false;
        running_.clear();
    }
    append(std::move(item));
    collapse_marks(step);
}

void BuildFeed::collapse_marks(const std::string& step) {
    // Rescans after each erase because the step's vector changed. For example, marks start,
    // running, done collapse to done over two erasing passes.
    for (bool collapsed = true; collapsed;) {
        collapsed = false;
        const auto known = step_items_.find(step);
        if (known == step_items_.end()) return;
        const auto& spots = known->second;
        for (size_t i = 0; i + 1 < spots.size(); ++i) {
            const Spot older = spots[i];
            const Spot newer = spots[i + 1];
            // Only marks next to each other in the step's list merge; a progress between them
            // keeps both.
            if (older->kind != Item::mark || newer->kind != Item::mark) continue;
            if (!outdated_by(step, older->state, newer->state)) continue;
            erase(older);
            collapsed = true;
            break;
        }
    }
}

void BuildFeed::add_file(const BuildEvent& event) {
    const std::string& kind = event.state;
    const std::string& key = event.subject;
    if (kind == "count") {
        // A count starts the panel afresh: nothing before it shows.
        drop_files();
        running_.clear();
        panel_open_ = true;
        append(Item{Item::count, {}, {}, event.payload});
        return;
    }
    // Without a panel the page ignores the files.
    if (!panel_open_) return;
    if (kind == "wait") {
        // Only the newest wait is kept.
        if (wait_) erase(*wait_);
        append(Item{Item::wait, {}, {}, event.payload});
    } else if (kind == "start") {
        // A restarted key loses its earlier start, so it is named once, at its newest place.
        if (const auto named = starts_.find(key); named != starts_.end()) erase(named->second);
        append(Item{Item::start, key, {}, event.payload});
        // Past files_named, the oldest named start, which is the first in files_, is erased; a
        // ninth start drops the first.
        if (starts_.size() > files_named) {
            for (const Spot spot : files_) {
                if (spot->kind != Item::start) continue;
                erase(spot);
                break;
            }
        }
    } else if (kind == "done") {
        // A file the page was not named is only counted; one it holds goes by its key.
        if (const auto named = starts_.find(key); named != starts_.end()) erase(named->second);
        // running_ learns a key only when take() delivers its start, so a file started and done
        // within one delivery is counted unseen.
        if (running_.remove(key)) append(Item{Item::done, key, {}, event.payload});
        else count_unseen_done();
    }
}

void BuildFeed::count_unseen_done() {
    // All unseen finishes since the last delivery add up in one item; after take() a new one
    // opens.
    if (unseen_) {
        ++(*unseen_)->finished;
        return;
    }
    Item item{Item::unseen_done};
    item.finished = 1;
    append(std::move(item));
}

void BuildFeed::drop_files() {
    // Copied because erase() removes each spot from files_ while it is walked.
    const std::vector<Spot> files = files_;
    for (const Spot spot : files) erase(spot);
}

void BuildFeed::trim_log() {
    // log_bytes_ counts only log lines, so while it is over the bound a log entry exists and the
    // scan for one ends.
    while (log_bytes_ > max_log_waiting) {
        Spot first = items_.begin();
        while (first->kind != Item::log) ++first;
        log_bytes_ -= cost(first->lines.front());
        first->lines.pop_front();
        ++first->skipped;
        if (!first->lines.empty()) continue;
        // Emptied: the next log entry tells of the lines left out.
        Spot next = std::next(first);
        while (next != items_.end() && next->kind != Item::log) ++next;
        // With no later log entry, the emptied one stays to carry its skipped count.
        if (next == items_.end()) return;
        // An emptied entry that skipped 3 passes them on, and the next entry then reports those 3
        // plus its own.
        next->skipped += first->skipped;
        erase(first);
    }
}

BuildFeed::Spot BuildFeed::append(Item item) {
    // The switch records where the item stands; a newer wait, unseen count or step list simply
    // takes over the pointer.
    const Spot spot = items_.insert(items_.end(), std::move(item));
    switch (spot->kind) {
        case Item::mark:
        case Item::progress: step_items_[spot->subject].push_back(spot); break;
        case Item::start: starts_[spot->subject] = spot; break;
        case Item::wait: wait_ = spot; break;
        case Item::unseen_done: unseen_ = spot; break;
        case Item::steps: steps_ = spot; break;
        default: break;
    }
    if (spot->is_file()) files_.push_back(spot);
    return spot;
}

void BuildFeed::erase(Spot spot) {
    auto without = [spot](std::vector<Spot>& spots) { std::erase(spots, spot); };
    if (spot->kind == Item::mark || spot->kind == Item::progress) {
        if (const auto step = step_items_.find(spot->subject); step != step_items_.end()) {
            without(step->second);
            if (step->second.empty()) step_items_.erase(step);
        }
    }
    if (spot->is_file()) without(files_);
    // A done shares its start's key, so the start's record goes only when it points at this very
    // spot.
    if (const auto start = starts_.find(spot->subject); start != starts_.end() && start->second == spot)
        starts_.erase(start);
    if (steps_ == spot) steps_.reset();
    if (wait_ == spot) wait_.reset();
    if (unseen_ == spot) unseen_.reset();
    for (const auto& line : spot->lines) log_bytes_ -= cost(line);

    // Log lines that now meet become one entry again.
    const bool first = spot == items_.begin();
    // Neighbours are taken before the erase invalidates spot. log, mark, log with the mark erased
    // becomes one entry holding both entries' lines and skipped counts.
    const Spot before = first ? items_.end() : std::prev(spot);
    const Spot after = items_.erase(spot);
    if (first || after == items_.end() || before->kind != Item::log || after->kind != Item::log) return;
    before->lines.insert(before->lines.end(), std::make_move_iterator(after->lines.begin()),
                         std::make_move_iterator(after->lines.end()));
    before->skipped += after->skipped;
    items_.erase(after);
}

void BuildFeed::forget_waiting() {
    // Only the pointers go; the items stay for the next take().
    step_items_.clear();
    steps_.reset();
    files_.clear();
    starts_.clear();
    wait_.reset();
    unseen_.reset();
}

void BuildFeed::start_afresh() {
    // What waits from before stays as it is; nothing new merges into it.
    forget_waiting();
    panel_open_ = false;
    compile_listed_ = false;
    running_.clear();
}

std::string BuildFeed::take() {
    std::lock_guard lock(mutex_);
    // Nothing waiting gives an empty string, not "[]".
    if (items_.empty()) return {};
    std::string json = "[";
    // The payload is already JSON, so it goes in unquoted.
    auto entry = [&json](std::string_view event, std::string_view payload) {
        if (json.size() > 1) json += ',';
        json += "[\"";
        json += event;
        json += "\",";
        json += payload;
        json += ']';
    };
    for (const Item& item : items_) {
        switch (item.kind) {
            case Item::log: {
                std::string lines = "[";
                if (item.skipped) append_quoted(lines, skipped_lines_text(item.skipped), QuoteStyle::json);
                for (const auto& line : item.lines) {
                    if (lines.size() > 1) lines += ',';
                    append_quoted(lines, line, QuoteStyle::json);
                }
                entry("build-log", lines + "]");
                break;
            }
            case Item::steps: entry("build-steps", item.payload); break;
            case Item::mark: entry("build-step", item.payload); break;
            case Item::progress: entry("build-progress", item.payload); break;
            case Item::unseen_done:
                // Unseen finishes go out as one done with an empty key and n set to their number.
                entry("build-file", R"({"kind":"done","key":"","seconds":0,"name":"","n":)" +
                                        std::to_string(item.finished) + "}");
                break;
            // Once its start is delivered the page holds the file as compiling, so its later done
            // is named.
            case Item::start: running_.add(item.subject); [[fallthrough]];
            case Item::count:
            case Item::wait:
            case Item::done: entry("build-file", item.payload); break;
            case Item::end: entry("build-done", item.payload); break;
        }
    }
    json += ']';
    // Items, the log byte count and the pointers reset, while the page model stays.
    items_.clear();
    log_bytes_ = 0;
    forget_waiting();
    return json;
}

std::string skipped_lines_text(size_t count) {
    // A count of 1 gives "… 1 line not shown here; …", and 3 gives "… 3 lines …".
    return "… " + std::to_string(count) + (count == 1 ? " line" : " lines") +
           " not shown here; logs/build_last.log in the game folder has them all";
}

}  // namespace orvex
