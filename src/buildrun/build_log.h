#pragma once
// The build log: logs/build_last.log of the install folder, open from the start
// of a build to its end. Every build-log line goes to it and to the page. The
// build's other events take the same way to the page, so that the page gets
// them all in order.
#include "buildrun/build_feed.h"
#include "common/app.h"

#include <string>
#include <string_view>

namespace orvex {

// Creates or truncates `path` and makes it the open build log, closing one left
// open. When it can't be created there is no log file; the build goes on. So it
// is when anything but a regular file is at `path`: a link there is neither
// followed nor replaced, a FIFO not waited on, a folder left alone. The page's
// build screen starts empty from here.
void open_build_log(const std::string& path);

// Closes the open build log, if any.
void close_build_log();

// Appends the line to the open build log and sends it to the page as a build-log
// entry of a build-events delivery. The file and the page see the lines of all
// threads in one order.
void emit_build_log(App& app, std::string_view line);

// Sends a build event to the page. A build-events delivery carries, as
// [event, payload] pairs in order, everything that waited for the page, merged
// as BuildFeed tells.
void emit_build_event(App& app, const BuildEvent& event);

}  // namespace orvex
