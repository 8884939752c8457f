/*
 * Connects the page to the shell through two script message handlers that expect replies. One
 * passes command calls to the invoke handler; the other serves the shell's own window and dialog
 * operations. Each message gets a Responder whose answer is posted to the main queue and then
 * returned to the page as a JSON string envelope, {"ok":...} or {"err":...}. The bridge also
 * records the view's last button press, because a window move drag needs that press's button,
 * position and time.
 */
#include "shell/page_bridge.h"

#include "common/json_text.h"
#include "shell/bridge_script.h"
#include "shell/file_chooser.h"
#include "shell/gobject_ptr.h"
#include "shell/page_message.h"

#include <thread>

namespace orvex {

namespace {

using json = nlohmann::json;

std::string envelope(bool resolved, const std::string& json_text) {
    // Example: resolved with 42 gives {"ok":42}; rejected with "no" gives {"err":"no"}. The text
    // must already be JSON.
    return std::string(resolved ? "{\"ok\":" : "{\"err\":") + json_text + "}";
}

// Answers a script message later, from the main thread.
Responder::Send replier(WebKitScriptMessageReply* reply, JSCValue* message) {
    // The reply and the script context are referenced here so that they outlive this signal
    // handler until the answer is given.
    webkit_script_message_reply_ref(reply);
    JSCContext* js = jsc_value_get_context(message);
    g_object_ref(js);
    // Released on the main thread; one left to a worker at exit is leaked on purpose.
    struct Held {
        WebKitScriptMessageReply* reply;
        JSCContext* js;
        std::thread::id owner = std::this_thread::get_id();
        Held(WebKitScriptMessageReply* r, JSCContext* j) : reply(r), js(j) {}
        ~Held() {
            if (std::this_thread::get_id() != owner) return;
            webkit_script_message_reply_unref(reply);
            g_object_unref(js);
        }
    };
    auto held = std::make_shared<Held>(reply, js);
    return [held](bool resolved, std::string json_text) {
        // The envelope reaches the page as a JavaScript string, not as a parsed value.
        GObjectPtr<JSCValue> value(jsc_value_new_string(held->js, envelope(resolved, json_text).c_str()));
        webkit_script_message_reply_return_value(held->reply, value.get());
    };
}

json message_json(JSCValue* message) {
    GCharPtr text(jsc_value_to_json(message, 0));
    // A discarded value is not an object, so on_shell_call finds no op and invocation_from gets
    // nothing usable.
    if (!text) return json(json::value_t::discarded);
    return read_page_message(text.get());
}

std::string path_from(const char* path) { return path ? path : ""; }

}  // namespace

void PageBridge::connect(WebKitUserContentManager* content) {
    // Registering with a reply is what makes WebKit emit the script-message-with-reply-received
    // signals connected below.
    webkit_user_content_manager_register_script_message_handler_with_reply(content, invoke_handler_name, nullptr);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, shell_handler_name, nullptr);
    g_signal_connect(content, (std::string("script-message-with-reply-received::") + invoke_handler_name).c_str(),
                     G_CALLBACK(on_invoke), this);
    g_signal_connect(content, (std::string("script-message-with-reply-received::") + shell_handler_name).c_str(),
                     G_CALLBACK(on_shell_call), this);
}

void PageBridge::attach(GtkWidget* window, GtkWidget* view) {
    window_ = window;
    g_signal_connect(view, "button-press-event", G_CALLBACK(on_button_press), this);
}

// Every reply to the page goes through the main queue, also one given on the
// main thread, so replies and events reach the page in the order they were made.
std::shared_ptr<Responder> PageBridge::responder(WebKitScriptMessageReply* reply, JSCValue* message) {
    return std::make_shared<Responder>(
        [queue = &queue_, send = replier(reply, message)](bool resolved, std::string text) mutable {
            // The Responder's once-only guard means at most one job is posted per call.
            queue->post([send = std::move(send), resolved, text = std::move(text)] { send(resolved, text); });
        });
}

gboolean PageBridge::on_invoke(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                               gpointer data) {
    auto* self = static_cast<PageBridge*>(data);
    auto call = invocation_from(message_json(message));
    auto responder = self->responder(reply, message);
    if (!call) {
        responder->reject("a command call needs a command name");
        // Returning TRUE tells WebKit that the reply is handled here, now or later.
        return TRUE;
    }
    call->responder = responder;
    const std::string name = call->name;
    // The name is copied first because invoke_ receives the call by reference and may move from
    // it.
    if (!self->invoke_ || !self->invoke_(*call)) responder->reject(unknown_command_text(name));
    return TRUE;
}

gboolean PageBridge::on_shell_call(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                   gpointer data) {
    auto* self = static_cast<PageBridge*>(data);
    json call = message_json(message);
    auto responder = self->responder(reply, message);
    // A missing or non-string op becomes "", which is refused below once a window exists.
    std::string op = call.is_object() && call.contains("op") && call["op"].is_string() ? call["op"].get<std::string>() : "";
    self->shell_call(op, call.is_object() ? call.value("args", json()) : json(), responder);
    return TRUE;
}

// The page's own window and dialog facilities; everything else is refused.
void PageBridge::shell_call(const std::string& op, const json& args, const std::shared_ptr<Responder>& responder) {
    // This is the one op that works without a window; a null home directory gives "".
    if (op == "home_dir") return responder->resolve(compact_json(json(path_from(g_get_home_dir()))));
    if (!window_) return responder->reject("the window is gone");
    GtkWindow* window = GTK_WINDOW(window_);
    if (op == "open_dialog") {
        open_file_chooser(window, chooser_options(args), [responder](std::optional<std::string> path) {
            responder->resolve(path ? compact_json(json(*path)) : "null");
        });
    } else if (op == "minimise") {
        gtk_window_iconify(window);
        responder->resolve("null");
    } else if (op == "close") {
        responder->resolve("null");
        gtk_window_close(window);
    } else if (op == "show") {
        gtk_widget_show(window_);
        responder->resolve("null");
    } else if (op == "set_focus") {
        gtk_window_present(window);
        responder->resolve("null");
    } else if (op == "start_dragging") {
        start_dragging();
        responder->resolve("null");
    } else {
        responder->reject("the window may not do `" + op + "`");
    }
}

void PageBridge::start_dragging() {
    // Only a plain single press is used: with no press yet, or with a double-click event, nothing
    // is dragged, though the call still resolves.
    if (!last_press_ || last_press_->type != GDK_BUTTON_PRESS) return;
    const auto& press = last_press_->button;
    gtk_window_begin_move_drag(GTK_WINDOW(window_), static_cast<gint>(press.button), static_cast<gint>(press.x_root),
                               static_cast<gint>(press.y_root), press.time);
}

gboolean PageBridge::on_button_press(GtkWidget*, GdkEvent* event, gpointer data) {
    // gdk_event_copy gives an owned copy, and reset frees the previous one; returning FALSE lets
    // the view handle the press as well.
    static_cast<PageBridge*>(data)->last_press_.reset(gdk_event_copy(event));
    return FALSE;
}

}  // namespace orvex
