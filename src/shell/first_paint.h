#pragma once
// For the start-up benchmark of a test build: tells when a web view has drawn its
// page for the first time, not only loaded it.
#include <webkit2/webkit2.h>

#include <functional>

namespace orvex {

// Waits until the page of `view`, which has finished loading, has been drawn (two
// animation frames: the first frame with the page is then painted), prints
// "painted" on the standard output and calls `then`.
void print_when_painted(WebKitWebView* view, std::function<void()> then);

}  // namespace orvex
