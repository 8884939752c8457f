#pragma once
// The local release service of the update tests: tests/support/release_server.py
// serving a folder on 127.0.0.1 (a free port), over http or, with a certificate
// made by openssl, https. Stopped by its process ID when the object ends.
#include "system/child_process.h"
#include "support/temp_dir.h"

#include <unistd.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace orvex::testing {

// A self-signed certificate for 127.0.0.1, made with openssl in `folder`:
// folder/cert.pem and folder/key.pem.
inline void make_local_certificate(const std::filesystem::path& folder) {
    auto made = collect_output(system_command("openssl").args(
        {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1", "-addext",
         "subjectAltName=IP:127.0.0.1", "-keyout", (folder / "key.pem").string(), "-out",
         (folder / "cert.pem").string()}));
    if (!made || !made->status.success()) throw std::runtime_error("openssl could not make a certificate");
}

class ReleaseServer {
public:
    // Serves `root`; with `tls_folder`, over https with the certificate made there.
    explicit ReleaseServer(const std::filesystem::path& root,
                           const std::optional<std::filesystem::path>& tls_folder = std::nullopt) {
        auto command = system_command("python3").arg(ORVEX_FIXTURES_DIR "/../support/release_server.py").arg(root.string());
        if (tls_folder)
            command.args({"--tls", (*tls_folder / "cert.pem").string(), (*tls_folder / "key.pem").string()});
        auto child = command.stdin_null().set_stdout(Stdio::pipe).spawn();
        if (!child) throw std::runtime_error(child.error());
        child_.emplace(std::move(*child));
        UniqueFd out = child_->take_stdout();
        std::string line;
        char c;
        while (::read(out.get(), &c, 1) == 1 && c != '\n') line += c;
        if (line.empty()) throw std::runtime_error("the release server did not start");
        base_ = std::string(tls_folder ? "https" : "http") + "://127.0.0.1:" + line;
    }
    ~ReleaseServer() {
        (void)child_->kill();
        (void)child_->wait();
    }
    ReleaseServer(const ReleaseServer&) = delete;
    ReleaseServer& operator=(const ReleaseServer&) = delete;

    // Scheme, host and port, as the release bases are written.
    const std::string& base() const { return base_; }

private:
    std::optional<Child> child_;
    std::string base_;
};

}  // namespace orvex::testing
