// The clip the facts tests encode: a fifth of a second of ffmpeg's 128x128
// test picture at 25 frames a second.
#pragma once

#include <string>
#include <vector>

namespace fennix::testing {

// ffmpeg's command up to the encoder's options and the output file.
inline std::vector<std::string> TestPictureCommand(const std::string& videoCodec) {
    return {"ffmpeg",  "-nostdin", "-v",
            "error",   "-y",       "-f",
            "lavfi",   "-i",       "testsrc=size=128x128:rate=25",
            "-t",      "0.2",      "-c:v",
            videoCodec};
}

}  // namespace fennix::testing
