#pragma once
// A command call of the page as the shell hands it over: the name, the payload
// and a one-shot responder that may be answered from any thread.
#include "common/json_text.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace orvex {

struct Payload {
    bool is_bytes = false;
    nlohmann::json json;  // the named arguments (when not bytes)
    std::string bytes;    // a raw byte payload
};

// Answers a call exactly once. An answer after the first is ignored; a responder
// dropped without an answer rejects the call so the page's promise never hangs.
class Responder {
public:
    // Receives (resolved, JSON text): the reply, or the JSON value of the error.
    using Send = std::function<void(bool resolved, std::string json_text)>;

    explicit Responder(Send send) : send_(std::move(send)) {}
    Responder(const Responder&) = delete;
    Responder& operator=(const Responder&) = delete;
    ~Responder() { reject("the command ended without an answer"); }

    // The reply, as compact JSON text.
    void resolve(std::string json_text) { answer(true, std::move(json_text)); }
    // The error: a JSON value, here always a string.
    void reject(const nlohmann::json& error) {
        answer(false, compact_json(error));
    }

private:
    // The sender is moved out and used once, so what it holds is let go by the
    // one who answers.
    void answer(bool resolved, std::string json_text) {
        if (answered_.exchange(true)) return;
        Send send = std::move(send_);
        send(resolved, std::move(json_text));
    }

    Send send_;
    std::atomic<bool> answered_{false};
};

struct Invocation {
    std::string name;
    Payload payload;
    std::shared_ptr<Responder> responder;
};

// Returns false when the name is no command; the shell then rejects the call.
using InvokeHandler = std::function<bool(Invocation&)>;

// The shell's rejection of a name that no command has.
std::string unknown_command_text(const std::string& name);

}  // namespace orvex
