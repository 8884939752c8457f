#pragma once
// The surroundings of an update test: its own data folder, no local feed unless
// the test sets one, and the release bases pointed at a local server when given.
#include "support/release_server.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/test_build.h"

#include <filesystem>
#include <optional>
#include <string>

namespace orvex::testing {

// Where the local server answers the releases feed, under its root folder.
inline std::filesystem::path feed_file(const std::filesystem::path& root) {
    return root / "repos/Quennel/ORVEXRecomp/releases";
}

class UpdateEnv {
public:
    explicit UpdateEnv(const TempDir& dir, std::optional<std::string> release_base = std::nullopt)
        : data_("XDG_DATA_HOME", (dir / "data").string()),
          state_("ORVEX_LAUNCHER_STATE", std::nullopt),
          feed_("ORVEX_UPDATE_FEED", std::nullopt),
          base_("ORVEX_TEST_RELEASE_BASE", std::move(release_base)),
          cache_path_(dir / "data/ORVEXRecomp/releases.json") {}

    const std::filesystem::path& cache_path() const { return cache_path_; }

private:
    ScopedEnv data_;
    ScopedEnv state_;
    ScopedEnv feed_;
    ScopedEnv base_;
    std::filesystem::path cache_path_;
};

}  // namespace orvex::testing
