#pragma once

// The error value of the media layer: a code and a text meant for logs and tests. A value type,
// used on any thread.

#include <string>

namespace media {

enum class MediaErrorCode {
    fileUnreadable,    // the file cannot be opened or read
    notAudio,          // the data holds no MP3 audio that the decoder can play
    outputUnavailable, // the audio output cannot be opened
    invalidValue       // a value the call does not take
};

struct MediaError {
    MediaErrorCode code = MediaErrorCode::fileUnreadable;
    std::string description;
};

} // namespace media
