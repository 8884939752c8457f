/*
 * Runs the launcher's single GTK window with a WebKit view of the built-in page and lets the rest
 * of the program drive it. Impl holds the configuration, hooks, web context, content manager, view
 * and window, and its static signal handlers keep navigation on the page scheme, deny permissions
 * and dialogs, report sizes and maximize changes to the hooks, and reload a page whose process
 * died. run initialises GTK, points the main queue's waker at GLib idle callbacks, builds the view
 * before the window, hands Impl to the setup hook, runs the loop, and tears down in order: window,
 * main queue, then the web context while waiting for its network process. emit, the window calls
 * and choose_folder act only while a window exists.
 */
#include "shell/shell.h"

#include "common/json_text.h"
#include "shell/bridge_script.h"
#include "shell/dialog_answers.h"
#include "shell/file_chooser.h"
#include "shell/first_paint.h"
#include "shell/gobject_ptr.h"
#include "shell/gtk_window.h"
#include "shell/network_process.h"
#include "shell/opening_screen.h"
#include "shell/page_bridge.h"
#include "shell/schemes.h"
#include "shell/window_state.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace orvex {

namespace {

using json = nlohmann::json;

// How often a page whose process ended is loaded again before the window gives up.
constexpr int max_page_restarts = 3;
constexpr const char* page_lost_text =
    "This window stopped working and could not be loaded again. Close it and open the launcher again.";

struct UserScriptUnref {
    void operator()(WebKitUserScript* script) const { webkit_user_script_unref(script); }
};

struct ApplicationInfoUnref {
    void operator()(WebKitApplicationInfo* info) const { webkit_application_info_unref(info); }
};

}  // namespace

// Impl is the WindowLookup handed to the setup hook, so rules find the window's operations by
// label.
struct Shell::Impl : WindowLookup {
    ShellConfig config;
    ShellHooks hooks;
    MainQueue& queue;
    PageBridge bridge;

    GObjectPtr<WebKitWebContext> context;
    GObjectPtr<WebKitUserContentManager> content;
    // Null before create_view, after the page is given up, and after the window is destroyed;
    // every user checks it.
    WebKitWebView* view = nullptr;  // owned by the window
    // Cleared by on_destroy, so a non-null value always means the window still exists.
    GtkWidget* win = nullptr;       // owned by GTK until destroyed
    GtkWindowOps ops;
    GObjectPtr<GtkWidget> lost_view;  // the view taken out of the window for good
    // Counts reloads after crashes over the window's whole life; nothing shown resets it.
    int page_restarts = 0;
    int exit_code = 0;
    // Set by quit, so a quit asked before the loop starts makes run skip gtk_main.
    bool quit_asked = false;

    // The bridge takes hooks.invoke from the member, which is valid because hooks is declared, and
    // so built, before bridge.
    Impl(ShellConfig c, ShellHooks h, MainQueue& q)
        : config(std::move(c)), hooks(std::move(h)), queue(q), bridge(q, hooks.invoke) {}

    WindowOps* window(const char* label) override {
        // Only the configured label matches, and only while the window exists; anything else gives
        // null.
        return win && config.window.label == label ? &ops : nullptr;
    }

    void report_size(int logical_width, int logical_height) {
        if (!hooks.window_event) return;
        int scale = gtk_widget_get_scale_factor(win);
        // Logical size times scale gives device pixels, e.g. 800 by 600 at scale 2 reports 1600 by
        // 1200.
        WindowEvent event{WindowEvent::Kind::resized, static_cast<uint32_t>(logical_width * scale),
                          static_cast<uint32_t>(logical_height * scale)};
        hooks.window_event(ops, event);
    }

    // Every configure notification reaches the rules, of a new size or not, and
    // before GTK handles it. An answer of the window manager to an earlier resize
    // can arrive after a cut was asked for; GTK takes it for the answer to the cut
    // and asks for the size it carries again, so a size seen before may be one
    // to cut again.
    static gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        self->report_size(event->width, event->height);
        // Returning FALSE lets GTK go on to handle the configure event after the rules have seen
        // it.
        return FALSE;
    }

    static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        int width = 0, height = 0;
        gtk_window_get_size(GTK_WINDOW(self->win), &width, &height);
        const int scale = gtk_widget_get_scale_factor(self->win);
        // changed_mask says whether maximized changed in this event and new_window_state whether
        // it now holds; the size is read from the window and scaled as in report_size.
        WindowStateChange change{(event->changed_mask & GDK_WINDOW_STATE_MAXIMIZED) != 0,
                                 (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0,
                                 static_cast<uint32_t>(width * scale), static_cast<uint32_t>(height * scale)};
        report_state_change(self->ops, change, self->hooks.window_event);
        return FALSE;
    }

    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer) {
        if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            // Requests for new windows are dropped outright.
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
            WebKitNavigationAction* action =
                webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
            std::string prefix = std::string(page_scheme) + "://";
            // A navigation to anything not starting with the page scheme, or with no address, is
            // dropped, e.g. an https link; the page's own addresses and every other decision type
            // go to WebKit's default.
            if (!uri || std::strncmp(uri, prefix.c_str(), prefix.size()) != 0) {
                webkit_policy_decision_ignore(decision);
                return TRUE;
            }
        }
        return FALSE;
    }

    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        // The handler is only connected when exit_when_loaded is set; the check repeats that rule
        // and waits for the finished load event.
        if (event != WEBKIT_LOAD_FINISHED || !self->config.exit_when_loaded) return;
        std::fputs("loaded\n", stdout);
        // Flushed so that a process reading stdout sees "loaded" at once rather than when the
        // buffer fills.
        std::fflush(stdout);
        // The quit waits for the first paint so the loop ends only after the page is on screen.
        print_when_painted(view, [self] { self->quit(0); });
    }

    // The page's process ended abnormally (a crash, too much memory): the page is
    // loaded again, a few times at most, then a short message takes its place.
    // Work the native side was doing goes on meanwhile; only the page starts anew.
    static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        // A termination asked for through the API is not a crash, and with the window gone there
        // is nothing to reload.
        if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API || !self->win) return;
        // Reloads happen while the count is 0, 1 or 2; the termination after the third reload
        // shows the message instead.
        if (self->page_restarts >= max_page_restarts) {
            self->show_page_lost();
            return;
        }
        ++self->page_restarts;
        std::fprintf(stderr, "orvex: the page's process ended; loading the page again\n");
        self->load_page();
    }

    void show_page_lost() {
        GtkWidget* old = GTK_WIDGET(view);
        // The extra reference keeps the view alive after the container drops its own; lost_view
        // holds it until Impl is destroyed.
        lost_view.reset(GTK_WIDGET(g_object_ref(old)));
        view = nullptr;  // events have nowhere to go now
        gtk_container_remove(GTK_CONTAINER(win), old);

        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 16);
        gtk_widget_set_valign(box, GTK_ALIGN_CENTER);
        gtk_widget_set_halign(box, GTK_ALIGN_CENTER);
        GtkWidget* text = gtk_label_new(page_lost_text);
        gtk_label_set_line_wrap(GTK_LABEL(text), TRUE);
        gtk_label_set_max_width_chars(GTK_LABEL(text), 48);
        gtk_label_set_justify(GTK_LABEL(text), GTK_JUSTIFY_CENTER);
        GtkWidget* close = gtk_button_new_with_label("Close");
        gtk_widget_set_halign(close, GTK_ALIGN_CENTER);
        // Close destroys the window, which runs on_destroy and ends the loop with the stored exit
        // code.
        g_signal_connect_swapped(close, "clicked", G_CALLBACK(gtk_widget_destroy), win);
        gtk_box_pack_start(GTK_BOX(box), text, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(box), close, FALSE, FALSE, 0);
        gtk_container_add(GTK_CONTAINER(win), box);
        gtk_widget_show_all(box);
        gtk_window_present(GTK_WINDOW(win));
    }

    void load_page() {
        // A page of "index.html" loads "<page scheme>://localhost/index.html", which
        // serve_page_file answers.
        std::string uri = std::string(page_scheme) + "://localhost/" + config.window.page;
        webkit_web_view_load_uri(view, uri.c_str());
    }

    static gboolean on_permission(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
        // Every permission the page asks for is denied; returning TRUE marks the request handled.
        webkit_permission_request_deny(request);
        return TRUE;
    }

    // alert, confirm and prompt show nothing.
    static gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog*, gpointer) { return TRUE; }

    // Returning null means no view is created for the page's request.
    static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

    static void on_destroy(GtkWidget*, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        // Pointers are cleared first so that emit, the window calls and the lookup see no window
        // from here on.
        self->win = nullptr;
        self->view = nullptr;
        self->ops.attach(nullptr);
        self->bridge.detach();
        // Leaves the loop with the exit code already stored, 0 unless exit set another.
        self->quit(self->exit_code);
    }

    // An automation client closing its session closes the window.
    static void on_view_close(WebKitWebView*, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        // Destroying the window goes through on_destroy like any other close.
        if (self->win) gtk_widget_destroy(self->win);
    }

    static WebKitWebView* on_automation_view(WebKitAutomationSession*, gpointer data) {
        // The session drives the existing view; no new one is made, and after the page is given up
        // this is null.
        return static_cast<Impl*>(data)->view;
    }

    static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        std::unique_ptr<WebKitApplicationInfo, ApplicationInfoUnref> info(webkit_application_info_new());
        webkit_application_info_set_name(info.get(), self->config.app_name.c_str());
        unsigned major = 0, minor = 0, micro = 0;
        // Parts the version lacks stay 0, e.g. "1.4" reports 1.4.0, and text that is not numeric
        // reports 0.0.0.
        std::sscanf(self->config.version.c_str(), "%u.%u.%u", &major, &minor, &micro);
        webkit_application_info_set_version(info.get(), major, minor, micro);
        webkit_automation_session_set_application_info(session, info.get());
        // Connected per session, so each automation session gets the same view.
        g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_view), self);
    }

    // WebKit's helper processes die with the launcher, and the network process
    // writes the page's local storage a moment after the page changes it. Let go
    // of the web context so that it writes what it holds and ends, and wait a
    // little for it before the process goes.
    void let_storage_settle() {
        // The process ids are taken before the context goes, since releasing it is what lets them
        // end.
        std::vector<pid_t> helpers = network_processes();
        content.reset();
        // The content manager is released before the context, so nothing of the window's web
        // objects keeps the context alive.
        context.reset();
        wait_for_helpers(helpers, std::chrono::seconds(2));
    }

    void quit(int code) {
        exit_code = code;
        quit_asked = true;
        if (gtk_main_level() > 0) gtk_main_quit();
    }

    void create_view() {
        context.reset(webkit_web_context_new());
        if (config.automation) {
            // Must be allowed before any view of the context exists.
            webkit_web_context_set_automation_allowed(context.get(), TRUE);
            g_signal_connect(context.get(), "automation-started", G_CALLBACK(on_automation_started), this);
        }
        // Both schemes are registered before any view of the context exists, so the first load can
        // use them.
        register_page_scheme(context.get(), config.assets);
        register_asset_scheme(context.get());

        content.reset(webkit_user_content_manager_new());
        // The bridge's handlers are connected before its script is added, and the bridge script
        // comes before the configured scripts, which follow in their listed order at document
        // start of the top frame.
        bridge.connect(content.get());
        add_script(std::string(bridge_script));
        for (const auto& script : config.init_scripts) add_script(script);

        // The view is built with the context and content manager above so it uses their schemes,
        // scripts and automation setting.
        view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(),
                                            "user-content-manager", content.get(), "is-controlled-by-automation",
                                            config.automation ? TRUE : FALSE, nullptr));
        WebKitSettings* settings = webkit_web_view_get_settings(view);
        // Developer tools are off and scripts cannot open windows on their own.
        webkit_settings_set_enable_developer_extras(settings, FALSE);
        webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);

        g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
        g_signal_connect(view, "permission-request", G_CALLBACK(on_permission), this);
        if (config.exit_when_loaded) g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
        g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), this);
        g_signal_connect(view, "create", G_CALLBACK(on_create), this);
        g_signal_connect(view, "close", G_CALLBACK(on_view_close), this);
        g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
        // Files dropped on the page do nothing.
        gtk_drag_dest_unset(GTK_WIDGET(view));
    }

    void add_script(const std::string& source) {
        // The content manager is given the script; the unique_ptr drops the reference made here.
        std::unique_ptr<WebKitUserScript, UserScriptUnref> script(
            webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
        webkit_user_content_manager_add_script(content.get(), script.get());
    }

    // Sizes and places the window for the monitor it opens on and the desktop's
    // text size, with its limits, and zooms the page to match. Decided once: a
    // window moved to another monitor later keeps what it was given.
    void fit_to_screen(GtkWindow* gtk_window) {
        const WindowConfig& w = config.window;
        WindowSizes sizes{w.width, w.height, w.min_width, w.min_height, w.max_width, w.max_height};
        auto workarea = opening_workarea(gdk_display_get_default());
        // Without a known workarea the fit works from an empty screen rectangle.
        WindowFit fit = fit_window(sizes, workarea.value_or(ScreenRect{}),
                                   desktop_text_scale(gtk_window_get_screen(gtk_window)));
        GdkGeometry limits{};
        limits.min_width = fit.min_width;
        limits.min_height = fit.min_height;
        // Minimums come from the fit, maximums straight from the configuration.
        limits.max_width = w.max_width;
        limits.max_height = w.max_height;
        gtk_window_set_geometry_hints(gtk_window, nullptr, &limits,
                                      static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
        gtk_window_set_default_size(gtk_window, fit.frame.width, fit.frame.height);
        // Centred again on the pointer's monitor whenever it is shown after being hidden.
        gtk_window_set_position(gtk_window, GTK_WIN_POS_CENTER);
        // The computed position is only applied when the workarea was known.
        if (workarea) gtk_window_move(gtk_window, fit.frame.x, fit.frame.y);
        // The zoom comes from the same fit, so the page's scale matches the window size chosen.
        webkit_web_view_set_zoom_level(view, fit.zoom);
    }

    void create_window() {
        const WindowConfig& w = config.window;
        win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        GtkWindow* gtk_window = GTK_WINDOW(win);
        gtk_window_set_title(gtk_window, w.title.c_str());
        fit_to_screen(gtk_window);
        gtk_window_set_resizable(gtk_window, w.resizable);
        gtk_window_set_decorated(gtk_window, w.decorated);
        // The icon is used only when the buffer holds exactly size times size RGBA pixels, e.g. 64
        // needs 16384 bytes; anything else leaves the default icon.
        if (w.icon_size > 0 && w.icon_rgba.size() == static_cast<size_t>(w.icon_size * w.icon_size * 4)) {
            // Rows are size times four bytes, with alpha and 8 bits per channel.
            GObjectPtr<GdkPixbuf> icon(gdk_pixbuf_new_from_data(
                reinterpret_cast<const guchar*>(w.icon_rgba.data()), GDK_COLORSPACE_RGB, TRUE, 8, w.icon_size,
                w.icon_size, w.icon_size * 4, nullptr, nullptr));
            gtk_window_set_icon(gtk_window, icon.get());
        }
        gtk_container_add(GTK_CONTAINER(win), GTK_WIDGET(view));
        gtk_widget_show(GTK_WIDGET(view));
        // Window operations and the bridge get the window before any signal is connected or the
        // page loads, so the first events and messages find it.
        ops.attach(gtk_window);
        bridge.attach(win, GTK_WIDGET(view));

        g_signal_connect(win, "configure-event", G_CALLBACK(on_configure), this);
        g_signal_connect(win, "window-state-event", G_CALLBACK(on_window_state), this);
        // The destroy handler is what ends the loop when the user closes the window.
        g_signal_connect(win, "destroy", G_CALLBACK(on_destroy), this);

        // The page loads even when the window starts hidden.
        load_page();
        if (w.visible) gtk_window_present(gtk_window);
    }
};

Shell::Shell(ShellConfig config, ShellHooks hooks, MainQueue& queue)
    : impl_(std::make_unique<Impl>(std::move(config), std::move(hooks), queue)) {}

Shell::~Shell() = default;

Result<int> Shell::run() {
    // The program name is set before GTK starts so the display and desktop see it.
    g_set_prgname(impl_->config.program_name.c_str());
    GError* raw_error = nullptr;
    // No command line is passed to GTK; a failure gives its message, or a fixed one when GTK gave
    // none.
    if (!gtk_init_with_args(nullptr, nullptr, nullptr, nullptr, nullptr, &raw_error)) {
        GErrorPtr error(raw_error);
        return fail(error ? error->message : "cannot open the display");
    }
    MainQueue* queue = &impl_->queue;
    // Each wake posts one idle callback that drains the queue once and removes itself.
    queue->set_waker([queue] {
        // Idle callbacks run on the thread that runs the loop, never on the caller.
        g_idle_add(
            [](gpointer data) {
                static_cast<MainQueue*>(data)->drain();
                return G_SOURCE_REMOVE;
            },
            queue);
    });

    // The view must exist first: create_window adds it to the window and fit_to_screen zooms it.
    impl_->create_view();
    impl_->create_window();
    // The setup hook may already ask to quit, which quit_asked records.
    if (impl_->hooks.setup) impl_->hooks.setup(*impl_);
    if (!impl_->quit_asked) gtk_main();
    // The window is still there when the loop ended through exit rather than a close; destroying
    // it runs on_destroy, whose quit finds no loop to end.
    if (impl_->win) gtk_widget_destroy(impl_->win);
    // Work from other threads no longer reaches the page.
    impl_->queue.close();
    // Runs after the queue is closed, so no queued work touches the page while the context is
    // released.
    impl_->let_storage_settle();
    return impl_->exit_code;
}

namespace {

void on_event_run(GObject* view, GAsyncResult* result, gpointer data) {
    // Takes back ownership of the heap callback made by emit, freeing it after the call.
    std::unique_ptr<std::function<void()>> handled(static_cast<std::function<void()>*>(data));
    GError* raw_error = nullptr;
    GObjectPtr<JSCValue> value(webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &raw_error));
    // The script's value and any error are released unread; the callback runs whether or not the
    // script succeeded.
    GErrorPtr error(raw_error);
    (*handled)();
}

}  // namespace

void Shell::emit(const std::string& event, const std::string& payload_json, std::function<void()> handled) {
    if (!impl_->view) {
        // Without a view the callback runs at once, so a caller waiting on it is not left hanging.
        if (handled) handled();
        return;
    }
    // A payload that is not valid JSON is sent as null, and the event name is written as a JSON
    // string so its quotes are escaped.
    const std::string& payload = json::accept(payload_json) ? payload_json : std::string("null");
    // Event "x" with payload {"a":1} gives window.__ORVEX_EMIT__ &&
    // window.__ORVEX_EMIT__("x",{"a":1}); the guard makes the call a no-op on a page without the
    // function.
    std::string script =
        "window.__ORVEX_EMIT__ && window.__ORVEX_EMIT__(" + compact_json(json(event)) + "," + payload + ");";
    // No finish callback is asked for when there is nothing to call.
    auto* waiting = handled ? new std::function<void()>(std::move(handled)) : nullptr;
    webkit_web_view_evaluate_javascript(impl_->view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, waiting ? on_event_run : nullptr, waiting);
}

void Shell::show_window() {
    // The window calls do nothing once the window is gone.
    if (impl_->win) gtk_window_present(GTK_WINDOW(impl_->win));
}

void Shell::hide_window() {
    if (impl_->win) gtk_widget_hide(impl_->win);
}

void Shell::minimise_window() {
    if (impl_->win) gtk_window_iconify(GTK_WINDOW(impl_->win));
}

void Shell::exit(int code) {
    // Only records the code and ends the loop; run does the teardown.
    impl_->quit(code);
}

void Shell::choose_folder(const std::string& title, std::function<void(std::optional<std::string>)> done) {
    if (auto answer = next_dialog_answer()) {  // test builds: a queued answer
        done(std::move(*answer));
        return;
    }
    ChooserOptions options;
    options.title = title;
    options.directory = true;
    // With the window gone the chooser opens with no parent.
    open_file_chooser(impl_->win ? GTK_WINDOW(impl_->win) : nullptr, options, std::move(done));
}

}  // namespace orvex
