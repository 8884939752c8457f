#pragma once
// The page's two message handlers: command calls handed to the dispatcher, and
// the page's requests of its own window and of the file chooser. Every reply
// goes back to the page through the main queue, in the order it was given.
#include "shell/invocation.h"
#include "shell/main_queue.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

namespace orvex {

class PageBridge {
public:
    // `queue` outlives every reply: a command may answer after the window is gone.
    PageBridge(MainQueue& queue, InvokeHandler invoke) : queue_(queue), invoke_(std::move(invoke)) {}
    PageBridge(const PageBridge&) = delete;
    PageBridge& operator=(const PageBridge&) = delete;

    // Registers both handlers; `content` must not outlive the bridge.
    void connect(WebKitUserContentManager* content);

    // The window the page's requests act on; null once it is gone. Presses of
    // the mouse on `view` are kept: a drag of the window starts from the last.
    void attach(GtkWidget* window, GtkWidget* view);
    void detach() { window_ = nullptr; }

private:
    struct EventFree {
        void operator()(GdkEvent* event) const { gdk_event_free(event); }
    };

    static gboolean on_invoke(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                              gpointer data);
    static gboolean on_shell_call(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                  gpointer data);
    static gboolean on_button_press(GtkWidget*, GdkEvent* event, gpointer data);

    std::shared_ptr<Responder> responder(WebKitScriptMessageReply* reply, JSCValue* message);
    void shell_call(const std::string& op, const nlohmann::json& args, const std::shared_ptr<Responder>& responder);
    void start_dragging();

    MainQueue& queue_;
    InvokeHandler invoke_;
    GtkWidget* window_ = nullptr;
    std::unique_ptr<GdkEvent, EventFree> last_press_;
};

}  // namespace orvex
