#pragma once
// The bodies of the install-folder commands as the command table calls them:
// each reads its arguments, runs its work where the command's kind says, and
// shapes the reply.
#include "main/dispatcher.h"

namespace orvex {

Reply locate_command(Args& args, App& app);
Reply originals_command(Args& args, App& app);
Reply delete_originals_command(Args& args, App& app);
Reply free_space_command(Args& args, App& app);
Reply extracted_files_command(Args& args, App& app);
Reply install_info_command(Args& args, App& app);
Reply open_folder_command(Args& args, App& app);
Reply open_shot_command(Args& args, App& app);
Reply set_dlc_keys_command(Args& args, App& app);
Reply install_slash_fix_command(Args& args, App& app);
Reply move_install_folder_command(Args& args, App& app);

}  // namespace orvex
