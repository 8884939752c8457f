#include "shell/shell.h"

#include "shell/bridge_script.h"
#include "shell/file_chooser.h"
#include "shell/gobject_ptr.h"
#include "shell/gtk_window.h"
#include "shell/schemes.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace orvex {

namespace {

// The launcher's own children that are WebKit's network process.
std::vector<pid_t> network_processes() {
    std::vector<pid_t> out;
    std::string self = std::to_string(::getpid());
    std::ifstream children("/proc/" + self + "/task/" + self + "/children");
    pid_t pid = 0;
    while (children >> pid) {
        std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
        std::string name;
        std::getline(comm, name);
        if (name.starts_with("WebKitNetwork")) out.push_back(pid);
    }
    return out;
}

// A child that has ended is a zombie until GLib's child watch reaps it.
bool is_live_child(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

using json = nlohmann::json;

std::string envelope(bool resolved, const std::string& json_text) {
    return std::string(resolved ? "{\"ok\":" : "{\"err\":") + json_text + "}";
}

std::string dump(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

struct Shell::Impl : WindowLookup {
    ShellConfig config;
    ShellHooks hooks;
    MainQueue& queue;

    WebKitWebContext* context = nullptr;  // owned
    WebKitUserContentManager* content = nullptr;  // owned
    WebKitWebView* view = nullptr;  // owned by the window
    GtkWidget* win = nullptr;
    GtkWindowOps ops;
    GdkEvent* last_press = nullptr;  // owned copy, for dragging
    int last_width = 0, last_height = 0;
    int exit_code = 0;
    bool quit_asked = false;

    Impl(ShellConfig c, ShellHooks h, MainQueue& q) : config(std::move(c)), hooks(std::move(h)), queue(q) {}

    ~Impl() override {
        if (last_press) gdk_event_free(last_press);
        if (content) g_object_unref(content);
        if (context) g_object_unref(context);
    }

    WindowOps* window(const char* label) override {
        return win && config.window.label == label ? &ops : nullptr;
    }

    // Answers a script message later, from the main thread.
    static Responder::Send replier(WebKitScriptMessageReply* reply, JSCValue* message) {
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
            GObjectPtr<JSCValue> value(jsc_value_new_string(held->js, envelope(resolved, json_text).c_str()));
            webkit_script_message_reply_return_value(held->reply, value.get());
        };
    }

    // Every reply to the page goes through the main queue, also one given on the
    // main thread, so replies and events reach the page in the order they were made.
    Responder::Send on_main(Responder::Send send) {
        return [this, send = std::move(send)](bool resolved, std::string text) mutable {
            queue.post([send = std::move(send), resolved, text = std::move(text)] { send(resolved, text); });
        };
    }

    static json message_json(JSCValue* message) {
        GCharPtr text(jsc_value_to_json(message, 0));
        if (!text) return nullptr;
        return json::parse(text.get(), nullptr, false);
    }

    static gboolean on_invoke(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                              gpointer data) {
        auto* self = static_cast<Impl*>(data);
        json call = message_json(message);
        auto responder = std::make_shared<Responder>(self->on_main(replier(reply, message)));
        if (!call.is_object() || !call.contains("cmd") || !call["cmd"].is_string()) {
            responder->reject("a command call needs a command name");
            return TRUE;
        }
        Invocation invocation;
        invocation.name = call["cmd"].get<std::string>();
        if (auto bytes = call.find("bytes"); bytes != call.end()) {
            invocation.payload.is_bytes = true;
            if (bytes->is_array())
                for (const auto& b : *bytes)
                    if (b.is_number_unsigned()) invocation.payload.bytes += static_cast<char>(b.get<unsigned>() & 0xff);
        } else if (auto args = call.find("args"); args != call.end()) {
            invocation.payload.json = std::move(*args);
        }
        invocation.responder = responder;
        std::string name = invocation.name;
        if (!self->hooks.invoke || !self->hooks.invoke(invocation))
            responder->reject(unknown_command_text(name));
        return TRUE;
    }

    static gboolean on_shell_call(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                  gpointer data) {
        auto* self = static_cast<Impl*>(data);
        json call = message_json(message);
        auto responder = std::make_shared<Responder>(self->on_main(replier(reply, message)));
        std::string op = call.is_object() && call.contains("op") && call["op"].is_string() ? call["op"].get<std::string>() : "";
        self->shell_call(op, call.is_object() ? call.value("args", json()) : json(), responder);
        return TRUE;
    }

    // The page's own window and dialog facilities; everything else is refused.
    void shell_call(const std::string& op, const json& args, const std::shared_ptr<Responder>& responder) {
        GtkWindow* gtk_window = GTK_WINDOW(win);
        if (op == "home_dir") {
            responder->resolve(dump(path_from(g_get_home_dir())));
        } else if (op == "open_dialog") {
            open_file_chooser(gtk_window, chooser_options(args), [responder](std::optional<std::string> path) {
                responder->resolve(path ? dump(*path) : "null");
            });
        } else if (op == "minimise") {
            gtk_window_iconify(gtk_window);
            responder->resolve("null");
        } else if (op == "close") {
            responder->resolve("null");
            gtk_window_close(gtk_window);
        } else if (op == "show") {
            gtk_widget_show(win);
            responder->resolve("null");
        } else if (op == "set_focus") {
            gtk_window_present(gtk_window);
            responder->resolve("null");
        } else if (op == "start_dragging") {
            if (last_press && last_press->type == GDK_BUTTON_PRESS) {
                auto& press = last_press->button;
                gtk_window_begin_move_drag(gtk_window, static_cast<gint>(press.button), static_cast<gint>(press.x_root),
                                           static_cast<gint>(press.y_root), press.time);
            }
            responder->resolve("null");
        } else {
            responder->reject("the window may not do `" + op + "`");
        }
    }

    static std::string path_from(const char* path) { return path ? path : ""; }

    static gboolean on_button_press(GtkWidget*, GdkEvent* event, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        if (self->last_press) gdk_event_free(self->last_press);
        self->last_press = gdk_event_copy(event);
        return FALSE;
    }

    void report_size(int logical_width, int logical_height) {
        if (!hooks.window_event) return;
        int scale = gtk_widget_get_scale_factor(win);
        WindowEvent event{WindowEvent::Kind::resized, static_cast<uint32_t>(logical_width * scale),
                          static_cast<uint32_t>(logical_height * scale)};
        hooks.window_event(ops, event);
    }

    static gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        if (event->width != self->last_width || event->height != self->last_height) {
            self->last_width = event->width;
            self->last_height = event->height;
            self->report_size(event->width, event->height);
        }
        return FALSE;
    }

    // A maximised window may keep its size; the rules still have to see it.
    static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        if ((event->changed_mask & GDK_WINDOW_STATE_MAXIMIZED) &&
            (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED)) {
            int width = 0, height = 0;
            gtk_window_get_size(GTK_WINDOW(self->win), &width, &height);
            self->report_size(width, height);
        }
        return FALSE;
    }

    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer) {
        if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
            WebKitNavigationAction* action =
                webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
            std::string prefix = std::string(page_scheme) + "://";
            if (!uri || std::strncmp(uri, prefix.c_str(), prefix.size()) != 0) {
                webkit_policy_decision_ignore(decision);
                return TRUE;
            }
        }
        return FALSE;
    }

    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        if (event != WEBKIT_LOAD_FINISHED || !self->config.exit_when_loaded) return;
        std::fputs("loaded\n", stdout);
        std::fflush(stdout);
        self->quit(0);
    }

    static gboolean on_permission(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
        webkit_permission_request_deny(request);
        return TRUE;
    }

    // alert, confirm and prompt show nothing.
    static gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog*, gpointer) { return TRUE; }

    static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

    static void on_destroy(GtkWidget*, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        self->win = nullptr;
        self->view = nullptr;
        self->ops.attach(nullptr);
        self->quit(self->exit_code);
    }

    // An automation client closing its session closes the window.
    static void on_view_close(WebKitWebView*, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        if (self->win) gtk_widget_destroy(self->win);
    }

    static WebKitWebView* on_automation_view(WebKitAutomationSession*, gpointer data) {
        return static_cast<Impl*>(data)->view;
    }

    static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        WebKitApplicationInfo* info = webkit_application_info_new();
        webkit_application_info_set_name(info, self->config.app_name.c_str());
        unsigned major = 0, minor = 0, micro = 0;
        std::sscanf(self->config.version.c_str(), "%u.%u.%u", &major, &minor, &micro);
        webkit_application_info_set_version(info, major, minor, micro);
        webkit_automation_session_set_application_info(session, info);
        webkit_application_info_unref(info);
        g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_view), self);
    }

    // WebKit's helper processes die with the launcher, and the network process
    // writes the page's local storage a moment after the page changes it. Let go
    // of the web context so that it writes what it holds and ends, and wait a
    // little for it before the process goes.
    void let_storage_settle() {
        std::vector<pid_t> helpers = network_processes();
        if (content) g_object_unref(std::exchange(content, nullptr));
        if (context) g_object_unref(std::exchange(context, nullptr));
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (std::chrono::steady_clock::now() < deadline) {
            while (g_main_context_iteration(nullptr, FALSE)) {}
            bool alive = false;
            for (pid_t pid : helpers) alive = alive || is_live_child(pid);
            if (!alive) break;
            g_usleep(10000);
        }
    }

    void quit(int code) {
        exit_code = code;
        quit_asked = true;
        if (gtk_main_level() > 0) gtk_main_quit();
    }

    void create_view() {
        context = webkit_web_context_new();
        if (config.automation) {
            // Must be allowed before any view of the context exists.
            webkit_web_context_set_automation_allowed(context, TRUE);
            g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), this);
        }
        register_page_scheme(context, config.assets);
        register_asset_scheme(context);

        content = webkit_user_content_manager_new();
        webkit_user_content_manager_register_script_message_handler_with_reply(content, invoke_handler_name, nullptr);
        webkit_user_content_manager_register_script_message_handler_with_reply(content, shell_handler_name, nullptr);
        g_signal_connect(content, (std::string("script-message-with-reply-received::") + invoke_handler_name).c_str(),
                         G_CALLBACK(on_invoke), this);
        g_signal_connect(content, (std::string("script-message-with-reply-received::") + shell_handler_name).c_str(),
                         G_CALLBACK(on_shell_call), this);
        add_script(std::string(bridge_script));
        for (const auto& script : config.init_scripts) add_script(script);

        view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                            content, "is-controlled-by-automation", config.automation ? TRUE : FALSE,
                                            nullptr));
        WebKitSettings* settings = webkit_web_view_get_settings(view);
        webkit_settings_set_enable_developer_extras(settings, FALSE);
        webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);

        g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
        g_signal_connect(view, "permission-request", G_CALLBACK(on_permission), this);
        if (config.exit_when_loaded) g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
        g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), this);
        g_signal_connect(view, "create", G_CALLBACK(on_create), this);
        g_signal_connect(view, "close", G_CALLBACK(on_view_close), this);
        g_signal_connect(view, "button-press-event", G_CALLBACK(on_button_press), this);
        // Files dropped on the page do nothing.
        gtk_drag_dest_unset(GTK_WIDGET(view));
    }

    void add_script(const std::string& source) {
        WebKitUserScript* script =
            webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content, script);
        webkit_user_script_unref(script);
    }

    void create_window() {
        const WindowConfig& w = config.window;
        win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        GtkWindow* gtk_window = GTK_WINDOW(win);
        gtk_window_set_title(gtk_window, w.title.c_str());
        gtk_window_set_default_size(gtk_window, w.width, w.height);
        GdkGeometry limits{};
        limits.min_width = w.min_width;
        limits.min_height = w.min_height;
        limits.max_width = w.max_width;
        limits.max_height = w.max_height;
        gtk_window_set_geometry_hints(gtk_window, nullptr, &limits,
                                      static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
        gtk_window_set_resizable(gtk_window, w.resizable);
        gtk_window_set_decorated(gtk_window, w.decorated);
        gtk_window_set_position(gtk_window, GTK_WIN_POS_CENTER);
        if (w.icon_size > 0 && w.icon_rgba.size() == static_cast<size_t>(w.icon_size * w.icon_size * 4)) {
            GObjectPtr<GdkPixbuf> icon(gdk_pixbuf_new_from_data(
                reinterpret_cast<const guchar*>(w.icon_rgba.data()), GDK_COLORSPACE_RGB, TRUE, 8, w.icon_size,
                w.icon_size, w.icon_size * 4, nullptr, nullptr));
            gtk_window_set_icon(gtk_window, icon.get());
        }
        gtk_container_add(GTK_CONTAINER(win), GTK_WIDGET(view));
        gtk_widget_show(GTK_WIDGET(view));
        ops.attach(gtk_window);

        g_signal_connect(win, "configure-event", G_CALLBACK(on_configure), this);
        g_signal_connect(win, "window-state-event", G_CALLBACK(on_window_state), this);
        g_signal_connect(win, "destroy", G_CALLBACK(on_destroy), this);

        std::string uri = std::string(page_scheme) + "://localhost/" + w.page;
        webkit_web_view_load_uri(view, uri.c_str());
        if (w.visible) gtk_window_present(gtk_window);
    }
};

Shell::Shell(ShellConfig config, ShellHooks hooks, MainQueue& queue)
    : impl_(std::make_unique<Impl>(std::move(config), std::move(hooks), queue)) {}

Shell::~Shell() = default;

Result<int> Shell::run() {
    g_set_prgname(impl_->config.program_name.c_str());
    GError* raw_error = nullptr;
    if (!gtk_init_with_args(nullptr, nullptr, nullptr, nullptr, nullptr, &raw_error)) {
        GErrorPtr error(raw_error);
        return fail(error ? error->message : "cannot open the display");
    }
    MainQueue* queue = &impl_->queue;
    queue->set_waker([queue] {
        // Idle callbacks run on the thread that runs the loop, never on the caller.
        g_idle_add(
            [](gpointer data) {
                static_cast<MainQueue*>(data)->drain();
                return G_SOURCE_REMOVE;
            },
            queue);
    });

    impl_->create_view();
    impl_->create_window();
    if (impl_->hooks.setup) impl_->hooks.setup(*impl_);
    if (!impl_->quit_asked) gtk_main();
    if (impl_->win) gtk_widget_destroy(impl_->win);
    // Work from other threads no longer reaches the page.
    impl_->queue.close();
    impl_->let_storage_settle();
    return impl_->exit_code;
}

void Shell::emit(const std::string& event, const std::string& payload_json) {
    if (!impl_->view) return;
    const std::string& payload = json::accept(payload_json) ? payload_json : std::string("null");
    std::string script = "window.__ORVEX_EMIT__ && window.__ORVEX_EMIT__(" + dump(event) + "," + payload + ");";
    webkit_web_view_evaluate_javascript(impl_->view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
}

void Shell::show_window() {
    if (impl_->win) gtk_window_present(GTK_WINDOW(impl_->win));
}

void Shell::hide_window() {
    if (impl_->win) gtk_widget_hide(impl_->win);
}

void Shell::minimise_window() {
    if (impl_->win) gtk_window_iconify(GTK_WINDOW(impl_->win));
}

void Shell::exit(int code) {
    impl_->quit(code);
}

void Shell::choose_folder(const std::string& title, std::function<void(std::optional<std::string>)> done) {
    ChooserOptions options;
    options.title = title;
    options.directory = true;
    open_file_chooser(impl_->win ? GTK_WINDOW(impl_->win) : nullptr, options, std::move(done));
}

}  // namespace orvex
