// The page's commands by name. Each entry reads its arguments (in the order
// listed) and calls the body, which lives with the code it belongs to.
#include "buildrun/build_commands.h"
#include "buildrun/builder_location.h"
#include "check/dump_check.h"
#include "main/dispatcher.h"
#include "main/small_commands.h"
#include "options/gpu_names.h"
#include "ready/state_files.h"
#include "ready/system_services.h"
#include "update/game_code.h"

namespace orvex {

namespace {

using json = nlohmann::ordered_json;
using Kind = Command::Kind;

json or_null(const std::optional<std::string>& text) { return text ? json(*text) : json(nullptr); }

// A body's status as the reply null.
Reply null_or(const Status& status) {
    if (!status) return fail(status.error());
    return json(nullptr);
}

const Opener system_opener = [](const std::string& target) { return open_with_system(target); };

#ifdef ORVEX_TEST_BUILD
// Test builds only: an event sent from a worker thread, for the page tests.
Reply test_emit(Args& args, App& app) {
    auto event = args.text("event");
    auto payload = args.text("payload");
    if (args.failed()) return args.rejection();
    app.emit(event, payload);
    return json(nullptr);
}
#endif

constexpr Command table[] = {
    {"builder_bundled", Kind::sync, [](Args&, App& app) -> Reply { return json(builder_bundled(app)); }},
    {"cancel_build", Kind::sync,
     [](Args&, App& app) -> Reply {
         cancel_build(app);
         return json(nullptr);
     }},
    {"check_game", Kind::async,
     [](Args& args, App&) -> Reply {
         auto request = args.record<Request>("req");
         if (args.failed()) return args.rejection();
         // A check that cannot run answers no rows.
         auto rows = run_blocking([&] { return check_game(request); });
         json reply = json::array();
         if (rows)
             for (const auto& row : *rows) reply.push_back(to_json(row));
         return reply;
     }},
    {"gpu_names", Kind::async,
     [](Args&, App&) -> Reply {
         auto names = run_blocking([] { return gpu_names(); });
         return names ? json(*names) : json::array();
     }},
    {"install_game_file", Kind::async,
     [](Args& args, App& app) -> Reply {
         auto install = args.text("install");
         auto path = args.text("path");
         if (args.failed()) return args.rejection();
         if (auto allowed = install_game_file_allowed(app, install); !allowed) return fail(allowed.error());
         auto version = run_blocking([&] { return install_game_file(install, path); });
         if (!version) return fail(version.error());
         return json(*version);
     }},
    {"launcher_version", Kind::sync, [](Args&, App&) -> Reply { return json(launcher_version()); }},
    {"licences_folder", Kind::sync,
     [](Args& args, App& app) -> Reply {
         auto open = args.flag("open");
         if (args.failed()) return args.rejection();
         return json(licences_folder(app, open, system_opener));
     }},
    {"open_link", Kind::sync,
     [](Args& args, App&) -> Reply {
         auto which = args.text("which");
         if (args.failed()) return args.rejection();
         return null_or(open_link(which, system_opener));
     }},
    {"open_project_page", Kind::sync, [](Args&, App&) -> Reply { return null_or(open_project_page(system_opener)); }},
    {"save_state", Kind::sync,
     [](Args& args, App&) -> Reply {
         auto state = args.record<State>("state");
         if (args.failed()) return args.rejection();
         return null_or(save_state(state));
     }},
    {"set_mod_enabled", Kind::sync,
     [](Args& args, App&) -> Reply {
         auto mod_name = args.text("modName");
         auto enabled = args.flag("enabled");
         if (args.failed()) return args.rejection();
         auto disabled = set_mod_enabled(mod_name, enabled);
         if (!disabled) return fail(disabled.error());
         return json(*disabled);
     }},
    {"start_build", Kind::sync,
     [](Args& args, App& app) -> Reply {
         auto plan = args.record<Plan>("plan");
         if (args.failed()) return args.rejection();
         return null_or(start_build(app, plan));
     }},
    {"start_screen", Kind::sync, [](Args&, App&) -> Reply { return or_null(start_screen()); }},
    {"test_paths", Kind::sync, [](Args&, App&) -> Reply { return or_null(test_paths()); }},
#ifdef ORVEX_TEST_BUILD
    {"test_emit", Kind::async, test_emit},
#endif
};

}  // namespace

std::span<const Command> command_table() { return table; }

}  // namespace orvex
