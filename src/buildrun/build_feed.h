#pragma once
// A build's events on their way to the page. A tool can print far faster than
// the page can follow, so what it prints waits here until the page takes it all
// in one delivery, merged: a step's newest progress replaces the one before, of
// the files compiling only the newest few that started are named (the others
// still count when they finish), the log keeps its newest lines and tells how
// many the page did not get, and what the page would ignore is left out. The
// rest keeps its place, so the page sees everything in the order the tool printed
// it: a step's start before its progress, its end after. What waits stays within
// a fixed bound whatever the tool prints.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace orvex {

// One build event other than a log line.
struct BuildEvent {
    std::string name = {};     // build-steps, build-step, build-progress, build-file or build-done
    std::string payload = {};  // its JSON payload
    std::string subject = {};  // build-step: the step's id; build-progress: its step; build-file: the file's key
    std::string state = {};    // build-step: the step's state; build-file: the kind
    bool step_list = false;      // build-steps: the payload is a list of steps
    bool lists_compile = false;  // build-steps: that list has the step "compile"
};

class BuildFeed {
public:
    // At most this much log text waits (each line counting one byte more): more
    // than the page's log keeps.
    static constexpr size_t max_log_waiting = 64 * 1024;
    // Files that started since the last delivery and are named in the next.
    static constexpr size_t files_named = 8;
    // Files the page holds as compiling; ui/app.js keeps as many (RUNNING_KEPT).
    static constexpr size_t files_running_kept = 256;
    // Steps whose marks or progress wait at one time.
    static constexpr size_t steps_waiting = 64;

    // Any thread.
    void add_log(std::string_view line);
    void add(const BuildEvent& event);

    // A new build starts on a page whose build screen is empty. Any thread.
    void restart();

    // What waits, as one JSON array of [event, payload] pairs in order (a log
    // entry's payload is the array of its lines); empty when nothing waits.
    // Any thread.
    std::string take();

private:
    struct Item {
        enum Kind { log, steps, mark, progress, count, wait, start, done, unseen_done, end };
        explicit Item(Kind k, std::string about = {}, std::string its_state = {}, std::string json = {})
            : kind(k), subject(std::move(about)), state(std::move(its_state)), payload(std::move(json)) {}

        Kind kind;
        std::string subject;  // mark, progress: the step; start, done: the file's key
        std::string state;    // mark: the step's state
        std::string payload;
        std::deque<std::string> lines;  // log
        size_t skipped = 0;             // log: lines before these that the page does not get
        uint64_t finished = 0;          // unseen_done: files finished that the page never saw start

        bool is_file() const { return kind == count || kind == wait || kind == start || kind == done || kind == unseen_done; }
    };
    using Items = std::list<Item>;
    using Spot = Items::iterator;

    // The files the page holds as compiling, oldest first, at most files_running_kept.
    class RunningFiles {
    public:
        void add(const std::string& key);
        bool remove(const std::string& key);
        void clear();

    private:
        std::list<std::string> order_;
        std::unordered_map<std::string, std::list<std::string>::iterator> index_;
    };

    void add_step_event(Item item);
    void add_file(const BuildEvent& event);
    void add_steps(const BuildEvent& event);
    void count_unseen_done();
    void collapse_marks(const std::string& step);
    void drop_files();
    void trim_log();
    Spot append(Item item);
    void erase(Spot spot);
    void forget_waiting();
    void start_afresh();

    std::mutex mutex_;
    Items items_;
    size_t log_bytes_ = 0;
    // Where what waits stands, for merging: each step's marks and progress in order,
    // the step list, the file items, the named starts by key, the newest wait and
    // the count of files finished unseen.
    std::map<std::string, std::vector<Spot>> step_items_;
    std::optional<Spot> steps_;
    std::vector<Spot> files_;
    std::map<std::string, Spot> starts_;
    std::optional<Spot> wait_;
    std::optional<Spot> unseen_;
    // The page as it stands once it has handled everything in items_.
    bool panel_open_ = false;
    bool compile_listed_ = false;
    RunningFiles running_;
};

// The log line that stands for `count` lines the page did not get.
std::string skipped_lines_text(size_t count);

}  // namespace orvex
