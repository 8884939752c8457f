#include "system/system_services.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "common/decimal.h"
#include "common/path_text.h"
#include "common/text.h"
#include "system/child_process.h"

namespace orvex {

Status open_with_system(std::string_view target) {
    auto child = system_command("xdg-open").arg(std::string(target)).outlives_launcher().spawn();
    if (!child) return fail(child.error());
    // Dropping the handle leaves the opener running; it is reaped when it ends.
    return {};
}

Status open_with_system(const char* target) { return open_with_system(std::string_view(target)); }
Status open_with_system(const std::string& target) { return open_with_system(std::string_view(target)); }
Status open_with_system(const std::filesystem::path& target) {
    return open_with_system(std::string_view(target.native()));
}

std::optional<uint64_t> parse_df_avail(std::string_view output) {
    const std::string text = utf8_lossy(output);
    const auto lines = split_lines(text);
    if (lines.size() < 2) return std::nullopt;  // The first line is the column title.
    return parse_unsigned_decimal(trim(lines[1]));
}

std::optional<uint64_t> free_bytes(const std::filesystem::path& folder) {
    // df's exit status is not looked at: its output alone decides. "--" keeps a
    // folder named like an option a folder.
    auto run = collect_output(system_command("df").args({"-B1", "--output=avail", "--", folder.native()}));
    if (!run) return std::nullopt;
    return parse_df_avail(run->out);
}

std::string tool_program(std::string_view name) { return std::string(name); }

std::string python_program() { return "python3"; }

namespace {

// Every byte unpacked is read through a member's read(), so counting there bounds
// what is written, whatever sizes the zip declares.
constexpr const char* unzip_script = R"(import sys, zipfile
class Budgeted(zipfile.ZipFile):
    left = int(sys.argv[3])
    def open(self, *args, **kwargs):
        member = super().open(*args, **kwargs)
        read = member.read
        def counted(n=-1):
            data = read(n)
            Budgeted.left -= len(data)
            if Budgeted.left < 0:
                raise SystemExit("the zip unpacks to more than it declares")
            return data
        member.read = counted
        return member
with Budgeted(sys.argv[1]) as z:
    z.extractall(sys.argv[2])
)";

}  // namespace

bool unzip_with_python(const std::filesystem::path& zip, const std::filesystem::path& folder, uint64_t budget) {
    auto child = system_command(python_program())
                     .args({"-c", unzip_script, zip.native(), folder.native(), std::to_string(budget)})
                     .spawn();
    if (!child) return false;
    auto status = child->wait();
    return status && status->success();
}

void kill_process_group(pid_t pid) {
    // "-0" would be the launcher's own group and "-1" every process it may signal;
    // neither is ever the ID of a child.
    if (pid <= 1) return;
    auto child = system_command("kill").args({"-KILL", "--", "-" + std::to_string(pid)}).spawn();
    if (child) (void)child->wait();
}

bool process_named_running(std::string_view name) {
    auto run = collect_output(system_command("pgrep").args({"-x", std::string(name)}));
    return run && run->status.success();
}

bool game_process_running() { return process_named_running("orvex"); }

std::string read_pipe_to_end(UniqueFd pipe) {
    std::string text;
    char buffer[8192];
    while (true) {
        const ssize_t got = ::read(pipe.get(), buffer, sizeof buffer);
        if (got > 0) {
            text.append(buffer, static_cast<size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        break;
    }
    pipe.reset();
    if (!is_valid_utf8(text)) return {};
    return text;
}

std::optional<std::filesystem::path> uninstaller_beside(const std::filesystem::path& executable) {
    const auto folder = parent_path(executable.native());
    if (!folder) return std::nullopt;
    const std::string candidate = join_path(*folder, "uninstall.exe");
    struct stat info {};
    if (::stat(candidate.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return std::filesystem::path(candidate);
}

std::optional<std::filesystem::path> launcher_executable() {
    std::error_code error;
    auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::nullopt;
    return executable;
}

std::optional<std::filesystem::path> launcher_uninstaller() {
    const auto executable = launcher_executable();
    if (!executable) return std::nullopt;
    return uninstaller_beside(*executable);
}

}  // namespace orvex
