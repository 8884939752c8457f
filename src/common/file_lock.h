#pragma once
// An exclusive flock taken without waiting. The lock belongs to the open file, so
// processes that inherit the descriptor share it, and it goes with the last of them.

namespace orvex {

// 0 once the lock is held, else the system's error number (EWOULDBLOCK while
// another open file holds it). An interrupted call is tried again.
int lock_now(int file);

}  // namespace orvex
