// A generator of random but valid programs, driven by the fuzzer's bytes:
// every byte picks the next choice, and when the bytes run out every
// choice takes its first option, so any input gives a finished program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zf {

std::string generate_program(const uint8_t *data, size_t size);

}  // namespace zf
