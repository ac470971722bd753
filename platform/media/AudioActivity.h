#pragma once

// Whether the application's audio plays: each player says when it starts and stops playing (the
// local audio player while it plays, the stream player from its start until it pauses, stops or
// ends), and the application's audio plays while at least one of them does. The desktop's media
// controls read it, told of every change by the change handler. Any thread.

#include <functional>

namespace media {

class AudioActivity {
  public:
    AudioActivity() = delete;

    static bool isPlaying();

    // A player (named by its address) says whether it plays now; a player that goes away says
    // false first. Calls the change handler, on the calling thread and outside the lock, when the
    // answer of isPlaying() changes.
    static void setPlayerPlaying(const void* player, bool playing);

    // One handler at a time, nullptr for none. A handler being called while it is replaced may
    // still finish its call.
    using ChangeHandler = std::function<void()>;
    static void setChangeHandler(ChangeHandler handler);
};

} // namespace media
