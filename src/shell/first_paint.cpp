#include "shell/first_paint.h"

#include <cstdio>
#include <memory>

namespace orvex {
namespace {

// An animation frame callback runs before its frame is drawn; the next frame's
// callback runs once that frame has been.
constexpr const char* kTwoFrames =
    "await new Promise(resolve => requestAnimationFrame(() => requestAnimationFrame(resolve)));";

void on_frames(GObject* view, GAsyncResult* result, gpointer data) {
    const std::unique_ptr<std::function<void()>> then(static_cast<std::function<void()>*>(data));
    GError* error = nullptr;
    if (JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error))
        g_object_unref(value);
    // A page whose script failed has still been drawn as far as it will be.
    if (error) g_error_free(error);
    std::fputs("painted\n", stdout);
    std::fflush(stdout);
    (*then)();
}

}  // namespace

void print_when_painted(WebKitWebView* view, std::function<void()> then) {
    webkit_web_view_call_async_javascript_function(view, kTwoFrames, -1, nullptr, nullptr, nullptr, nullptr, on_frames,
                                                   new std::function<void()>(std::move(then)));
}

}  // namespace orvex
