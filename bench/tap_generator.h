// A deterministic source of router G-code in the style of a Vectric .tap
// post-processor, for timing and memory benchmarks of the conversion.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::bench {

// Where the generator is in its file: the random sequence and the current
// tool position, in thousandths of a millimetre.
struct GeneratorState {
  uint64_t random = 0;
  int32_t x = 0;
  int32_t y = 0;
};

// Coordinates stay within this square (thousandths of a millimetre), the bed
// of a typical hobby router.
inline constexpr int32_t kBedSize = 600000;

// A fresh state for `seed`: the same seed always gives the same file.
GeneratorState StartGenerator(uint64_t seed);

// The next number of the sequence (splitmix64, so that the file does not
// depend on the standard library's generators or distributions).
uint64_t NextRandom(GeneratorState& state);

// Appends `thousandths` as a decimal with exactly three fraction digits
// ("-1.000", "12.345"), the way router posts write coordinates; no locale.
void AppendMillimetres(std::string& out, int32_t thousandths);

// Appends the opening lines of a router file (program start, absolute mm,
// safe Z, tool 1, spindle on), each ended by CR LF.
void AppendHeader(std::string& out);

// Appends one toolpath: a rapid to its start at safe Z, a plunge, a first
// feed move with the cutting feed, a run of lines and quarter or half arcs
// (G2/G3 with I/J centres), and the retract. Lines end in CR LF.
void AppendContour(GeneratorState& state, std::string& out);

// The lines, without their line ends, of `contours` toolpaths (see
// AppendContour) from a fresh state for `seed`.
std::vector<std::string> ContourLines(uint64_t seed, int contours);

// Appends the closing lines: retract, return home, spindle off, end of program.
void AppendTrailer(std::string& out);

// Hands a whole router file to `sink` in pieces of about a megabyte: the
// header, contours until the file is at least `targetBytes` long with its
// trailer, then the trailer. Returns the number of bytes handed over, or 0
// when `sink` returned false.
uint64_t GenerateRouterFile(uint64_t seed, uint64_t targetBytes,
                            const std::function<bool(std::string_view)>& sink);

}  // namespace tolvane::bench
