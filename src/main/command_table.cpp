// The page's commands by name. Each entry reads its arguments (in the order
// listed) and calls the body, which lives with the code it belongs to.
#include "buildrun/build_commands.h"
#include "buildrun/builder_location.h"
#include "check/dump_check.h"
#include "main/dispatcher.h"
#include "main/install_commands.h"
#include "main/small_commands.h"
#include "options/gpu_names.h"
#include "ready/bug_report.h"
#include "ready/game_settings.h"
#include "ready/play.h"
#include "ready/previous_build.h"
#include "ready/save_moves.h"
#include "ready/shortcuts.h"
#include "ready/state_files.h"
#include "ready/uninstall.h"
#include "system/system_services.h"
#include "themes/themes.h"
#include "update/disk_space.h"
#include "update/game_code.h"
#include "update/game_download.h"
#include "update/game_news.h"
#include "update/launcher_update.h"
#include "update/update_check.h"

namespace orvex {

namespace {

using json = nlohmann::ordered_json;
using Kind = Command::Kind;

// An empty optional becomes JSON null, not an empty string, so the page can tell "none" from "".
json or_null(const std::optional<std::string>& text) { return text ? json(*text) : json(nullptr); }

// A body's status as the reply null.
Reply null_or(const Status& status) {
    // A failed status becomes the call's rejection with its error text. A successful one answers
    // null, so the page only learns that the work is done.
    if (!status) return fail(status.error());
    return json(nullptr);
}

// Bodies that open a link or folder take this opener as an argument instead of calling
// open_with_system themselves.
const Opener system_opener = [](const std::string& target) { return open_with_system(target); };

#ifdef ORVEX_TEST_BUILD
// Test builds only: an event sent from a worker thread, for the page tests.
Reply test_emit(Args& args, App& app) {
    // Both texts are read before the single failure check. A missing one rejects the call before
    // anything is emitted.
    auto event = args.text("event");
    auto payload = args.text("payload");
    if (args.failed()) return args.rejection();
    app.emit(event, payload);
    return json(nullptr);
}
#endif

// Each entry pairs a name with its kind and its body. Sync bodies answer on the thread that
// dispatches; async ones run as a spawned runtime task. dispatch searches the table front to back
// for an exact name match. The alphabetical order is only for reading, and a second entry with a
// name already used would never be reached.
constexpr Command table[] = {
    {"builder_bundled", Kind::sync, [](Args&, App& app) -> Reply { return json(builder_bundled(app)); }},
    {"cancel_build", Kind::sync,
     [](Args&, App& app) -> Reply {
         cancel_build(app);
         return json(nullptr);
     }},
    {"check_game", Kind::async,
     [](Args& args, App&) -> Reply {
         // A "req" that is neither the record's object nor its positional array rejects the call
         // before the check starts.
         auto request = args.record<Request>("req");
         if (args.failed()) return args.rejection();
         // A check that cannot run answers no rows.
         auto rows = run_blocking([&] { return check_game(request); });
         json reply = json::array();
         // Each row of a finished check becomes one element of the reply array, in the order
         // check_game gave them.
         if (rows)
             for (const auto& row : *rows) reply.push_back(to_json(row));
         return reply;
     }},
    {"check_updates", Kind::async,
     [](Args& args, App& app) -> Reply {
         auto install = args.text("install");
         auto built = args.text("built");
         auto fresh = args.optional_flag("fresh");
         if (args.failed()) return args.rejection();
         // With no builder source folder and no feed override there is nothing to compare against.
         // The page gets an empty UpdateInfo, the same as "no update", without any work being
         // queued.
         const auto src = builder_src_dir(app);
         if (!src && !update_feed_override()) return to_json(UpdateInfo{});
         // An absent or null "fresh" counts as false.
         auto info = run_blocking([&] { return check_for_updates(src, install, built, fresh.value_or(false)); });
         // A check that fails on the pool also answers an empty UpdateInfo, so this command never
         // rejects once its arguments are read.
         return to_json(info ? *info : UpdateInfo{});
     }},
    {"delete_originals", Kind::async, delete_originals_command},
    {"disk_space", Kind::sync,
     [](Args& args, App&) -> Reply {
         auto path = args.text("path");
         if (args.failed()) return args.rejection();
         const auto space = disk_space(path);
         // No figure for the path answers null rather than a rejection.
         return space ? to_json(*space) : json(nullptr);
     }},
    {"download_game_update", Kind::async,
     [](Args& args, App& app) -> Reply {
         // All five fields are required. The first one missing or invalid stops the later reads,
         // and the call is rejected before the download gate is asked.
         GameDownload request;
         request.install = args.text("install");
         request.version = args.text("version");
         request.url = args.text("url");
         request.sha256 = args.text("sha256");
         request.notes = args.text("notes");
         if (args.failed()) return args.rejection();
         // The gate is asked before any work reaches the pool. A refusal becomes the rejection
         // with its own text.
         if (auto allowed = game_download_allowed(app); !allowed) return fail(allowed.error());
         // Progress events carry the tag "game", so the page can tell them from the "launcher"
         // progress sent by download_launcher_update.
         auto version = run_blocking([&] { return download_game_update(request, progress_events(app, "game")); });
         if (!version) return fail(version.error());
         // The answer is the version text returned by the finished download.
         return json(*version);
     }},
    {"download_launcher_update", Kind::async,
     [](Args& args, App& app) -> Reply {
         auto version = args.text("version");
         auto url = args.text("url");
         auto sha256 = args.text("sha256");
         if (args.failed()) return args.rejection();
         if (auto allowed = launcher_download_allowed(app); !allowed) return fail(allowed.error());
         // A download error becomes the rejection. Success answers null.
         return null_or(run_blocking(
             [&] { return download_launcher_update(version, url, sha256, progress_events(app, "launcher")); }));
     }},
    {"extracted_files", Kind::async, extracted_files_command},
    {"free_space", Kind::async, free_space_command},
    {"game_cheats", Kind::sync,
     [](Args& args, App&) -> Reply {
         auto install = args.text("install");
         auto saves = args.text("saves");
         if (args.failed()) return args.rejection();
         // The cheat settings for this install and saves folder are converted straight to the
         // reply, with no failure path.
         return to_json(game_cheats(install, saves));
     }},
    {"game_full_screen", Kind::sync,
     [](Args& args, App&) -> Reply {
         auto install = args.text("install");
         auto saves = args.text("saves");
         if (args.failed()) return args.rejection();
         return json(game_full_screen(install, saves));
     }},
    {"game_news", Kind::sync,
     [](Args& args, App& app) -> Reply {
         auto install = args.text("install");
         if (args.failed()) return args.rejection();
         const auto news = game_news(builder_src_dir(app), install);
         // A pair of news texts becomes a two-element array, first then second; no news answers
         // null. Unlike check_updates, this passes builder_src_dir on even when it is empty.
         return news ? json::array({news->first, news->second}) : json(nullptr);
     }},
    {"gpu_names", Kind::async,
     [](Args&, App&) -> Reply {
         auto names = run_blocking([] { return gpu_names(); });
         // A listing that fails on the pool answers an empty array, never a rejection.
         return names ? json(*names) : json::array();
     }},
    {"install_game_file", Kind::async,
     [](Args& args, App& app) -> Reply {
         auto install = args.text("install");
         auto path = args.text("path");
         if (args.failed()) return args.rejection();
         // The allowance depends on the install folder, so it is checked with the read argument
         // before the file is handed to the pool.
         if (auto allowed = install_game_file_allowed(app, install); !allowed) return fail(allowed.error());
         auto version = run_blocking([&] { return install_game_file(install, path); });
         if (!version) return fail(version.error());
         return json(*version);
     }},
    {"install_info", Kind::async, install_info_command},
    {"install_slash_fix", Kind::sync, install_slash_fix_command},
    {"launcher_version", Kind::sync, [](Args&, App&) -> Reply { return json(launcher_version()); }},
    {"licences_folder", Kind::sync,
     [](Args& args, App& app) -> Reply {
         auto open = args.flag("open");
         if (args.failed()) return args.rejection();
         // The required "open" flag is passed through with the system opener, and the reply is the
         // folder text that licences_folder returns.
         return json(licences_folder(app, open, system_opener));
     }},
    {"list_themes", Kind::sync,
     [](Args&, App& app) -> Reply {
         json themes = json::array();
         // Themes keep the order that list_themes gives them.
         for (const auto& theme : list_themes(app)) themes.push_back(to_json(theme));
         return themes;
     }},
    {"load_state", Kind::sync,
     [](Args&, App& app) -> Reply {
         const auto state = load_state(app);
         // With no saved state, the reply is null.
         return state ? to_json(*state) : json(nullptr);
     }},
    {"locate_game", Kind::async, locate_command},
    {"locate_installed_game", Kind::async, locate_command},
    {"make_shortcuts", Kind::sync,
     [](Args& args, App&) -> Reply {
         auto state = args.record<State>("state");
         if (args.failed()) return args.rejection();
         // The "state" record is written as shortcuts, and any failure becomes the rejection.
         return null_or(make_shortcuts(state));
     }},
    {"move_install_folder", Kind::sync, move_install_folder_command},
    {"move_saves", Kind::sync,
     [](Args& args, App& app) -> Reply {
         auto install = args.text("install");
         auto to = args.text("to");
         if (args.failed()) return args.rejection();
         return null_or(move_saves(app, install, to));
     }},
    {"open_folder", Kind::sync, open_folder_command},
    {"open_link", Kind::sync,
     [](Args& args, App&) -> Reply {
         auto which = args.text("which");
         if (args.failed()) return args.rejection();
         return null_or(open_link(which, system_opener));
     }},
    {"open_project_page", Kind::sync, [](Args&, App&) -> Reply { return null_or(open_project_page(system_opener)); }},
    {"open_release_page", Kind::sync,
     [](Args& args, App&) -> Reply {
         auto url = args.text("url");
         if (args.failed()) return args.rejection();
         return null_or(open_release_page(url, system_opener));
     }},
    {"open_report_github", Kind::sync,
     [](Args& args, App&) -> Reply {
         auto install = args.text("install");
         auto form = args.record<ReportForm>("form");
         if (args.failed()) return args.rejection();
         // open_report_github gives no status, so once both arguments are read the reply is always
         // null.
         open_report_github(install, form);
         return json(nullptr);
     }},
    {"open_shot", Kind::sync, open_shot_command},
    {"originals", Kind::async, originals_command},
    {"play", Kind::sync,
     [](Args& args, App& app) -> Reply {
         PlayArgs play_args;
         // Only "install" is required. Every other field is optional, and an absent or null key
         // leaves it empty, so play chooses the default. A non-text item in "disabledMods" or a
         // non-flag value rejects the call.
         play_args.install = args.text("install");
         play_args.mods = args.optional_flag("mods");
         play_args.onPlay = args.optional_text("onPlay");
         play_args.theme = args.optional_text("theme");
         play_args.showLog = args.optional_flag("showLog");
         play_args.disabledMods = args.optional_texts("disabledMods");
         play_args.controlsHint = args.optional_flag("controlsHint");
         play_args.cheats = args.optional_flag("cheats");
         play_args.updateNotice = args.optional_text("updateNotice");
         if (args.failed()) return args.rejection();
         return null_or(play(app, play_args));
     }},
    {"read_theme", Kind::sync,
     [](Args& args, App& app) -> Reply {
         auto id = args.text("id");
         if (args.failed()) return args.rejection();
         // The reply is the theme's stylesheet text, or the reason it could not be read as the
         // rejection.
         auto css = read_theme(app, id);
         if (!css) return fail(css.error());
         return json(*css);
     }},
    {"run_launcher_update", Kind::sync, [](Args&, App& app) -> Reply { return null_or(run_launcher_update(app)); }},
    {"save_report", Kind::sync,
     [](Args& args, App&) -> Reply {
         auto install = args.text("install");
         auto saves = args.text("saves");
         auto form = args.record<ReportForm>("form");
         auto send = args.flag("send");
         if (args.failed()) return args.rejection();
         // The reply is the saved report's path text. The required "send" flag goes to save_report
         // unchanged.
         auto path = save_report(install, saves, form, send);
         if (!path) return fail(path.error());
         return json(*path);
     }},
    {"save_state", Kind::sync,
     [](Args& args, App&) -> Reply {
         auto state = args.record<State>("state");
         if (args.failed()) return args.rejection();
         return null_or(save_state(state));
     }},
    {"set_dlc_keys", Kind::async, set_dlc_keys_command},
    {"set_game_cheat", Kind::sync,
     [](Args& args, App&) -> Reply {
         auto install = args.text("install");
         auto saves = args.text("saves");
         auto key = args.text("key");
         auto on = args.flag("on");
         if (args.failed()) return args.rejection();
         return null_or(set_game_cheat(install, saves, key, on));
     }},
    {"set_game_full_screen", Kind::sync,
     [](Args& args, App&) -> Reply {
         auto install = args.text("install");
         auto saves = args.text("saves");
         auto full = args.flag("full");
         if (args.failed()) return args.rejection();
         return null_or(set_game_full_screen(install, saves, full));
     }},
    {"set_mod_enabled", Kind::sync,
     [](Args& args, App&) -> Reply {
         auto mod_name = args.text("modName");
         auto enabled = args.flag("enabled");
         if (args.failed()) return args.rejection();
         // The reply is the value set_mod_enabled returns, not the "enabled" flag that was read.
         auto disabled = set_mod_enabled(mod_name, enabled);
         if (!disabled) return fail(disabled.error());
         return json(*disabled);
     }},
    {"show_report", Kind::sync,
     [](Args& args, App&) -> Reply {
         auto install = args.text("install");
         auto zip = args.text("zip");
         if (args.failed()) return args.rejection();
         return null_or(show_report(install, zip));
     }},
    {"start_build", Kind::sync,
     [](Args& args, App& app) -> Reply {
         auto plan = args.record<Plan>("plan");
         if (args.failed()) return args.rejection();
         return null_or(start_build(app, plan));
     }},
    {"start_screen", Kind::sync, [](Args&, App&) -> Reply { return or_null(start_screen()); }},
    {"test_paths", Kind::sync, [](Args&, App&) -> Reply { return or_null(test_paths()); }},
    {"uninstall", Kind::async,
     [](Args& args, App& app) -> Reply {
         UninstallChoices choices;
         // Two texts and four flags are all required, so leaving out any one of them rejects the
         // whole uninstall before anything is checked.
         choices.install = args.text("install");
         choices.saves = args.text("saves");
         choices.keepSaves = args.flag("keepSaves");
         choices.keepShots = args.flag("keepShots");
         choices.keepMods = args.flag("keepMods");
         choices.launcher = args.flag("launcher");
         if (args.failed()) return args.rejection();
         // The allowance check gets game_process_running as its way to ask about the game, so a
         // refusal happens before any file is touched.
         if (auto allowed = uninstall_allowed(app, choices.install, game_process_running); !allowed)
             return fail(allowed.error());
         // run_uninstall gets this runner and sends its blocking steps to the pool through it,
         // instead of the body wrapping the whole uninstall in one run_blocking.
         const BlockingRunner on_the_pool = [](const std::function<Status()>& work) { return run_blocking(work); };
         return null_or(run_uninstall(app, choices, on_the_pool));
     }},
    {"uninstall_info", Kind::async,
     [](Args& args, App&) -> Reply {
         auto install = args.text("install");
         auto saves = args.text("saves");
         if (args.failed()) return args.rejection();
         auto info = run_blocking([&] { return uninstall_info(install, saves); });
         // A gathering that fails on the pool answers an empty UninstallInfo instead of a
         // rejection.
         return to_json(info ? *info : UninstallInfo{});
     }},
#ifdef ORVEX_TEST_BUILD
    {"test_emit", Kind::async, test_emit},
#endif
};

}  // namespace

// The span covers the whole array, so test_emit is callable only in builds that define
// ORVEX_TEST_BUILD.
std::span<const Command> command_table() { return table; }

}  // namespace orvex
