/*
 * Bodies for the commands that act on an install folder. Each reads its arguments through Args and
 * checks failed() once before doing any work. Async bodies hand their slow step to run_blocking
 * and shape the reply from its result. Some turn a task that gave no result into an empty value;
 * the others pass its error on as the rejection.
 */
#include "main/install_commands.h"

#include "buildrun/dlc_extract.h"
#include "check/extracted_files.h"
#include "ready/adopt_install.h"
#include "ready/install_folders.h"
#include "ready/install_info.h"
#include "ready/originals.h"
#include "slashfix/install_move.h"
#include "slashfix/slash_text.h"

namespace orvex {

using json = nlohmann::ordered_json;

namespace {

// Success answers JSON null, and a failed status rejects with its text.
Reply null_or_error(const Status& status) {
    if (!status) return fail(status.error());
    return json(nullptr);
}

}  // namespace

// locate_game and locate_installed_game: the folder picker waits on the pool.
Reply locate_command(Args& args, App& app) {
    // An absent or null path reaches locate_install as none.
    auto path = args.optional_text("path");
    (void)args.optional_text("install");  // accepted and checked, but not used
    if (args.failed()) return args.rejection();
    auto state = run_blocking([&] { return locate_install(app, path); });
    if (!state) return fail(state.error());
    return to_json(*state);
}

// The four below run on the pool; a task that stops abnormally answers the
// empty value, except delete_originals, which says why.
Reply originals_command(Args& args, App&) {
    auto state = args.record<State>("state");
    if (args.failed()) return args.rejection();
    auto files = run_blocking([&] { return list_originals(state); });
    // An empty array stands both for no originals and for a listing that failed on the pool.
    json reply = json::array();
    if (files)
        for (const auto& file : *files) reply.push_back(to_json(file));
    return reply;
}

Reply delete_originals_command(Args& args, App&) {
    auto state = args.record<State>("state");
    if (args.failed()) return args.rejection();
    auto deleted = run_blocking([&] { return delete_originals(state); });
    // A failed deletion rejects with its reason. Success answers the value delete_originals
    // returned.
    if (!deleted) return fail(deleted.error());
    return json(*deleted);
}

Reply free_space_command(Args& args, App&) {
    auto install = args.text("install");
    if (args.failed()) return args.rejection();
    auto freed = run_blocking([&] { return free_space(install); });
    // A task that gives no result counts as zero bytes freed.
    return json(freed ? *freed : 0);
}

Reply extracted_files_command(Args& args, App&) {
    auto install = args.text("install");
    if (args.failed()) return args.rejection();
    auto present = run_blocking([&] { return extracted_files(install); });
    // True only when the task finished and reported the files as present.
    return json(present && *present);
}

// Never an error: a gathering that stops abnormally answers an empty record.
Reply install_info_command(Args& args, App& app) {
    auto install = args.text("install");
    if (args.failed()) return args.rejection();
    auto info = run_blocking([&] { return gather_install_info(app, install); });
    return to_json(info ? *info : InstallInfo{});
}

Reply open_folder_command(Args& args, App&) {
    auto install = args.text("install");
    auto which = args.text("which");
    auto saves = args.text("saves");
    if (args.failed()) return args.rejection();
    return null_or_error(open_folder(install, which, saves));
}

Reply open_shot_command(Args& args, App&) {
    auto install = args.text("install");
    auto path = args.text("path");
    if (args.failed()) return args.rejection();
    return null_or_error(open_shot(install, path));
}

// The key file is checked and recorded on the worker; the unpacking and the
// gathering run on the pool.
Reply set_dlc_keys_command(Args& args, App& app) {
    auto install = args.text("install");
    auto path = args.text("path");
    if (args.failed()) return args.rejection();
    // The steps run in order and the first failure rejects the call: the keys are recorded, the
    // extraction runs on the pool, the pack must be found unpacked, and the freshly gathered info
    // becomes the reply.
    if (auto recorded = record_dlc_keys(install, path); !recorded) return fail(recorded.error());
    if (auto extracted = run_blocking([&] { extract_dlc_only(app, install); }); !extracted)
        return fail(extracted.error());
    // A successful extraction is not enough here. The unpacked check must also hold before the
    // info is gathered.
    if (!upgrade_pack_unpacked(install)) return fail("Couldn't unpack the Quorlin Upgrade Pack with that prod.keys file.");
    auto info = run_blocking([&] { return gather_install_info(app, install); });
    if (!info) return fail(info.error());
    return to_json(*info);
}

Reply install_slash_fix_command(Args& args, App&) {
    auto install = args.text("install");
    if (args.failed()) return args.rejection();
    const auto target = slash_fix_target(install);
    // With no target for the install, the reply is null.
    return target ? json(*target) : json(nullptr);
}

Reply move_install_folder_command(Args& args, App& app) {
    auto install = args.text("install");
    if (args.failed()) return args.rejection();
    // The command is sync, so the allowance check and the move both run on the dispatching thread,
    // in that order.
    if (auto allowed = move_install_folder_allowed(app, install); !allowed) return fail(allowed.error());
    auto moved = move_install_folder(install);
    if (!moved) return fail(moved.error());
    return json(*moved);
}

}  // namespace orvex
