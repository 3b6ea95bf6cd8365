#pragma once
// The golden containers of this folder and the outputs they expand to. Each
// reaches a corner of the stream format that the encoder's own streams may never
// reach (see make_golden.py, which made them and lists what each holds).

#include <cstdint>
#include <string>
#include <vector>

namespace golden {

using Bytes = std::vector<std::uint8_t>;

inline const std::vector<std::string> Names = {
    "initial_window",       // matches into the spaces, position 0, the unset positions, the end of the window
    "overlapping_matches",  // matches of 3 and 60 at distance 1, and at distances 2 and 3
    "distance_groups",      // every upper distance value with its extreme low bits, every match length
    "model_rebuilds",       // 49,500 symbols: two rebuilds of the adaptive model
};

// The path of NAME.hzl in this folder.
std::string ContainerPath(const std::string& name);

// The bytes of NAME.hzl and of NAME.out; raises std::runtime_error naming the
// file when it cannot be read.
Bytes Container(const std::string& name);
Bytes ExpectedOutput(const std::string& name);

}  // namespace golden
