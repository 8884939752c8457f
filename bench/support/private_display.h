#pragma once
// A private X display (Xvfb) for one benchmark run, ended with its whole process
// group when the owner goes, whichever way it goes.
#include <sys/types.h>

#include <string>

namespace orvex::bench {

class PrivateDisplay {
public:
    // Starts Xvfb on a free display number; throws Failure when it cannot.
    PrivateDisplay();
    ~PrivateDisplay();
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    // The DISPLAY value, such as ":3".
    const std::string& name() const { return name_; }

    // Moves the pointer to the screen's top left corner, off any window that a
    // benchmark centres (a pointer resting on a page is a player's hand on it).
    void park_pointer() const;

private:
    pid_t pid_ = -1;
    std::string name_;
};

}  // namespace orvex::bench
