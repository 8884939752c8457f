#pragma once
// Small shell stand-ins for outside programs that a test puts first on PATH.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace orvex::testing {

// Writes an executable shell script `name` into `folder`. Each stand-in records
// its arguments, one per line, in "<name>.args" beside itself before `body` runs.
inline std::filesystem::path write_stand_in(const std::filesystem::path& folder, std::string_view name,
                                            std::string_view body) {
    const auto path = folder / name;
    write_file(path, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\n" + std::string(body) + "\n");
    ::chmod(path.c_str(), 0755);
    return path;
}

// The arguments a stand-in was called with, one per line; empty when it never ran.
inline std::string stand_in_args(const std::filesystem::path& folder, std::string_view name) {
    return read_file(folder / (std::string(name) + ".args"));
}

// PATH with `folder` put first, for the life of the object.
class PathFirst {
public:
    explicit PathFirst(const std::filesystem::path& folder)
        : env_("PATH", folder.string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin")) {}

private:
    ScopedEnv env_;
};

}  // namespace orvex::testing
