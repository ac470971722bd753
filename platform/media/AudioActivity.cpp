/*
 * Keeps the set of players that play now and calls one handler when that set turns from empty to
 * non-empty or back. Each access to the shared state holds its mutex, and the handler runs after
 * the lock is released.
 */
#include "media/AudioActivity.h"

#include <memory>
#include <mutex>
#include <set>

namespace media {

namespace {

struct State {
    std::mutex mutex;
    std::set<const void*> playing;
    std::shared_ptr<const AudioActivity::ChangeHandler> handler;
};

State& state() {
    static State* s = new State(); // lives for the whole process: players may end during exit
    return *s;
}

} // namespace

bool AudioActivity::isPlaying() {
    std::lock_guard lock(state().mutex);
    return !state().playing.empty();
}

void AudioActivity::setPlayerPlaying(const void* player, bool playing) {
    std::shared_ptr<const ChangeHandler> handler;
    {
        std::lock_guard lock(state().mutex);
        auto& players = state().playing;
        const bool before = !players.empty();
        if (playing) {
            players.insert(player);
        } else {
            players.erase(player);
        }
        // With A and B playing, stopping A leaves the set non-empty and calls nobody; stopping B
        // then empties it and notifies.
        if (before != !players.empty()) {
            handler = state().handler;
        }
    }
    if (handler) {
        (*handler)();
    }
}

void AudioActivity::setChangeHandler(ChangeHandler handler) {
    std::lock_guard lock(state().mutex);
    state().handler = handler ? std::make_shared<const ChangeHandler>(std::move(handler)) : nullptr;
}

} // namespace media
