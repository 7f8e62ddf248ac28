// Pieces of MML of any size, for benchmarks and for tests that compare two
// ways of compiling: every line compiles on the phone, spread over all the
// tracks, with notes in the phone's octaves, the phone's lengths, dots, ties
// and rests, at one tempo.
#ifndef KESTRUNE_TESTS_UPIECEGEN_H_
#define KESTRUNE_TESTS_UPIECEGEN_H_

#include <cstddef>
#include <cstdint>
#include <string>

/// A CP932 piece of about bytes bytes (whole lines, CR LF), the same for the
/// same seed, with a title line first.
std::string GeneratePiece(std::size_t bytes, uint32_t seed = 1);

/// How many notes and rests GeneratePiece(bytes, seed) holds.
std::size_t CountNotes(const std::string& piece);

#endif  // KESTRUNE_TESTS_UPIECEGEN_H_
